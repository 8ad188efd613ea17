# The key-frame file (core).
target_sources(tovimera_core PRIVATE keyframefile.cpp keyframefile.h)
