# Our own codecs: BMP, PCX, TGA, WMF/EMF and the PPM/PGM codec.
target_sources(tovimera_core PRIVATE
    codecio.cpp codecio.h
    bmp.cpp
    pcx.cpp
    tga.cpp
    metafile.cpp
    pnm.cpp pnm.h
)
