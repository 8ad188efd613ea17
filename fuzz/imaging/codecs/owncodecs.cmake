# Fuzzers of our own readers (BMP, PCX, TGA, WMF/EMF, PPM/PGM); the readers in tovimera_core get
# their coverage instrumentation from libcodecs.cmake. Seed them with the corpus that
# fuzz_owncodec_seeds <folder> writes from our writers.
foreach(reader bmp pcx tga metafile pnm)
    tovimera_add_fuzzer(fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${reader}.cpp)
    target_include_directories(fuzz_${reader} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
add_executable(fuzz_owncodec_seeds ${CMAKE_CURRENT_LIST_DIR}/owncodec_seeds.cpp)
target_link_options(fuzz_owncodec_seeds PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_libraries(fuzz_owncodec_seeds PRIVATE tovimera_core)
