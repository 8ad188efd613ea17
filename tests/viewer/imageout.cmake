tovimera_add_test(viewer_imageout_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/savefilter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/savefile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wallpaper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopsession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopsession.h
    ${CMAKE_SOURCE_DIR}/tests/imglib/owncodec_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/imglib/owncodec_support.h)
