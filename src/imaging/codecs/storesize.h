#pragma once

namespace imglib {

// Readers report a picture's size through out-parameters the caller may leave null.
inline void StoreSize(int *width, int *height, int w, int h)
{
    if (width)
        *width = w;
    if (height)
        *height = h;
}

} // namespace imglib
