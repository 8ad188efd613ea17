// Scaling: a separable Catmull-Rom resampler for any direction, and an exact box average for
// reductions.
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/imglib_ops_internal.h"

#include <atomic>
#include <cmath>
#include <cstring>

using namespace imglib;

namespace {

// ---- Resampling ----

// Catmull-Rom keeps edges crisp when enlarging; stretched by the reduction factor it is also a
// low-pass filter, so fine detail turns into its average instead of aliasing.
double CatmullRom(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0)
        return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

// For each destination index along one axis: the first source index and the weights of the
// source indices from there on (stride `span`, unused slots zero).
struct FilterTaps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    int span = 0;
};

FilterTaps MakeFilterTaps(int srcSize, int dstSize)
{
    const double scale = static_cast<double>(dstSize) / srcSize;
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = 2.0 * stretch;
    FilterTaps taps;
    taps.span = static_cast<int>(std::ceil(support)) * 2 + 2;
    taps.first.resize(static_cast<size_t>(dstSize));
    taps.count.resize(static_cast<size_t>(dstSize));
    taps.weights.assign(static_cast<size_t>(dstSize) * taps.span, 0.0f);
    std::vector<double> w(static_cast<size_t>(taps.span));
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) / scale;
        int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        int hi = std::min(srcSize, static_cast<int>(std::ceil(centre + support)) + 1);
        hi = std::min(hi, lo + taps.span);
        double sum = 0.0;
        for (int j = lo; j < hi; ++j) {
            w[j - lo] = CatmullRom((j + 0.5 - centre) / stretch);
            sum += w[j - lo];
        }
        // Near the borders the filter is cut off; the rest is renormalised. Weights that are
        // zero at the ends are dropped so that an unchanged axis costs one tap.
        int a = 0, b = hi - lo;
        while (a < b && std::fabs(w[a]) < 1e-9)
            ++a;
        while (b > a && std::fabs(w[b - 1]) < 1e-9)
            --b;
        if (a == b || sum == 0.0) { // cannot happen with this filter; keep a sane fallback
            const int nearest = std::clamp(static_cast<int>(centre), 0, srcSize - 1);
            taps.first[i] = nearest;
            taps.count[i] = 1;
            taps.weights[static_cast<size_t>(i) * taps.span] = 1.0f;
            continue;
        }
        taps.first[i] = lo + a;
        taps.count[i] = b - a;
        for (int k = a; k < b; ++k)
            taps.weights[static_cast<size_t>(i) * taps.span + (k - a)]
                = static_cast<float>(w[k] / sum);
    }
    return taps;
}

inline std::uint8_t ClampToByte(float v)
{
    v = std::min(std::max(v, 0.0f), 255.0f);
    return static_cast<std::uint8_t>(v + 0.5f);
}

} // namespace

namespace {

// What both resizers share: arguments checked, the same size a plain copy, a source that
// overlaps dst copied aside; then resize(src) does the work.
template<class Resize>
int ResizeInto(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight, Resize &&resize)
{
    if (!CheckImageArgs(src, width, height) || !CheckImageArgs(dst, destWidth, destHeight))
        return 0;
    if (destWidth == width && destHeight == height) {
        std::memmove(dst, src, ByteCount(width, height));
        return 1;
    }
    LargeBuffer<std::uint8_t> copy;
    src = SeparateSource(
        src, ByteCount(width, height), dst, ByteCount(destWidth, destHeight), copy);
    if (src == nullptr)
        return 0;
    return CatchOutOfMemory([&] { return resize(src) ? 1 : 0; });
}

bool ResampleImage(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight)
{
    const FilterTaps across = MakeFilterTaps(width, destWidth);
    const FilterTaps down = MakeFilterTaps(height, destHeight);
    const size_t srcRowBytes = static_cast<size_t>(width) * 3;
    const size_t dstRowBytes = static_cast<size_t>(destWidth) * 3;
    // Each destination row: first the vertical filter over whole source rows (a loop the
    // compiler vectorises), then the horizontal filter along that one row.
    auto work = [&](int begin, int end) {
        auto rowBuffer = TryAllocate<float>(srcRowBytes);
        if (!rowBuffer)
            return false;
        float *const row = rowBuffer.get();
        for (int y = begin; y < end; ++y) {
            const float *wy = down.weights.data() + static_cast<size_t>(y) * down.span;
            const std::uint8_t *in = src + static_cast<size_t>(down.first[y]) * srcRowBytes;
            const float w0 = wy[0];
            for (size_t i = 0; i < srcRowBytes; ++i)
                row[i] = w0 * in[i];
            for (int k = 1; k < down.count[y]; ++k) {
                const float w = wy[k];
                in += srcRowBytes;
                for (size_t i = 0; i < srcRowBytes; ++i)
                    row[i] += w * in[i];
            }
            std::uint8_t *out = dst + static_cast<size_t>(y) * dstRowBytes;
            for (int x = 0; x < destWidth; ++x) {
                const float *wx = across.weights.data() + static_cast<size_t>(x) * across.span;
                const float *p = row + static_cast<size_t>(across.first[x]) * 3;
                float r = 0.0f, g = 0.0f, b = 0.0f;
                for (int k = 0; k < across.count[x]; ++k, p += 3) {
                    r += wx[k] * p[0];
                    g += wx[k] * p[1];
                    b += wx[k] * p[2];
                }
                out[x * 3] = ClampToByte(r);
                out[x * 3 + 1] = ClampToByte(g);
                out[x * 3 + 2] = ClampToByte(b);
            }
        }
        return true;
    };
    return ParallelBandsOrOutOfMemory(
        destHeight, std::max(1, kMinPixelsPerBand / (width + destWidth)), work);
}

} // namespace

int ImgResample(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight)
{
    return ResizeInto(
        src, width, height, dst, destWidth, destHeight, [&](const std::uint8_t *from) {
            return ResampleImage(from, width, height, dst, destWidth, destHeight);
        });
}

// ---- Box shrink ----

namespace {

// Exact area weights along one axis. In units where a source pixel is `dstSize` long and a
// destination pixel `srcSize` long, the overlaps are whole numbers and every destination
// pixel's weights add up to srcSize.
struct BoxTaps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::uint32_t> weights; // stride span
    int span = 0;
};

BoxTaps MakeBoxTaps(int srcSize, int dstSize)
{
    BoxTaps taps;
    taps.span = srcSize / dstSize + 2;
    taps.first.resize(static_cast<size_t>(dstSize));
    taps.count.resize(static_cast<size_t>(dstSize));
    taps.weights.assign(static_cast<size_t>(dstSize) * taps.span, 0);
    for (int i = 0; i < dstSize; ++i) {
        const std::int64_t lo = static_cast<std::int64_t>(i) * srcSize; // in the fine units
        const std::int64_t hi = lo + srcSize;
        const int firstPixel = static_cast<int>(lo / dstSize);
        const int lastPixel = static_cast<int>((hi - 1) / dstSize);
        taps.first[i] = firstPixel;
        taps.count[i] = lastPixel - firstPixel + 1;
        for (int j = firstPixel; j <= lastPixel; ++j) {
            const std::int64_t a
                = std::max<std::int64_t>(lo, static_cast<std::int64_t>(j) * dstSize);
            const std::int64_t b
                = std::min<std::int64_t>(hi, static_cast<std::int64_t>(j + 1) * dstSize);
            taps.weights[static_cast<size_t>(i) * taps.span + (j - firstPixel)]
                = static_cast<std::uint32_t>(b - a);
        }
    }
    return taps;
}

} // namespace

namespace {

bool ShrinkImage(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight)
{
    const BoxTaps across = MakeBoxTaps(width, destWidth);
    const BoxTaps down = MakeBoxTaps(height, destHeight);
    const size_t srcRowBytes = static_cast<size_t>(width) * 3;
    const size_t dstRowBytes = static_cast<size_t>(destWidth) * 3;
    // Horizontal sums stay below width × 255 < 2^24, the vertical sums below 2^48: doubles
    // hold them exactly, and a correctly rounded quotient floors to the exactly rounded mean.
    const double total = static_cast<double>(width) * static_cast<double>(height);
    auto work = [&](int begin, int end) {
        auto lineBuffer = TryAllocate<std::uint32_t>(dstRowBytes);
        auto accBuffer = TryAllocate<double>(dstRowBytes);
        if (!lineBuffer || !accBuffer)
            return false;
        std::uint32_t *const line = lineBuffer.get();
        double *const acc = accBuffer.get();
        int lineRow = -1; // the source row whose horizontal sums are in `line`
        for (int y = begin; y < end; ++y) {
            std::fill(acc, acc + dstRowBytes, 0.0);
            const std::uint32_t *wy = down.weights.data() + static_cast<size_t>(y) * down.span;
            for (int k = 0; k < down.count[y]; ++k) {
                const int sy = down.first[y] + k;
                if (sy != lineRow) { // a row shared by two destination rows is summed once
                    const std::uint8_t *in = src + static_cast<size_t>(sy) * srcRowBytes;
                    for (int x = 0; x < destWidth; ++x) {
                        const std::uint32_t *wx
                            = across.weights.data() + static_cast<size_t>(x) * across.span;
                        const std::uint8_t *p = in + static_cast<size_t>(across.first[x]) * 3;
                        std::uint32_t r = 0, g = 0, b = 0;
                        for (int j = 0; j < across.count[x]; ++j, p += 3) {
                            r += wx[j] * p[0];
                            g += wx[j] * p[1];
                            b += wx[j] * p[2];
                        }
                        line[x * 3] = r;
                        line[x * 3 + 1] = g;
                        line[x * 3 + 2] = b;
                    }
                    lineRow = sy;
                }
                const double w = wy[k];
                for (size_t i = 0; i < dstRowBytes; ++i)
                    acc[i] += w * static_cast<double>(line[i]);
            }
            std::uint8_t *out = dst + static_cast<size_t>(y) * dstRowBytes;
            for (size_t i = 0; i < dstRowBytes; ++i) // rounded to the nearest
                out[i] = static_cast<std::uint8_t>((acc[i] * 2.0 + total) / (total * 2.0));
        }
        return true;
    };
    const int sourceRowsPerRow = std::max(1, height / destHeight);
    return ParallelBandsOrOutOfMemory(
        destHeight, std::max(1, kMinPixelsPerBand / (width * sourceRowsPerRow)), work);
}

} // namespace

int ImgShrink(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight)
{
    // Only smaller: a box filter cannot enlarge.
    if (destWidth > width || destHeight > height) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    return ResizeInto(
        src, width, height, dst, destWidth, destHeight, [&](const std::uint8_t *from) {
            return ShrinkImage(from, width, height, dst, destWidth, destHeight);
        });
}
