# Phone and camera pictures: HEIF and AVIF over libheif, camera raw over LibRaw.
target_sources(tovimera_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/camera.h
    ${CMAKE_CURRENT_LIST_DIR}/heif_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raw_codec.cpp)
