target_sources(tovimera_core PRIVATE $ {CMAKE_CURRENT_LIST_DIR}
    / keyframefile.cpp $ {CMAKE_CURRENT_LIST_DIR} / keyframefile.h)
