# Image file input and output, and the bitmap writers (core).
target_sources(tovimera_core PRIVATE imagefile.cpp imagefile.h bitmapsave.cpp bitmapsave.h)
