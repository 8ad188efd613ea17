# Fuzzers of the web's formats and of the profile finder. The readers' own code is instrumented
# by libcodecs.cmake's options on tovimera_core.
foreach(reader webp jxl svg icc)
    tovimera_add_fuzzer(imglib_fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${reader}.cpp)
endforeach()
