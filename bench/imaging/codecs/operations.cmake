# Pixel operations against ImageMagick: compare_operations.sh runs both.
if(benchmark_FOUND)
    add_executable(imglib_operations_bench operations_bench.cpp)
    target_compile_options(imglib_operations_bench PRIVATE ${TOVIMERA_WARNINGS})
    target_link_libraries(imglib_operations_bench PRIVATE tovimera_core benchmark::benchmark)
endif()
