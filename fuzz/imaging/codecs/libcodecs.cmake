# Fuzzers of the readers over the standard libraries. Coverage feedback and the sanitizers must
# reach the readers themselves, not only the fuzzers' entry points.
target_compile_options(tovimera_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
foreach(reader jpeg png tiff gif filetype)
    tovimera_add_fuzzer(imglib_fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${reader}.cpp)
endforeach()
# The seed corpus, written by our own writers: imglib_make_seeds <folder>.
add_executable(imglib_make_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp
    ${CMAKE_SOURCE_DIR}/tests/imaging/codecs/hostile_files.cpp)
target_include_directories(imglib_make_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/imaging/codecs ${CMAKE_SOURCE_DIR}/tests)
target_link_options(imglib_make_seeds PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_libraries(imglib_make_seeds PRIVATE tovimera_core)
