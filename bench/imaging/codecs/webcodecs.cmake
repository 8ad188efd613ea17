# WebP and JPEG XL decoding against dwebp and djxl, the colour conversion against the JPEG
# decode of the same picture: run compare_webcodecs.sh (it builds nothing; pass the build folder).
if(benchmark_FOUND)
    add_executable(imglib_webcodecs_bench ${CMAKE_CURRENT_LIST_DIR}/webcodecs_bench.cpp)
    target_compile_options(imglib_webcodecs_bench PRIVATE ${TOVIMERA_WARNINGS})
    target_link_libraries(imglib_webcodecs_bench PRIVATE tovimera_core benchmark::benchmark)
endif()
