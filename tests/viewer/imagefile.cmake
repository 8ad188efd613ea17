tovimera_add_test(viewer_imagefile_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/imagefile_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/imglib/owncodec_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/imglib/owncodec_support.h)
tovimera_add_test(viewer_photos_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/photos_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photofixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photofixture.h)
