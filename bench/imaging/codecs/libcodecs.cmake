# Codecs and the thumbnail step against djpeg, vipsthumbnail and ImageMagick:
# run compare_thumbnail.sh (it builds nothing; pass the build folder).
if(benchmark_FOUND)
    add_executable(imglib_libcodecs_bench ${CMAKE_CURRENT_LIST_DIR}/libcodecs_bench.cpp
        ${CMAKE_SOURCE_DIR}/tests/imaging/codecs/hostile_files.cpp)
    target_include_directories(imglib_libcodecs_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/imaging/codecs ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(imglib_libcodecs_bench PRIVATE ${TOVIMERA_WARNINGS})
    target_link_libraries(imglib_libcodecs_bench PRIVATE tovimera_core benchmark::benchmark)
endif()
