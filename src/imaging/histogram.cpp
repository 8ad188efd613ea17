#include "imaging/histogram.h"
#include "imaging/codecs/vectorlevel.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TOVIMERA_HISTOGRAM_VECTORS 1
#endif

namespace {

// Four separate counts cost four read-modify-writes a pixel, and the store port caps that.
// Two joint counts, one by red and green, one by blue and luma, cost two; the four channels
// are their row and column sums. 256 KB each: they stay in the core's second-level cache.
constexpr std::size_t kJoint = 65536;

struct JointCounts
{
    std::vector<std::uint32_t> redGreen = std::vector<std::uint32_t>(kJoint);
    std::vector<std::uint32_t> blueLuma = std::vector<std::uint32_t>(kJoint);
};

// The luma rule of Luminance(), without a division: (s / 8) / 125 is s / 1000 rounded down,
// and below 2^15 a multiply by ceil(2^22 / 125) and a shift divides by 125 exactly.
constexpr std::uint32_t kLumaScale = 33555;
constexpr int kLumaShift = 22;

inline std::uint32_t PixelLuma(std::uint32_t pixel)
{
    const std::uint32_t sum = 299u * ((pixel >> 16) & 0xFFu) + 587u * ((pixel >> 8) & 0xFFu)
        + 114u * (pixel & 0xFFu) + 500u;
    return ((sum >> 3) * kLumaScale) >> kLumaShift;
}

// The two joint indices of a pixel: red << 8 | green, blue << 8 | luma.
inline void PixelIndices(std::uint32_t pixel, std::uint16_t &redGreen, std::uint16_t &blueLuma)
{
    redGreen = std::uint16_t((pixel >> 8) & 0xFFFFu);
    blueLuma = std::uint16_t(((pixel & 0xFFu) << 8) | PixelLuma(pixel));
}

void PortableIndices(const QRgb *line, int from, int to, std::uint16_t *redGreen,
    std::uint16_t *blueLuma)
{
    for (int x = from; x < to; ++x)
        PixelIndices(line[x], redGreen[x], blueLuma[x]);
}

#ifdef TOVIMERA_HISTOGRAM_VECTORS
__attribute__((target("avx2"))) int Avx2Indices(const QRgb *line, int width,
    std::uint16_t *redGreen, std::uint16_t *blueLuma)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + x));
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byte);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byte);
        const __m256i b = _mm256_and_si256(p, byte);
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(299)),
                _mm256_mullo_epi32(g, _mm256_set1_epi32(587))),
            _mm256_add_epi32(
                _mm256_mullo_epi32(b, _mm256_set1_epi32(114)), _mm256_set1_epi32(500)));
        const __m256i luma = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_srli_epi32(sum, 3), _mm256_set1_epi32(int(kLumaScale))),
            kLumaShift);
        const __m256i rg = _mm256_and_si256(_mm256_srli_epi32(p, 8), low16);
        const __m256i bl = _mm256_or_si256(_mm256_slli_epi32(b, 8), luma);
        // Both sets of eight 32-bit indices packed to 16 bits, in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(rg, bl), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(redGreen + x),
            _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blueLuma + x),
            _mm256_extracti128_si256(packed, 1));
    }
    return x;
}

// GCC 12's shift and narrowing intrinsics start from an undefined vector it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) int Avx512Indices(const QRgb *line, int width,
    std::uint16_t *redGreen, std::uint16_t *blueLuma)
{
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i low16 = _mm512_set1_epi32(0xFFFF);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i p = _mm512_loadu_si512(line + x);
        const __m512i r = _mm512_and_si512(_mm512_srli_epi32(p, 16), byte);
        const __m512i g = _mm512_and_si512(_mm512_srli_epi32(p, 8), byte);
        const __m512i b = _mm512_and_si512(p, byte);
        const __m512i sum = _mm512_add_epi32(
            _mm512_add_epi32(_mm512_mullo_epi32(r, _mm512_set1_epi32(299)),
                _mm512_mullo_epi32(g, _mm512_set1_epi32(587))),
            _mm512_add_epi32(
                _mm512_mullo_epi32(b, _mm512_set1_epi32(114)), _mm512_set1_epi32(500)));
        const __m512i luma = _mm512_srli_epi32(
            _mm512_mullo_epi32(_mm512_srli_epi32(sum, 3), _mm512_set1_epi32(int(kLumaScale))),
            kLumaShift);
        const __m512i rg = _mm512_and_si512(_mm512_srli_epi32(p, 8), low16);
        const __m512i bl = _mm512_or_si512(_mm512_slli_epi32(b, 8), luma);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(redGreen + x), _mm512_cvtepi32_epi16(rg));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(blueLuma + x), _mm512_cvtepi32_epi16(bl));
    }
    return x;
}
#pragma GCC diagnostic pop

#endif

VectorChoice g_vectors {false};

int VectorLevel()
{
    return g_vectors.Current();
}

// A row's indices are made first, many pixels at a time, into buffers that stay in the first
// level cache; the counting loop then only reads them and adds.
void CountRows(const QImage &rgb, int from, int to, JointCounts &counts)
{
    const int width = rgb.width();
    const int level = VectorLevel();
    std::vector<std::uint16_t> redGreen(std::size_t(width) + 4);
    std::vector<std::uint16_t> blueLuma(std::size_t(width) + 4);
    std::uint32_t *rg = counts.redGreen.data();
    std::uint32_t *bl = counts.blueLuma.data();
    for (int y = from; y < to; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        int x = 0;
#ifdef TOVIMERA_HISTOGRAM_VECTORS
        if (level >= 2)
            x = Avx512Indices(line, width, redGreen.data(), blueLuma.data());
        else if (level == 1)
            x = Avx2Indices(line, width, redGreen.data(), blueLuma.data());
#endif
        PortableIndices(line, x, width, redGreen.data(), blueLuma.data());
        // Four indices a load: fewer loads beside the counts' own.
        x = 0;
        for (; x + 4 <= width; x += 4) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, redGreen.data() + x, sizeof a);
            std::memcpy(&b, blueLuma.data() + x, sizeof b);
            ++rg[a & 0xFFFFu];
            ++bl[b & 0xFFFFu];
            ++rg[(a >> 16) & 0xFFFFu];
            ++bl[(b >> 16) & 0xFFFFu];
            ++rg[(a >> 32) & 0xFFFFu];
            ++bl[(b >> 32) & 0xFFFFu];
            ++rg[a >> 48];
            ++bl[b >> 48];
        }
        for (; x < width; ++x) {
            ++rg[redGreen[std::size_t(x)]];
            ++bl[blueLuma[std::size_t(x)]];
        }
    }
}

void AddInto(Histogram &histogram, const JointCounts &counts)
{
    for (std::size_t high = 0; high < 256; ++high) {
        const std::uint32_t *rg = counts.redGreen.data() + high * 256;
        const std::uint32_t *bl = counts.blueLuma.data() + high * 256;
        std::uint32_t red = 0;
        std::uint32_t blue = 0;
        for (std::size_t low = 0; low < 256; ++low) {
            red += rg[low];
            histogram.green[low] += rg[low];
            blue += bl[low];
            histogram.luminance[low] += bl[low];
        }
        histogram.red[high] += red;
        histogram.blue[high] += blue;
    }
}

} // namespace

void LimitHistogramVectors(int level)
{
    g_vectors.Limit(level);
}

int HistogramVectorLevel()
{
    return VectorLevel();
}

int HistogramBands(std::int64_t pixels, unsigned cores)
{
    // A band below a megapixel costs more to start than it saves.
    const std::int64_t byWork = std::max<std::int64_t>(1, pixels / 1'000'000);
    const std::int64_t byCores = std::clamp<std::int64_t>(cores, 1, 8);
    return int(std::min(byWork, byCores));
}

Histogram ComputeHistogram(const QImage &picture)
{
    return ComputeHistogram(picture,
        HistogramBands(std::int64_t(picture.width()) * picture.height(),
            std::thread::hardware_concurrency()));
}

Histogram ComputeHistogram(const QImage &picture, int bands)
{
    Histogram histogram;
    if (picture.isNull())
        return histogram;
    const QImage rgb = picture.format() == QImage::Format_RGB32
            || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    // A photograph's counts are wanted after every edit: its bands are counted side by side,
    // one on each core.
    const int height = rgb.height();
    bands = std::clamp(bands, 1, height);
    std::vector<JointCounts> counts(static_cast<std::size_t>(bands));
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(bands - 1));
    auto bandStart = [height, bands](int band) {
        return int(std::int64_t(height) * band / bands);
    };
    for (int band = 1; band < bands; ++band) {
        helpers.emplace_back([&, band] {
            CountRows(rgb, bandStart(band), bandStart(band + 1), counts[std::size_t(band)]);
        });
    }
    CountRows(rgb, 0, bandStart(1), counts[0]);
    for (std::thread &helper : helpers)
        helper.join();
    for (const JointCounts &band : counts)
        AddInto(histogram, band);
    histogram.pixels = std::uint64_t(rgb.width()) * std::uint64_t(height);
    return histogram;
}
