tovimera_add_test(imglib_owncodecs_tests CORE SOURCES
    owncodecs_test.cpp
    pnm_test.cpp
    metafile_test.cpp
    owncodec_support.cpp owncodec_support.h
)
