# Full loads by our own readers against ImageMagick (bench/imglib/owncodecs_vs_imagemagick.sh).
if(benchmark_FOUND)
    add_executable(bench_owncodecs ${CMAKE_CURRENT_LIST_DIR}/owncodecs_bench.cpp)
    target_compile_options(bench_owncodecs PRIVATE ${TOVIMERA_WARNINGS})
    target_link_libraries(bench_owncodecs PRIVATE tovimera_core benchmark::benchmark)
endif()
