# Codecs over libjpeg-turbo, libpng, libtiff and giflib; content sniffing; bitmaps and drawing.
target_sources(tovimera_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/libcodecs_internal.h
    ${CMAKE_CURRENT_LIST_DIR}/storesize.h
    ${CMAKE_CURRENT_LIST_DIR}/imgsource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/regularfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/regularfile.h
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_dc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_dc.h
    ${CMAKE_CURRENT_LIST_DIR}/png_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiff_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filetype.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bitmap_convert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scaled_load.cpp
    ${CMAKE_CURRENT_LIST_DIR}/orientation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/orientation.h
    ${CMAKE_CURRENT_LIST_DIR}/metadata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metadata.h)
