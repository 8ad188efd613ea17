// Geometry and point operations: rotation, crop, brightness and contrast, grey scale.
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/imglib_ops_internal.h"

#include <array>
#include <cmath>
#include <cstring>

using namespace imglib;

namespace {

// Square tiles keep both the rows read and the rows written of a 90° turn in the cache.
constexpr int kTile = 64;

inline void CopyPixel(std::uint8_t *dst, const std::uint8_t *src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

// dst (height × width) = src (width × height) turned by 90°, clockwise or not. Each thread
// writes its own band of destination rows, tile by tile.
void Rotate90(const std::uint8_t *src, std::uint8_t *dst, int width, int height, bool clockwise)
{
    const int dstWidth = height;
    const size_t srcStride = static_cast<size_t>(width) * 3;
    const size_t dstStride = static_cast<size_t>(dstWidth) * 3;
    // Destination row r is source column x = r (clockwise) or width − 1 − r (anticlockwise);
    // destination column c is source row height − 1 − c (clockwise) or c (anticlockwise).
    ParallelBands(width, kTile, [=](int rowBegin, int rowEnd) {
        for (int r0 = rowBegin; r0 < rowEnd; r0 += kTile) {
            const int r1 = std::min(r0 + kTile, rowEnd);
            for (int c0 = 0; c0 < dstWidth; c0 += kTile) {
                const int c1 = std::min(c0 + kTile, dstWidth);
                for (int r = r0; r < r1; ++r) {
                    const int x = clockwise ? r : width - 1 - r;
                    std::uint8_t *out = dst + static_cast<size_t>(r) * dstStride;
                    if (clockwise) {
                        const std::uint8_t *in
                            = src + static_cast<size_t>(height - 1 - c0) * srcStride + x * 3;
                        for (int c = c0; c < c1; ++c, in -= srcStride)
                            CopyPixel(out + c * 3, in);
                    } else {
                        const std::uint8_t *in = src + static_cast<size_t>(c0) * srcStride + x * 3;
                        for (int c = c0; c < c1; ++c, in += srcStride)
                            CopyPixel(out + c * 3, in);
                    }
                }
            }
        }
    });
}

void Rotate180InPlace(std::uint8_t *pixels, int width, int height)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    // Rows y and height − 1 − y swap, each reversed; an odd middle row reverses on its own.
    ParallelBands((height + 1) / 2, MinRowsPerBand(width), [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t *top = pixels + static_cast<size_t>(y) * stride;
            std::uint8_t *bottom = pixels + static_cast<size_t>(height - 1 - y) * stride;
            if (top == bottom) {
                for (int a = 0, b = width - 1; a < b; ++a, --b)
                    for (int c = 0; c < 3; ++c)
                        std::swap(top[a * 3 + c], top[b * 3 + c]);
                continue;
            }
            for (int a = 0, b = width - 1; a < width; ++a, --b)
                for (int c = 0; c < 3; ++c)
                    std::swap(top[a * 3 + c], bottom[b * 3 + c]);
        }
    });
}

void CopyParallel(std::uint8_t *dst, const std::uint8_t *src, int width, int height)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    ParallelBands(height, MinRowsPerBand(width), [=](int begin, int end) {
        std::memcpy(dst + begin * stride, src + begin * stride, (end - begin) * stride);
    });
}

// Runs a 256-entry table over every byte of the picture.
void ApplyTable(
    std::uint8_t *pixels, int width, int height, const std::array<std::uint8_t, 256> &table)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    ParallelBands(height, MinRowsPerBand(width), [&](int begin, int end) {
        std::uint8_t *p = pixels + begin * stride;
        std::uint8_t *const last = pixels + end * stride;
        for (; p != last; ++p)
            *p = table[*p];
    });
}

} // namespace

int ImgRotate(std::uint8_t *pixels, int width, int height, int mode)
{
    if (!CheckImageArgs(pixels, width, height) || mode < 0 || mode > 2) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    if (mode == 1) {
        Rotate180InPlace(pixels, width, height);
        return 1;
    }
    // A quarter turn in place would need cycle-following, which is slow; a copy is cheaper.
    auto copy = TryAllocateLarge<std::uint8_t>(ByteCount(width, height));
    if (!copy) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return 0;
    }
    CopyParallel(copy.get(), pixels, width, height);
    Rotate90(copy.get(), pixels, width, height, mode == 0);
    return 1;
}

int ImgCrop(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int left, int top,
    int right, int bottom)
{
    if (!CheckImageArgs(src, width, height) || dst == nullptr || left < 0 || top < 0
        || right > width || bottom > height || left >= right || top >= bottom) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    LargeBuffer<std::uint8_t> copy;
    src = SeparateSource(
        src, ByteCount(width, height), dst, ByteCount(right - left, bottom - top), copy);
    if (src == nullptr)
        return 0;
    const size_t srcStride = static_cast<size_t>(width) * 3;
    const size_t dstStride = static_cast<size_t>(right - left) * 3;
    ParallelBands(bottom - top, MinRowsPerBand(right - left), [=](int begin, int end) {
        for (int y = begin; y < end; ++y)
            std::memcpy(dst + y * dstStride, src + (top + y) * srcStride + left * 3, dstStride);
    });
    return 1;
}

// Contrast scales the distance from mid-grey by (1 + contrast), then brightness adds
// brightness × 255; results are rounded and clamped to 0..255.
int ImgBrightnessContrast(
    std::uint8_t *pixels, int width, int height, double brightness, double contrast)
{
    if (!CheckImageArgs(pixels, width, height) || !std::isfinite(brightness)
        || !std::isfinite(contrast) || brightness < -1.0 || brightness > 1.0 || contrast < -1.0
        || contrast > 100.0) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    std::array<std::uint8_t, 256> table {};
    for (int v = 0; v < 256; ++v) {
        const double mapped = (v - 127.5) * (1.0 + contrast) + 127.5 + brightness * 255.0;
        table[v] = static_cast<std::uint8_t>(std::clamp(std::floor(mapped + 0.5), 0.0, 255.0));
    }
    ApplyTable(pixels, width, height, table);
    return 1;
}

// The grey of the PGM writer: G×0.71516 + R×0.212671 + B×0.072169 with single-precision
// weights, truncated. Every product is a multiple of 2^-27 below 2^8, so integer tables in
// units of 2^-27 add up exactly as the floating-point sum does.
int ImgGreyScale(std::uint8_t *pixels, int width, int height)
{
    if (!CheckImageArgs(pixels, width, height))
        return 0;
    constexpr double kUnit = 134217728.0; // 2^27
    std::array<std::uint64_t, 256> red {}, green {}, blue {};
    for (int v = 0; v < 256; ++v) {
        red[v] = static_cast<std::uint64_t>(v * static_cast<double>(0.212671f) * kUnit);
        green[v] = static_cast<std::uint64_t>(v * static_cast<double>(0.71516f) * kUnit);
        blue[v] = static_cast<std::uint64_t>(v * static_cast<double>(0.072169f) * kUnit);
    }
    const size_t stride = static_cast<size_t>(width) * 3;
    ParallelBands(height, MinRowsPerBand(width), [&](int begin, int end) {
        std::uint8_t *p = pixels + begin * stride;
        std::uint8_t *const last = pixels + end * stride;
        for (; p != last; p += 3) {
            const std::uint64_t sum = green[p[1]] + red[p[0]] + blue[p[2]];
            const std::uint8_t grey
                = static_cast<std::uint8_t>(std::min<std::uint64_t>(sum >> 27, 255));
            p[0] = p[1] = p[2] = grey;
        }
    });
    return 1;
}
