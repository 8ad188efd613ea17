tovimera_add_test(imglib_libcodecs_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/libcodecs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostile_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostile_files.h)
tovimera_add_test(imglib_jpeg_dc_tests CORE SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_dc_test.cpp)
