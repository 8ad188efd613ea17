tovimera_add_test(viewer_imageout_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/savefilter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/savefile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wallpaper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopsession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopsession.h
    ${CMAKE_SOURCE_DIR}/tests/imglib/owncodec_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/imglib/owncodec_support.h)
tovimera_add_test(viewer_imageout_ui_tests UI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/imageout_ui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photos_ui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photofixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photofixture.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopsession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopsession.h
    ${CMAKE_CURRENT_LIST_DIR}/viewerfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewerfixture.h
    ${CMAKE_SOURCE_DIR}/tests/mainwnd/framefixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/mainwnd/framefixture.h)
if(TARGET viewer_imageout_ui_tests)
    target_include_directories(viewer_imageout_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/mainwnd)
endif()
