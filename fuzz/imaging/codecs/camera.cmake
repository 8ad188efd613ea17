# Fuzzers of the phone and camera picture readers (libheif, LibRaw). Seeds: HEIC and AVIF files
# from heif-enc and DNG files as the tests write them.
foreach(reader heif raw)
    tovimera_add_fuzzer(imglib_fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${reader}.cpp)
endforeach()
