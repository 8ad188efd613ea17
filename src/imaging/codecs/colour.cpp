// Colour conversion through lcms2, with one transform kept for each pair of profiles.

#include "imaging/codecs/colour.h"

#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/vectorlevel.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <lcms2.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

constexpr const char *kProfileKey = "ICC";

// Between two matrix-shaper profiles (nearly every camera, phone and screen profile) the
// transform is three curves, a matrix and three inverse curves. lcms2 evaluates the curves into
// tables once; a pixel is then table look-ups and nine products, several times quicker than
// cmsDoTransform's general pipeline. Other profiles go through lcms2's transform.
// The arithmetic is lcms2's own 8-bit matrix-shaper: linear light and the matrix in fixed point
// with 14 bits after the point, the sums rounded back to 14 bits and held to [0, 1].
struct MatrixShaper
{
    static constexpr int kBits = 14;
    static constexpr std::int32_t kOne = 1 << kBits;
    static constexpr std::int32_t kHalf = 1 << (kBits - 1);
    // Linear light of each input value, per input channel.
    std::array<std::array<std::int32_t, 256>, 3> linear {};
    std::array<std::array<std::int32_t, 3>, 3> matrix {};
    // matrix[o][c] * linear[c][v]: the portable path's nine products are then look-ups.
    std::array<std::array<std::array<std::int32_t, 256>, 3>, 3> product {};
    // One table from linear light back to 8 bits for each output channel; channels with the
    // same curve share one, which keeps them in the first-level cache. Three bytes more at the
    // end, so a four-byte load at the last entry stays inside.
    using EncodeTable = std::array<std::uint8_t, kOne + 4>;
    std::vector<EncodeTable> tables;
    std::array<const std::uint8_t *, 3> encode {};
    // For 64 pixels at a time with AVX-512 (VBMI): the linear light of each input value split
    // into its low and high bytes, looked up by byte permutes.
    struct alignas(64) Planes
    {
        std::array<std::uint8_t, 256> low;
        std::array<std::uint8_t, 256> high;
    };
    std::array<Planes, 3> planes {};
    // The matrix as pairs of 16-bit factors: red with green, blue with the rounding half.
    std::array<std::uint32_t, 3> redGreen {};
    std::array<std::uint32_t, 3> blueHalf {};
    // Each encode table as a binary search on 16 bits: the linear light where each output value
    // begins, in breadth-first order, so that each step's candidates sit side by side.
    struct alignas(64) Search
    {
        std::array<std::uint16_t, 256> start;
    };
    std::array<Search, 3> search {};
    // Only when the matrix fits 16-bit factors and every encode table rises.
    bool wide = false;

    void ConvertBgra(const std::uint8_t *in, std::uint8_t *out, int count) const;
    void ConvertBgraPortable(const std::uint8_t *in, std::uint8_t *out, int count) const
    {
        const std::uint8_t *const red = encode[0], *const green = encode[1], *const blue = encode[2];
        for (int x = 0; x < count; ++x, in += 4, out += 4) {
            std::uint32_t pixel;
            std::memcpy(&pixel, in, 4);
            const std::size_t r = std::uint8_t(pixel >> 16), g = std::uint8_t(pixel >> 8),
                              b = std::uint8_t(pixel);
            pixel = 0xff000000u | std::uint32_t(red[Linear(0, r, g, b)]) << 16
                | std::uint32_t(green[Linear(1, r, g, b)]) << 8 | blue[Linear(2, r, g, b)];
            std::memcpy(out, &pixel, 4);
        }
    }
    void ConvertRgbVectors(std::uint8_t *pixels, int count) const;
    void ConvertRgb(std::uint8_t *pixels, int count) const
    {
        for (int x = 0; x < count; ++x, pixels += 3) {
            const std::size_t r = pixels[0], g = pixels[1], b = pixels[2];
            pixels[0] = encode[0][Linear(0, r, g, b)];
            pixels[1] = encode[1][Linear(1, r, g, b)];
            pixels[2] = encode[2][Linear(2, r, g, b)];
        }
    }
    std::size_t Linear(std::size_t o, std::size_t r, std::size_t g, std::size_t b) const
    {
        const std::int32_t sum
            = (product[o][0][r] + product[o][1][g] + product[o][2][b] + kHalf) >> kBits;
        return std::size_t(std::clamp(sum, 0, kOne));
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define TOVIMERA_COLOUR_VECTORS 1
// The same sums as ConvertBgraPortable on eight pixels at once, the look-ups gathered.
__attribute__((target("avx2"))) void ConvertBgraAvx2(const MatrixShaper &shaper,
    const std::uint8_t *in, std::uint8_t *out, int count)
{
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i half = _mm256_set1_epi32(MatrixShaper::kHalf);
    const __m256i one = _mm256_set1_epi32(MatrixShaper::kOne);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    __m256i m[3][3];
    for (std::size_t o = 0; o < 3; ++o) {
        for (std::size_t c = 0; c < 3; ++c)
            m[o][c] = _mm256_set1_epi32(shaper.matrix[o][c]);
    }
    const int *linearR = shaper.linear[0].data(), *linearG = shaper.linear[1].data(),
              *linearB = shaper.linear[2].data();
    const auto *encodeR = reinterpret_cast<const int *>(shaper.encode[0]);
    const auto *encodeG = reinterpret_cast<const int *>(shaper.encode[1]);
    const auto *encodeB = reinterpret_cast<const int *>(shaper.encode[2]);
    int x = 0;
    for (; x + 8 <= count; x += 8, in += 32, out += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
        const __m256i r = _mm256_i32gather_epi32(
            linearR, _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte), 4);
        const __m256i g = _mm256_i32gather_epi32(
            linearG, _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte), 4);
        const __m256i b = _mm256_i32gather_epi32(linearB, _mm256_and_si256(pixels, byte), 4);
        __m256i index[3];
        for (std::size_t o = 0; o < 3; ++o) {
            __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(m[o][0], r), half);
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(m[o][1], g));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(m[o][2], b));
            sum = _mm256_srai_epi32(sum, MatrixShaper::kBits);
            index[o] = _mm256_min_epi32(_mm256_max_epi32(sum, zero), one);
        }
        // Four bytes read from the table at the entry, the first one kept.
        const __m256i red = _mm256_and_si256(_mm256_i32gather_epi32(encodeR, index[0], 1), byte);
        const __m256i green = _mm256_and_si256(_mm256_i32gather_epi32(encodeG, index[1], 1), byte);
        const __m256i blue = _mm256_and_si256(_mm256_i32gather_epi32(encodeB, index[2], 1), byte);
        const __m256i result = _mm256_or_si256(_mm256_or_si256(opaque, _mm256_slli_epi32(red, 16)),
            _mm256_or_si256(_mm256_slli_epi32(green, 8), blue));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), result);
    }
    shaper.ConvertBgraPortable(in, out, count - x);
}

// The linear light of 64 values of one channel, as bytes in two vectors.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void LinearBytes(
    const MatrixShaper::Planes &planes, __m512i index, __m512i &low, __m512i &high)
{
    const auto *l = reinterpret_cast<const __m512i *>(planes.low.data());
    const auto *h = reinterpret_cast<const __m512i *>(planes.high.data());
    const __mmask64 upper = _mm512_movepi8_mask(index);
    low = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(l[0], index, l[1]),
        _mm512_permutex2var_epi8(l[2], index, l[3]));
    high = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(h[0], index, h[1]),
        _mm512_permutex2var_epi8(h[2], index, h[3]));
}

// 32 linear values (0..1 in 1.14) to 8 bits: eight steps of a binary search, each halving the
// output values left, so the 16 KB table needs no gather.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i EncodeWords(
    const MatrixShaper::Search &search, __m512i value)
{
    const auto *t = reinterpret_cast<const __m512i *>(search.start.data());
    const __m512i one = _mm512_set1_epi16(1);
    // The first step's one candidate.
    __mmask32 above = _mm512_cmpge_epu16_mask(value, _mm512_set1_epi16(std::int16_t(search.start[1])));
    __m512i node = _mm512_mask_add_epi16(_mm512_set1_epi16(2), above, _mm512_set1_epi16(2), one);
    // Nodes below 64 are in the first two vectors, 64..127 in the next two, the last step's
    // 128..255 in the last four.
#pragma GCC unroll 6
    for (int step = 1; step < 7; ++step) {
        const __m512i start = step < 6 ? _mm512_permutex2var_epi16(t[0], node, t[1])
                                       : _mm512_permutex2var_epi16(t[2], node, t[3]);
        above = _mm512_cmpge_epu16_mask(value, start);
        node = _mm512_add_epi16(node, node);
        node = _mm512_mask_add_epi16(node, above, node, one);
    }
    const __mmask32 last = _mm512_test_epi16_mask(node, _mm512_set1_epi16(64));
    const __m512i start = _mm512_mask_blend_epi16(last, _mm512_permutex2var_epi16(t[4], node, t[5]),
        _mm512_permutex2var_epi16(t[6], node, t[7]));
    above = _mm512_cmpge_epu16_mask(value, start);
    node = _mm512_add_epi16(node, node);
    node = _mm512_mask_add_epi16(node, above, node, one);
    // Leaves are 256 + the output value.
    return _mm512_sub_epi16(node, _mm512_set1_epi16(256));
}

// Red, green and blue of 64 pixels (a byte each, in any order) converted, in the same order:
// the unpacks to words and the packs back to bytes stay within 128-bit lanes and undo each other.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void ConvertChannels(
    const MatrixShaper &shaper, const __m512i (&channels)[3], __m512i (&encoded)[3])
{
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i full = _mm512_set1_epi16(MatrixShaper::kOne);
    // Linear light as words: [0] from bytes 0..7 of each lane, [1] from bytes 8..15.
    __m512i linear[3][2];
#pragma GCC unroll 3
    for (std::size_t c = 0; c < 3; ++c) {
        __m512i low, high;
        LinearBytes(shaper.planes[c], channels[c], low, high);
        linear[c][0] = _mm512_unpacklo_epi8(low, high);
        linear[c][1] = _mm512_unpackhi_epi8(low, high);
    }
#pragma GCC unroll 3
    for (std::size_t o = 0; o < 3; ++o) {
        const __m512i redGreen = _mm512_set1_epi32(int(shaper.redGreen[o]));
        const __m512i blueHalf = _mm512_set1_epi32(int(shaper.blueHalf[o]));
        __m512i words[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m512i &r = linear[0][h], &g = linear[1][h], &b = linear[2][h];
            __m512i sums[2];
#pragma GCC unroll 2
            for (int part = 0; part < 2; ++part) {
                const __m512i rg = part == 0 ? _mm512_unpacklo_epi16(r, g) : _mm512_unpackhi_epi16(r, g);
                const __m512i b1 = part == 0 ? _mm512_unpacklo_epi16(b, ones) : _mm512_unpackhi_epi16(b, ones);
                // The masked shift: GCC 12's plain one warns of its undefined source.
                sums[part] = _mm512_maskz_srai_epi32(__mmask16(0xffff),
                    _mm512_add_epi32(_mm512_madd_epi16(rg, redGreen), _mm512_madd_epi16(b1, blueHalf)),
                    MatrixShaper::kBits);
            }
            // Saturated to 16 bits, then held to [0, 1].
            const __m512i packed = _mm512_packs_epi32(sums[0], sums[1]);
            words[h] = EncodeWords(shaper.search[o], _mm512_min_epi16(_mm512_max_epi16(packed, zero), full));
        }
        encoded[o] = _mm512_packus_epi16(words[0], words[1]);
    }
}

// Byte permutes that pick each channel out of the pixels and put them back.
struct Picks
{
    // 32-bit pixels: byte p = 16 lane + 4 quarter + i of a channel's vector holds pixel
    // 16 quarter + 4 lane + i, so that unpacking the channels gives the pixels in their order.
    // Pixels 0..31 (quarters 0 and 1) come from the first two input vectors, 32..63 from the others.
    alignas(64) std::uint8_t bgra[3][64];
    // 24-bit pixels, byte p holding pixel p: from the first two vectors, or the last two.
    alignas(64) std::uint8_t rgbFront[3][64];
    alignas(64) std::uint8_t rgbBack[3][64];
    std::uint64_t rgbFromBack[3] {};
    // Each output vector of 24-bit pixels from red and green, then blue put in.
    alignas(64) std::uint8_t redGreenOut[3][64];
    alignas(64) std::uint8_t blueOut[3][64];
    std::uint64_t blueAt[3] {};
    Picks()
    {
        for (int c = 0; c < 3; ++c) {
            for (int p = 0; p < 64; ++p) {
                const int lane = p / 16, quarter = (p / 4) % 4, i = p % 4;
                const int pixel = 16 * quarter + 4 * lane + i;
                // Memory order is blue, green, red: channel c (red first) is byte 2 - c.
                bgra[c][p] = std::uint8_t((pixel % 32) * 4 + 2 - c);
                const int at = 3 * p + c;
                rgbFront[c][p] = std::uint8_t(at);
                rgbBack[c][p] = std::uint8_t(at - 64);
                if (at >= 128)
                    rgbFromBack[c] |= std::uint64_t(1) << p;
            }
        }
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 64; ++j) {
                const int at = 64 * k + j, pixel = at / 3, channel = at % 3;
                redGreenOut[k][j] = std::uint8_t(channel == 1 ? 64 + pixel : pixel);
                blueOut[k][j] = std::uint8_t(pixel);
                if (channel == 2)
                    blueAt[k] |= std::uint64_t(1) << j;
            }
        }
    }
};

const Picks &ThePicks()
{
    static const Picks picks;
    return picks;
}

// 64 32-bit pixels at a time, written opaque.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ConvertBgraAvx512(
    const MatrixShaper &shaper, const std::uint8_t *in, std::uint8_t *out, int count)
{
    const Picks &picks = ThePicks();
    const __mmask64 firstHalf = 0x00ff00ff00ff00ffull;
    const __m512i opaque = _mm512_set1_epi8(-1);
    int x = 0;
    for (; x + 64 <= count; x += 64, in += 256, out += 256) {
        const auto *source = reinterpret_cast<const __m512i *>(in);
        const __m512i p0 = _mm512_loadu_si512(source), p1 = _mm512_loadu_si512(source + 1),
                      p2 = _mm512_loadu_si512(source + 2), p3 = _mm512_loadu_si512(source + 3);
        __m512i channels[3], encoded[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            const __m512i index = _mm512_load_si512(picks.bgra[c]);
            channels[c] = _mm512_mask_blend_epi8(firstHalf,
                _mm512_permutex2var_epi8(p2, index, p3), _mm512_permutex2var_epi8(p0, index, p1));
        }
        ConvertChannels(shaper, channels, encoded);
        const __m512i bgLow = _mm512_unpacklo_epi8(encoded[2], encoded[1]);
        const __m512i bgHigh = _mm512_unpackhi_epi8(encoded[2], encoded[1]);
        const __m512i raLow = _mm512_unpacklo_epi8(encoded[0], opaque);
        const __m512i raHigh = _mm512_unpackhi_epi8(encoded[0], opaque);
        auto *target = reinterpret_cast<__m512i *>(out);
        _mm512_storeu_si512(target, _mm512_unpacklo_epi16(bgLow, raLow));
        _mm512_storeu_si512(target + 1, _mm512_unpackhi_epi16(bgLow, raLow));
        _mm512_storeu_si512(target + 2, _mm512_unpacklo_epi16(bgHigh, raHigh));
        _mm512_storeu_si512(target + 3, _mm512_unpackhi_epi16(bgHigh, raHigh));
    }
    shaper.ConvertBgraPortable(in, out, count - x);
}

// 64 packed RGB pixels (three vectors) at a time, in place.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ConvertRgbAvx512(
    const MatrixShaper &shaper, std::uint8_t *pixels, int count)
{
    const Picks &picks = ThePicks();
    int x = 0;
    for (; x + 64 <= count; x += 64, pixels += 192) {
        auto *vectors = reinterpret_cast<__m512i *>(pixels);
        const __m512i q0 = _mm512_loadu_si512(vectors), q1 = _mm512_loadu_si512(vectors + 1),
                      q2 = _mm512_loadu_si512(vectors + 2);
        __m512i channels[3], encoded[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            channels[c] = _mm512_mask_blend_epi8(picks.rgbFromBack[c],
                _mm512_permutex2var_epi8(q0, _mm512_load_si512(picks.rgbFront[c]), q1),
                _mm512_permutex2var_epi8(q1, _mm512_load_si512(picks.rgbBack[c]), q2));
        }
        ConvertChannels(shaper, channels, encoded);
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const __m512i redGreen = _mm512_permutex2var_epi8(
                encoded[0], _mm512_load_si512(picks.redGreenOut[k]), encoded[1]);
            _mm512_storeu_si512(vectors + k, _mm512_mask_permutexvar_epi8(redGreen, picks.blueAt[k],
                _mm512_load_si512(picks.blueOut[k]), encoded[2]));
        }
    }
    shaper.ConvertRgb(pixels, count - x);
}

#endif

VectorChoice g_vectors {true};

int VectorLevel()
{
    return g_vectors.Current();
}

// Packed RGB in place; the vectors when the processor has AVX-512.
void MatrixShaper::ConvertRgbVectors(std::uint8_t *pixels, int count) const
{
#ifdef TOVIMERA_COLOUR_VECTORS
    if (VectorLevel() >= 2 && wide) {
        ConvertRgbAvx512(*this, pixels, count);
        return;
    }
#endif
    ConvertRgb(pixels, count);
}

// 32-bit pixels, 0xffRRGGBB in the machine's order as QImage keeps them; written opaque.
void MatrixShaper::ConvertBgra(const std::uint8_t *in, std::uint8_t *out, int count) const
{
#ifdef TOVIMERA_COLOUR_VECTORS
    const int level = VectorLevel();
    if (level >= 2 && wide) {
        ConvertBgraAvx512(*this, in, out, count);
        return;
    }
    if (level >= 1) {
        ConvertBgraAvx2(*this, in, out, count);
        return;
    }
#endif
    ConvertBgraPortable(in, out, count);
}

struct Transform
{
    std::unique_ptr<MatrixShaper> shaper;
    cmsHTRANSFORM rgb = nullptr; // packed RGB
    cmsHTRANSFORM bgra = nullptr; // Format_RGB32 in memory order
    ~Transform()
    {
        if (rgb)
            cmsDeleteTransform(rgb);
        if (bgra)
            cmsDeleteTransform(bgra);
    }
    // Rows of 32-bit pixels from `in` to `out` (the same memory or not).
    void ConvertBgra(const std::uint8_t *in, std::uint8_t *out, int count) const
    {
        if (shaper)
            shaper->ConvertBgra(in, out, count);
        else
            cmsDoTransform(bgra, in, out, cmsUInt32Number(count));
    }
    void ConvertRgb(std::uint8_t *pixels, int count) const
    {
        if (shaper)
            shaper->ConvertRgbVectors(pixels, count);
        else
            cmsDoTransform(rgb, pixels, pixels, cmsUInt32Number(count));
    }
};

struct ProfileDeleter
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileDeleter>;

std::mutex g_mutex;
QByteArray g_display;
// Null entries remember pairs that give no transform (a damaged profile, the same profile).
std::map<QByteArray, std::shared_ptr<Transform>> g_transforms;
int g_built = 0;

void SilentErrors(cmsContext, cmsUInt32Number, const char *) { }

// Empty bytes are sRGB; a profile that is not an RGB one gives null.
ProfilePtr OpenProfile(const QByteArray &icc)
{
    cmsHPROFILE profile = icc.isEmpty()
        ? cmsCreate_sRGBProfile()
        : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (profile && cmsGetColorSpace(profile) != cmsSigRgbData) {
        cmsCloseProfile(profile);
        profile = nullptr;
    }
    return ProfilePtr(profile);
}

QByteArray PairKey(const QByteArray &from, const QByteArray &to)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(from);
    const QByteArray first = hash.result();
    hash.reset();
    hash.addData(to);
    return first + hash.result();
}

bool ColourantMatrix(cmsHPROFILE profile, std::array<std::array<double, 3>, 3> &matrix)
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
        cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, tags[c]));
        if (!xyz)
            return false;
        matrix[0][std::size_t(c)] = xyz->X;
        matrix[1][std::size_t(c)] = xyz->Y;
        matrix[2][std::size_t(c)] = xyz->Z;
    }
    return true;
}

bool Invert(const std::array<std::array<double, 3>, 3> &m, std::array<std::array<double, 3>, 3> &inverse)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::abs(det) < 1e-9)
        return false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[std::size_t(r)][std::size_t(c)] = (m[std::size_t(r1)][std::size_t(c1)] * m[std::size_t(r2)][std::size_t(c2)]
                - m[std::size_t(r1)][std::size_t(c2)] * m[std::size_t(r2)][std::size_t(c1)]) / det;
        }
    }
    return true;
}

// The AVX-512 path's tables, when its 16-bit arithmetic holds for this transform.
void FillWide(MatrixShaper &shaper)
{
    constexpr std::int32_t kFactor = 32767;
    for (std::size_t o = 0; o < 3; ++o) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(shaper.matrix[o][c]) > kFactor)
                return;
        }
        shaper.redGreen[o] = std::uint16_t(shaper.matrix[o][0])
            | std::uint32_t(std::uint16_t(shaper.matrix[o][1])) << 16;
        shaper.blueHalf[o] = std::uint16_t(shaper.matrix[o][2])
            | std::uint32_t(MatrixShaper::kHalf) << 16;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            shaper.planes[c].low[v] = std::uint8_t(shaper.linear[c][v]);
            shaper.planes[c].high[v] = std::uint8_t(shaper.linear[c][v] >> 8);
        }
    }
    for (std::size_t o = 0; o < 3; ++o) {
        const std::uint8_t *table = shaper.encode[o];
        // The search finds where the output reaches each value: the table must not fall.
        if (!std::is_sorted(table, table + MatrixShaper::kOne + 1))
            return;
        std::array<std::uint16_t, 257> begins {};
        for (int k = 1; k <= 256; ++k) {
            begins[std::size_t(k)] = std::uint16_t(
                std::lower_bound(table, table + MatrixShaper::kOne + 1, k) - table);
        }
        // Node n at depth d (2^d <= n < 2^(d+1)) asks whether the value reaches output k.
        for (int depth = 0; depth < 8; ++depth) {
            const int first = 1 << depth, step = 256 >> depth;
            for (int n = first; n < 2 * first; ++n)
                shaper.search[o].start[std::size_t(n)]
                    = begins[std::size_t((n - first) * step + step / 2)];
        }
    }
    shaper.wide = true;
}

// The tables of a transform between two plain matrix-shaper profiles; null when either is
// something else (a profile whose perceptual intent is a table goes through lcms2).
std::unique_ptr<MatrixShaper> MatrixShaperFor(cmsHPROFILE source, cmsHPROFILE target)
{
    if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(target)
        || cmsIsCLUT(source, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
        || cmsIsCLUT(target, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT))
        return nullptr;
    std::array<std::array<double, 3>, 3> from {}, to {}, toInverse {};
    if (!ColourantMatrix(source, from) || !ColourantMatrix(target, to) || !Invert(to, toInverse))
        return nullptr;
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    auto shaper = std::make_unique<MatrixShaper>();
    std::array<std::array<double, 3>, 3> matrix {};
    for (std::size_t r = 0; r < 3; ++r) {
        double rowSize = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t k = 0; k < 3; ++k)
                matrix[r][c] += toInverse[r][k] * from[k][c];
            rowSize += std::abs(matrix[r][c]);
        }
        // The sums must stay within 32 bits: a matrix that moves colours this far (no real
        // pair of RGB profiles does) goes through lcms2.
        if (!std::isfinite(rowSize) || rowSize >= 7.9)
            return nullptr;
        for (std::size_t c = 0; c < 3; ++c)
            shaper->matrix[r][c] = std::int32_t(std::lround(matrix[r][c] * MatrixShaper::kOne));
    }
    shaper->tables.reserve(3);
    for (std::size_t c = 0; c < 3; ++c) {
        const auto *in = static_cast<const cmsToneCurve *>(cmsReadTag(source, curves[c]));
        const auto *out = static_cast<const cmsToneCurve *>(cmsReadTag(target, curves[c]));
        if (!in || !out)
            return nullptr;
        for (std::size_t v = 0; v < 256; ++v) {
            const double linear
                = std::clamp(double(cmsEvalToneCurveFloat(in, float(v) / 255.0f)), 0.0, 1.0);
            shaper->linear[c][v] = std::int32_t(std::lround(linear * MatrixShaper::kOne));
            for (std::size_t o = 0; o < 3; ++o)
                shaper->product[o][c][v] = shaper->matrix[o][c] * shaper->linear[c][v];
        }
        std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve *)> inverse(
            cmsReverseToneCurve(out), cmsFreeToneCurve);
        if (!inverse)
            return nullptr;
        MatrixShaper::EncodeTable table {};
        for (int i = 0; i <= MatrixShaper::kOne; ++i) {
            const double value
                = cmsEvalToneCurveFloat(inverse.get(), float(i) / float(MatrixShaper::kOne));
            table[std::size_t(i)] = std::uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
        }
        auto same = std::find(shaper->tables.begin(), shaper->tables.end(), table);
        if (same == shaper->tables.end())
            same = shaper->tables.insert(shaper->tables.end(), table);
        shaper->encode[c] = same->data();
    }
    FillWide(*shaper);
    return shaper;
}

// A transform that moves no colour by more than a step (the profile is the display's or sRGB
// under another name) is not worth a pass over the picture.
bool ChangesNothing(const Transform &transform)
{
    constexpr int kGrid = 18;
    std::vector<std::uint8_t> in, out;
    in.reserve(kGrid * kGrid * kGrid * 4);
    for (int r = 0; r < kGrid; ++r) {
        for (int g = 0; g < kGrid; ++g) {
            for (int b = 0; b < kGrid; ++b)
                in.insert(in.end(), {std::uint8_t(b * 15), std::uint8_t(g * 15), std::uint8_t(r * 15), 255});
        }
    }
    out.resize(in.size());
    transform.ConvertBgra(in.data(), out.data(), int(in.size() / 4));
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    }
    return true;
}

std::shared_ptr<Transform> TransformFor(const QByteArray &from, const QByteArray &to)
{
    if (from == to)
        return nullptr;
    const QByteArray key = PairKey(from, to);
    std::lock_guard lock(g_mutex);
    if (auto found = g_transforms.find(key); found != g_transforms.end())
        return found->second;
    static const bool quiet = [] {
        cmsSetLogErrorHandler(SilentErrors);
        return true;
    }();
    (void)quiet;
    std::shared_ptr<Transform> made;
    ProfilePtr source = OpenProfile(from);
    ProfilePtr target = OpenProfile(to);
    if (source && target) {
        // No cache of the last pixel: the transform then runs on several threads at once.
        const cmsUInt32Number flags = cmsFLAGS_NOCACHE;
        auto transform = std::make_shared<Transform>();
        transform->rgb = cmsCreateTransform(source.get(), TYPE_RGB_8, target.get(), TYPE_RGB_8,
            INTENT_PERCEPTUAL, flags);
        transform->bgra = cmsCreateTransform(source.get(), TYPE_BGRA_8, target.get(),
            TYPE_BGRA_8, INTENT_PERCEPTUAL, flags | cmsFLAGS_COPY_ALPHA);
        if (transform->rgb && transform->bgra) {
            transform->shaper = MatrixShaperFor(source.get(), target.get());
            if (!ChangesNothing(*transform))
                made = std::move(transform);
            ++g_built;
        }
    }
    // A folder of many differently profiled pictures must not hold a transform for each for
    // ever: those in use live on in their callers' hands.
    constexpr std::size_t kMaxKept = 64;
    if (g_transforms.size() >= kMaxKept)
        g_transforms.clear();
    g_transforms.emplace(key, made);
    return made;
}

// Rows in bands over the machine's cores.
void RunRows(int height, std::int64_t pixelCount, const std::function<void(int, int)> &convert)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = pixelCount < (1 << 18) ? 1 : std::min(cores, 8);
    if (threads == 1) {
        convert(0, height);
        return;
    }
    std::vector<std::thread> workers;
    const int band = (height + threads - 1) / threads;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(convert, std::min(height, t * band), std::min(height, (t + 1) * band));
    convert(0, std::min(height, band));
    for (std::thread &worker : workers)
        worker.join();
}

// The rows of a 32-bit bitmap converted from `in` into `out` (the same bitmap or another).
void ConvertBitmapRows(const Transform &transform, const QImage &in, QImage &out)
{
    const std::uint8_t *source = in.constBits();
    std::uint8_t *target = out.bits();
    const std::size_t inStride = std::size_t(in.bytesPerLine());
    const std::size_t outStride = std::size_t(out.bytesPerLine());
    const int width = in.width();
    RunRows(in.height(), std::int64_t(width) * in.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y)
            transform.ConvertBgra(source + std::size_t(y) * inStride,
                target + std::size_t(y) * outStride, width);
    });
}

} // namespace

void ImgSetDisplayProfile(const QByteArray &icc)
{
    std::lock_guard lock(g_mutex);
    g_display = icc;
}

QByteArray ImgDisplayProfile()
{
    std::lock_guard lock(g_mutex);
    return g_display;
}

bool ImgConvertRgb(std::uint8_t *pixels, int width, int height, const QByteArray &from,
    const QByteArray &to)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    const std::shared_ptr<Transform> transform = TransformFor(from, to);
    if (!transform)
        return false;
    const std::size_t stride = std::size_t(width) * 3;
    RunRows(height, std::int64_t(width) * height, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            transform->ConvertRgb(pixels + std::size_t(y) * stride, width);
    });
    return true;
}

bool ImgConvertBitmap(QImage &bitmap, const QByteArray &from, const QByteArray &to)
{
    if (bitmap.isNull() || (bitmap.format() != QImage::Format_RGB32
            && bitmap.format() != QImage::Format_ARGB32))
        return false;
    const std::shared_ptr<Transform> transform = TransformFor(from, to);
    if (!transform)
        return false;
    // The matrix path writes opaque pixels: a bitmap with alpha keeps lcms2's copy of it.
    if (bitmap.format() == QImage::Format_ARGB32 && transform->shaper) {
        RunRows(bitmap.height(), std::int64_t(bitmap.width()) * bitmap.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                std::uint8_t *row = bitmap.scanLine(y);
                cmsDoTransform(transform->bgra, row, row, cmsUInt32Number(bitmap.width()));
            }
        });
        return true;
    }
    ConvertBitmapRows(*transform, bitmap, bitmap);
    return true;
}

void ImgTagProfile(QImage &bitmap, const QByteArray &icc)
{
    if (!bitmap.isNull() && !icc.isEmpty())
        bitmap.setText(QLatin1String(kProfileKey), QString::fromLatin1(icc.toBase64()));
}

QByteArray ImgTaggedProfile(const QImage &bitmap)
{
    const QString text = bitmap.text(QLatin1String(kProfileKey));
    return text.isEmpty() ? QByteArray() : QByteArray::fromBase64(text.toLatin1());
}

QImage ImgForDisplay(const QImage &bitmap)
{
    const QByteArray from = ImgTaggedProfile(bitmap);
    if (from.isEmpty() && ImgDisplayProfile().isEmpty())
        return bitmap;
    const QByteArray to = ImgDisplayProfile();
    struct Shown
    {
        qint64 key = 0;
        QByteArray from;
        QByteArray to;
        QImage converted;
    };
    static std::mutex lastMutex;
    static Shown last;
    {
        std::lock_guard lock(lastMutex);
        if (!last.converted.isNull() && last.key == bitmap.cacheKey() && last.from == from
            && last.to == to)
            return last.converted;
    }
    const std::shared_ptr<Transform> transform = TransformFor(from, to);
    if (!transform)
        return bitmap;
    // Converted from the picture's pixels straight into the shown copy: no copy to convert.
    const QImage source = bitmap.format() == QImage::Format_RGB32
        ? bitmap
        : bitmap.convertToFormat(QImage::Format_RGB32);
    if (source.isNull())
        return bitmap;
    // Fresh pages cost a fault each, a third of the conversion: the last copy is written over
    // when no one holds it any more and the next picture has its size (a camera's photographs).
    QImage converted;
    {
        std::lock_guard lock(lastMutex);
        if (last.converted.size() == source.size() && last.converted.isDetached()) {
            converted = std::move(last.converted);
            last = Shown {};
        }
    }
    if (converted.isNull())
        converted = imglib::NewBitmap(source.width(), source.height());
    if (converted.isNull())
        return bitmap;
    ConvertBitmapRows(*transform, source, converted);
    // A cell or an icon costs little to convert again; kept, it would push out the picture
    // the viewer draws on every paint.
    constexpr qint64 kKeptFrom = 512 * 512;
    if (qint64(source.width()) * source.height() < kKeptFrom)
        return converted;
    std::lock_guard lock(lastMutex);
    last = Shown {bitmap.cacheKey(), from, to, converted};
    return converted;
}

void ImgLimitColourVectors(int level)
{
    g_vectors.Limit(level);
}

int ImgColourVectorLevel()
{
    return VectorLevel();
}

int ImgColourTransformsBuilt()
{
    std::lock_guard lock(g_mutex);
    return g_built;
}
