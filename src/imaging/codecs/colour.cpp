// Colour conversion through lcms2, with one transform kept for each pair of profiles.

#include "imaging/codecs/colour.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <lcms2.h>

namespace {

constexpr const char *kProfileKey = "ICC";

struct Transform
{
    cmsHTRANSFORM rgb = nullptr; // packed RGB
    cmsHTRANSFORM bgra = nullptr; // Format_RGB32 in memory order
    ~Transform()
    {
        if (rgb)
            cmsDeleteTransform(rgb);
        if (bgra)
            cmsDeleteTransform(bgra);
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
void RunRows(cmsHTRANSFORM transform, std::uint8_t *pixels, int width, int height,
    std::size_t stride)
{
    const auto convert = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::uint8_t *row = pixels + std::size_t(y) * stride;
            cmsDoTransform(transform, row, row, cmsUInt32Number(width));
        }
    };
    const std::int64_t pixelCount = std::int64_t(width) * height;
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
    RunRows(transform->rgb, pixels, width, height, std::size_t(width) * 3);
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
    RunRows(transform->bgra, bitmap.bits(), bitmap.width(), bitmap.height(),
        std::size_t(bitmap.bytesPerLine()));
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
    QImage converted = bitmap.format() == QImage::Format_RGB32
        ? bitmap.copy()
        : bitmap.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull() || !ImgConvertBitmap(converted, from, to))
        return bitmap;
    std::lock_guard lock(lastMutex);
    last = Shown {bitmap.cacheKey(), from, to, converted};
    return converted;
}

int ImgColourTransformsBuilt()
{
    std::lock_guard lock(g_mutex);
    return g_built;
}
