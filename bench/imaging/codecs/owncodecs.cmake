# Full loads by our own readers against ImageMagick (bench/imaging/codecs/owncodecs_vs_imagemagick.sh).
if(benchmark_FOUND)
    # The tests' fixtures and ImageMagick runner, so both measure the same way.
    add_executable(bench_owncodecs ${CMAKE_CURRENT_LIST_DIR}/owncodecs_bench.cpp
        ${PROJECT_SOURCE_DIR}/tests/imaging/codecs/owncodec_support.cpp)
    target_include_directories(bench_owncodecs PRIVATE ${PROJECT_SOURCE_DIR}/tests/imaging/codecs ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(bench_owncodecs PRIVATE ${TOVIMERA_WARNINGS})
    target_link_libraries(bench_owncodecs PRIVATE tovimera_core benchmark::benchmark)
endif()
