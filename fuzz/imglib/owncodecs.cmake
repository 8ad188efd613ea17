# Fuzzers of our own readers. The readers live in tovimera_core, so configure the whole build
# instrumented, e.g.
#   CC=clang CXX=clang++ cmake -B build-fuzz -DTOVIMERA_FUZZ=ON -DTOVIMERA_CORE_ONLY=ON \
#     -DTOVIMERA_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address,undefined \
#     -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined \
#     -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined
# and seed them with the corpus fuzz_owncodec_seeds writes from our writers.
foreach(reader bmp pcx tga metafile pnm)
    tovimera_add_fuzzer(fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${reader}.cpp)
    target_include_directories(fuzz_${reader} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
add_executable(fuzz_owncodec_seeds ${CMAKE_CURRENT_LIST_DIR}/owncodec_seeds.cpp)
target_link_libraries(fuzz_owncodec_seeds PRIVATE tovimera_core)
