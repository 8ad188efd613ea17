# The web's formats and colour management, against the libraries' own tools.
tovimera_add_test(imglib_webcodecs_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/webcodecs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webfixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webfixtures.h)
# The same pictures in the real viewer: what its pane shows, what Save Image As writes.
tovimera_add_test(imglib_webcodecs_ui_tests UI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/webcodecs_ui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webfixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webfixtures.h
    ${CMAKE_SOURCE_DIR}/tests/panes/viewer/viewerfixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/panes/viewer/viewerfixture.h
    ${CMAKE_SOURCE_DIR}/tests/panes/mainwnd/framefixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/panes/mainwnd/framefixture.h)
# A program that prints the display profile it finds, run by the test on a private X server.
add_executable(displayprofile_probe ${CMAKE_CURRENT_LIST_DIR}/displayprofile_probe.cpp)
target_link_libraries(displayprofile_probe PRIVATE tovimera_core)
target_compile_definitions(imglib_webcodecs_tests PRIVATE
    DISPLAYPROFILE_PROBE="$<TARGET_FILE:displayprofile_probe>")
add_dependencies(imglib_webcodecs_tests displayprofile_probe)
target_link_libraries(imglib_webcodecs_tests PRIVATE PkgConfig::XCB)
