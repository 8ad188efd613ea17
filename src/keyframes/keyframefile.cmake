# The key-frame file and the strip's cell arithmetic and pictures (core).
target_sources(tovimera_core PRIVATE
    keyframefile.cpp keyframefile.h
    keyframecell.cpp keyframecell.h
)
