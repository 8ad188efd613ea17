#pragma once

// The tonal spread of a picture: how many pixels have each value of red, green, blue and
// luminance (0 … 255).

#include <QImage>

#include <array>
#include <cstdint>

struct Histogram
{
    std::array<std::uint32_t, 256> red {};
    std::array<std::uint32_t, 256> green {};
    std::array<std::uint32_t, 256> blue {};
    std::array<std::uint32_t, 256> luminance {};
    std::uint64_t pixels = 0;
};

// Rec. 601 luma, rounded: (299 R + 587 G + 114 B + 500) / 1000.
inline int Luminance(int red, int green, int blue)
{
    return (299 * red + 587 * green + 114 * blue + 500) / 1000;
}

// Every pixel of the picture counted once; an empty histogram for a null picture. A large
// picture is counted in horizontal bands on as many threads.
Histogram ComputeHistogram(const QImage &picture);
// The same in that many bands (at most one per row).
Histogram ComputeHistogram(const QImage &picture, int bands);

// How many bands a picture of that many pixels is counted in on that many cores.
int HistogramBands(std::int64_t pixels, unsigned cores);

// The widest vector instructions the count may use: 0 none, 1 AVX2, 2 AVX-512 (the
// processor's own limit applies as well), and the level in use.
void LimitHistogramVectors(int level);
int HistogramVectorLevel();
