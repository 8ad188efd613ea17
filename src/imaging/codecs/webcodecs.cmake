# Codecs of the web's formats (WebP, JPEG XL, SVG, AVIF writing) and colour management (lcms2).
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp libwebpdemux libwebpmux)
pkg_check_modules(JXL REQUIRED IMPORTED_TARGET GLOBAL libjxl libjxl_threads)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET GLOBAL lcms2)
pkg_check_modules(HEIF_ENCODE REQUIRED IMPORTED_TARGET GLOBAL libheif)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET GLOBAL zlib)
target_link_libraries(tovimera_core PUBLIC Qt6::Svg PkgConfig::WEBP PkgConfig::JXL
    PkgConfig::LCMS2 PkgConfig::HEIF_ENCODE PkgConfig::ZLIB)
target_sources(tovimera_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/webcodecs.h
    ${CMAKE_CURRENT_LIST_DIR}/webp_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jxl_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/svg_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avif_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/colour.h
    ${CMAKE_CURRENT_LIST_DIR}/colour.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vectorlevel.h
    ${CMAKE_CURRENT_LIST_DIR}/vectorlevel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iccprofile.cpp)
