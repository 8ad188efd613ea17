// Colour conversion through lcms2, with one transform kept for each pair of profiles.

#include "imaging/codecs/colour.h"

#include "imaging/codecs/libcodecs_internal.h"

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

namespace {

constexpr const char *kProfileKey = "ICC";

// Between two matrix-shaper profiles (nearly every camera, phone and screen profile) the
// transform is three curves, a matrix and three inverse curves. lcms2 evaluates the curves into
// tables once; a pixel is then six look-ups and nine products, several times quicker than
// cmsDoTransform's general pipeline. Other profiles go through lcms2's transform.
struct MatrixShaper
{
    // Fixed point with 14 bits after the point, as lcms2's own 8-bit matrix-shaper path.
    static constexpr int kOne = 1 << 14;
    // What each input value adds to the three output channels (its linear light times the
    // matrix), in three fields of one word: a pixel's three sums are then two additions.
    // Each part is held below 2^17 in size and lifted by kLift, so no field carries into the next.
    static constexpr int kFieldBits = 21;
    static constexpr std::int32_t kLift = 1 << 17;
    static constexpr std::uint64_t kField = (std::uint64_t(1) << kFieldBits) - 1;
    std::array<std::array<std::uint64_t, 256>, 3> part {};
    // One table from linear light back to 8 bits for each output channel; channels with the
    // same curve share one, which keeps them in the first-level cache.
    std::vector<std::array<std::uint8_t, kOne + 1>> tables;
    std::array<const std::uint8_t *, 3> encode {};

    // 32-bit pixels, 0xffRRGGBB in the machine's order as QImage keeps them; written opaque.
    void ConvertBgra(const std::uint8_t *in, std::uint8_t *out, int count) const
    {
        for (int x = 0; x < count; ++x, in += 4, out += 4) {
            std::uint32_t pixel;
            std::memcpy(&pixel, in, 4);
            const std::uint64_t sum
                = Sum(std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel));
            pixel = 0xff000000u | std::uint32_t(Encode(sum, 0)) << 16
                | std::uint32_t(Encode(sum, 1)) << 8 | Encode(sum, 2);
            std::memcpy(out, &pixel, 4);
        }
    }
    void ConvertRgb(std::uint8_t *pixels, int count) const
    {
        for (int x = 0; x < count; ++x, pixels += 3) {
            const std::uint64_t sum = Sum(pixels[0], pixels[1], pixels[2]);
            pixels[0] = Encode(sum, 0);
            pixels[1] = Encode(sum, 1);
            pixels[2] = Encode(sum, 2);
        }
    }
    std::uint8_t Encode(std::uint64_t sum, std::size_t channel) const
    {
        const std::int32_t value
            = std::int32_t((sum >> (kFieldBits * channel)) & kField) - 3 * kLift;
        return encode[channel][std::size_t(std::clamp(value, 0, kOne))];
    }
    std::uint64_t Sum(std::uint8_t r, std::uint8_t g, std::uint8_t b) const
    {
        return part[0][r] + part[1][g] + part[2][b];
    }
};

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
            shaper->ConvertRgb(pixels, count);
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
        // Each part must stay below 2^17 in size: a matrix that moves colours this far (no
        // real pair of RGB profiles does) goes through lcms2.
        if (!std::isfinite(rowSize) || rowSize >= 7.9)
            return nullptr;
    }
    shaper->tables.reserve(3);
    for (std::size_t c = 0; c < 3; ++c) {
        const auto *in = static_cast<const cmsToneCurve *>(cmsReadTag(source, curves[c]));
        const auto *out = static_cast<const cmsToneCurve *>(cmsReadTag(target, curves[c]));
        if (!in || !out)
            return nullptr;
        for (int v = 0; v < 256; ++v) {
            const double linear
                = std::clamp(double(cmsEvalToneCurveFloat(in, float(v) / 255.0f)), 0.0, 1.0);
            std::uint64_t fields = 0;
            for (std::size_t o = 0; o < 3; ++o) {
                const auto lifted = std::uint64_t(
                    std::lround(matrix[o][c] * linear * MatrixShaper::kOne) + MatrixShaper::kLift);
                fields |= lifted << (MatrixShaper::kFieldBits * o);
            }
            shaper->part[c][std::size_t(v)] = fields;
        }
        std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve *)> inverse(
            cmsReverseToneCurve(out), cmsFreeToneCurve);
        if (!inverse)
            return nullptr;
        std::array<std::uint8_t, MatrixShaper::kOne + 1> table;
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

int ImgColourTransformsBuilt()
{
    std::lock_guard lock(g_mutex);
    return g_built;
}
