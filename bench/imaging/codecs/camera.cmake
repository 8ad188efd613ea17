# Phone and camera pictures against heif-convert and dcraw_emu, and the listing with the media
# table: run compare_camera.sh (it builds nothing; pass the build folder).
add_executable(imglib_camera_bench ${CMAKE_CURRENT_LIST_DIR}/camera_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/imaging/camerafixture.cpp)
target_include_directories(imglib_camera_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/imaging
    ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(imglib_camera_bench PRIVATE ${TOVIMERA_WARNINGS})
target_link_libraries(imglib_camera_bench PRIVATE tovimera_core tovimera_test_support
    GTest::gtest PkgConfig::HEIF PkgConfig::TIFF)
