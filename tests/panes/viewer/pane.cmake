tovimera_add_test(viewer_core_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/viewergeometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/imageedit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/imageprefetch_test.cpp)
tovimera_add_test(viewer_ui_tests UI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/player_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/document_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewerfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewerfixture.h
    ${CMAKE_SOURCE_DIR}/tests/mainwnd/framefixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/mainwnd/framefixture.h)
if(TARGET viewer_ui_tests)
    target_include_directories(viewer_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/mainwnd)
endif()
