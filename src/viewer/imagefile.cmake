# Image file input and output (core).
target_sources(tovimera_core PRIVATE imagefile.cpp imagefile.h)
