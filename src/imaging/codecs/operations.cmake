# Pixel operations and the colour quantiser.
find_package(Threads REQUIRED)
target_sources(tovimera_core PRIVATE
    imglib_ops_internal.h
    imglib_ops.cpp
    imglib_resample.cpp
    imglib_filter.cpp
    imglib_quantize.cpp)
target_link_libraries(tovimera_core PUBLIC Threads::Threads)
