# The key-frame file, the strip's cell arithmetic and pictures, and the grabbing of many key
# frames from one opened video (core).
target_sources(tovimera_core PRIVATE
    keyframefile.cpp keyframefile.h
    keyframecell.cpp keyframecell.h
    keyframegrab.cpp keyframegrab.h
)
