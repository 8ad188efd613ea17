# The web's formats and colour management, against the libraries' own tools.
tovimera_add_test(imglib_webcodecs_tests CORE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/webcodecs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webfixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webfixtures.h)
