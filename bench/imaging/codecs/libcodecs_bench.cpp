// The thumbnail step (scaled load, shrink to fit 70 × 70) and full loads, on the fixtures that
// compare_thumbnail.sh makes. Two ways to run:
//   imglib_libcodecs_bench [benchmark options]        in-process timings (IMGLIB_BENCH_DIR)
//   imglib_libcodecs_bench --thumbnail in.jpg out.ppm one step as a process, like the peers
//   imglib_libcodecs_bench --load in out.ppm          one full load as a process
//   imglib_libcodecs_bench --write-hostile folder      the damaged-input files (hostile_files.sh)
//   imglib_libcodecs_bench --rotate in.jpg out.jpg     a lossless quarter turn (compare_rotation.sh)
#include "hostile_files.h"
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/metadata.h"
#include "imaging/imagefile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The builder's step: the picture fitted into 70 × 70, never enlarged.
RgbImage Thumbnail(const QString &path)
{
    // ImgLoadScaled reports the picture's full size through the two pointers. The target size
    // below is worked out from that full size, not from the size of loaded, and loaded is then the
    // source that ImgShrink reads.
    int fullWidth = 0, fullHeight = 0;
    const RgbImage loaded = ImgLoadScaled(path, 70, 70, &fullWidth, &fullHeight);
    if (loaded.isNull())
        return {};
    int w = fullWidth, h = fullHeight;
    // Worked example for 4000 × 3000: r = max(57.14, 42.86) = 57.14, so w = 70 and h = int(52.5) =
    // 52. A picture already within 70 × 70 keeps its own size. The max(1, …) keeps a thin picture
    // from getting a zero side: 7000 × 10 gives r = 100 and h = int(0.1), which becomes 1.
    if (w > 70 || h > 70) {
        const double r = std::max(double(fullWidth) / 70, double(fullHeight) / 70);
        w = std::max(1, int(fullWidth / r));
        h = std::max(1, int(fullHeight / r));
    }
    RgbImage thumb(w, h);
    // A failed shrink returns the same empty image as a failed load, so callers cannot tell the
    // two apart.
    if (!ImgShrink(loaded.data(), loaded.width, loaded.height, thumb.data(), w, h))
        return {};
    return thumb;
}

RgbImage FullLoad(const QString &path)
{
    int w = 0, h = 0;
    // Only the lower-case ".jpg" suffix takes the bitmap path. Every other file, including one
    // ending in ".JPG", goes through ImgLoadScaled with a 0 × 0 target.
    if (path.endsWith(QLatin1String(".jpg"))) {
        const QImage bitmap = ImgLoadJpegBitmap(path);
        // ImgBitmapToRgb writes w and h, and nothing here reads them.
        return bitmap.isNull() ? RgbImage() : ImgBitmapToRgb(bitmap, &w, &h);
    }
    return ImgLoadScaled(path, 0, 0, &w, &h);
}

bool WritePpm(const char *path, const RgbImage &image)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    // ok is taken before fclose, so the file is still closed after a short write. A failure to
    // open, a short write or a failed close each return false.
    const bool ok = std::fwrite(image.data(), 1, image.pixels.size(), file) == image.pixels.size();
    return std::fclose(file) == 0 && ok;
}

QString Fixture(const char *name)
{
    // An unset or empty IMGLIB_BENCH_DIR gives the current directory. For example,
    // Fixture("photo-3mp.png") then returns "./photo-3mp.png".
    const QByteArray dir = qgetenv("IMGLIB_BENCH_DIR");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray(".") : dir) + QLatin1Char('/')
        + QLatin1String(name);
}

void RequireFixture(benchmark::State &state, const QString &path)
{
    // Callers do not return after this. Once the state carries an error, Google Benchmark's range
    // loop runs no iterations.
    if (!QFile::exists(path))
        state.SkipWithError("fixture missing: run compare_thumbnail.sh or set IMGLIB_BENCH_DIR");
}

void BM_ThumbnailStep(benchmark::State &state)
{
    const QString path = Fixture("photo-12mp-q90.jpg");
    RequireFixture(state, path);
    for (auto _ : state) {
        // The file is opened and read inside each iteration, so disk reading is part of the time
        // measured.
        RgbImage thumb = Thumbnail(path);
        benchmark::DoNotOptimize(thumb.pixels.data());
    }
}
BENCHMARK(BM_ThumbnailStep)->Unit(benchmark::kMillisecond);

// The 1/8 decode the thumbnail asks for, from memory: the DC-only decoder against libjpeg's.
void BM_EighthScale(benchmark::State &state, imglib::JpegDecoder decoder)
{
    const QString path = Fixture("photo-12mp-q90.jpg");
    RequireFixture(state, path);
    QFile file(path);
    // The file is read once before the loop, so only the decode from memory is timed. bytes stays
    // empty if the open fails.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    for (auto _ : state) {
        RgbImage image = imglib::DecodeJpegMemory(reinterpret_cast<const std::uint8_t *>(
                                                      bytes.constData()),
            std::size_t(bytes.size()), 128, 128, nullptr, nullptr, decoder);
        if (image.isNull())
            state.SkipWithError("the decode failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
// The same function is registered twice, once with each decoder. The capture names dc_only and
// libjpeg are appended to the benchmark name.
BENCHMARK_CAPTURE(BM_EighthScale, dc_only, imglib::JpegDecoder::DcOnly)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EighthScale, libjpeg, imglib::JpegDecoder::Libjpeg)
    ->Unit(benchmark::kMillisecond);

void BM_FullLoad(benchmark::State &state, const char *name)
{
    const QString path = Fixture(name);
    RequireFixture(state, path);
    for (auto _ : state) {
        RgbImage image = FullLoad(path);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
// The same 3-megapixel picture in four formats. Only the jpeg fixture takes FullLoad's bitmap
// path.
BENCHMARK_CAPTURE(BM_FullLoad, jpeg, "photo-3mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullLoad, png, "photo-3mp.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullLoad, tiff, "photo-3mp.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullLoad, gif, "photo-3mp.gif")->Unit(benchmark::kMillisecond);

// The 12-megapixel fixture as a camera writes it: EXIF with the usual tags, GPS, an orientation
// and a thumbnail (an APP1 segment of some kilobytes).
QString CameraFixture()
{
    const QString plain = Fixture("photo-12mp-q90.jpg");
    const QString camera = Fixture("photo-12mp-camera.jpg");
    // The camera file is built only once. If it already exists it is returned as it is. If the
    // plain fixture is missing or the copy fails, the path is returned without writing anything,
    // and RequireFixture then skips the benchmark.
    if (QFile::exists(camera) || !QFile::exists(plain) || !QFile::copy(plain, camera))
        return camera;
    const RgbImage small = ImgLoadScaled(plain, 160, 120, nullptr, nullptr);
    const QString thumb = Fixture("thumb.jpg");
    ImgSaveJpeg(thumb, small.data(), small.width, small.height, 75, 1, 0);
    // Exiv2 edits the copy in place. readMetadata runs first so that tags already in the file are
    // kept and only the ones below are added or replaced.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(camera).toStdString());
    image->readMetadata();
    Exiv2::ExifData &exif = image->exifData();
    exif["Exif.Image.Make"] = "Tovicam";
    exif["Exif.Image.Model"] = "T-1000";
    // Under the EXIF standard, orientation 6 means the stored picture must be turned 90° clockwise
    // for display.
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 10:11:12";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(100);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    // The file saved above is embedded as the EXIF JPEG thumbnail, and writeMetadata rewrites the
    // camera file. thumb.jpg remains in the fixture folder.
    Exiv2::ExifThumb(exif).setJpegThumbnail(QFile::encodeName(thumb).toStdString());
    image->writeMetadata();
    return camera;
}

// The thumbnail step on a camera's file (orientation read, picture turned).
void BM_ThumbnailStepCamera(benchmark::State &state)
{
    // Both camera benchmarks call this. After the first call the file exists and is returned
    // unchanged.
    const QString path = CameraFixture();
    RequireFixture(state, path);
    for (auto _ : state) {
        RgbImage thumb = Thumbnail(path);
        benchmark::DoNotOptimize(thumb.pixels.data());
    }
}
BENCHMARK(BM_ThumbnailStepCamera)->Unit(benchmark::kMillisecond);

// Reading the orientation from the APP1 segment the decoder keeps: the cost the tag adds.
void BM_ExifOrientation(benchmark::State &state)
{
    const QString path = CameraFixture();
    RequireFixture(state, path);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Only the first 64 KiB are searched for the "Exif\0\0" header. The match must have at least 4
    // bytes before it, room for the FF E1 marker and the two length bytes.
    const QByteArray head = file.read(1 << 16);
    const qsizetype at = head.indexOf(QByteArray("Exif\0\0", 6));
    if (at < 4) {
        state.SkipWithError("no EXIF in the fixture");
        return;
    }
    // The big-endian segment length counts its own 2 bytes and the 6-byte "Exif\0\0" header, so
    // subtracting 8 leaves the TIFF block. For example, length bytes 0x1F 0x40 give 8000 − 8 =
    // 7992.
    const int length = (std::uint8_t(head[at - 2]) << 8 | std::uint8_t(head[at - 1])) - 8;
    const auto *tiff = reinterpret_cast<const std::uint8_t *>(head.constData() + at + 6);
    // The block size appears next to the timing in the results.
    state.counters["app1_bytes"] = length;
    for (auto _ : state)
        benchmark::DoNotOptimize(imglib::ExifOrientation(tiff, std::size_t(length)));
}
BENCHMARK(BM_ExifOrientation)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The process modes are checked before benchmark::Initialize, so their arguments never reach
    // Google Benchmark.
    if (argc == 4
        && (std::strcmp(argv[1], "--thumbnail") == 0 || std::strcmp(argv[1], "--load") == 0)) {
        const QString in = QString::fromLocal8Bit(argv[2]);
        const RgbImage image
            = std::strcmp(argv[1], "--thumbnail") == 0 ? Thumbnail(in) : FullLoad(in);
        if (image.isNull() || !WritePpm(argv[3], image)) {
            std::fprintf(stderr, "failed: error %d\n", ImgLastError());
            return 1;
        }
        return 0;
    }
    // A quarter turn (1). Any result other than LosslessRotation::Failed exits with 0.
    if (argc == 4 && std::strcmp(argv[1], "--rotate") == 0)
        return SaveRotatedJpegLossless(QString::fromLocal8Bit(argv[2]),
                   QString::fromLocal8Bit(argv[3]), 1)
                != LosslessRotation::Failed
            ? 0
            : 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-hostile") == 0) {
        // The target folder must already exist. The first failed open or short write exits with 1
        // and leaves the files written before it in place. Each line printed gives the file's name
        // and whether it is expected to load.
        for (const hostile::File &file : hostile::Files()) {
            QFile out(QString::fromLocal8Bit(argv[2]) + QLatin1Char('/')
                + QLatin1String(file.name));
            if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size())
                return 1;
            std::printf("%s %s\n", file.name, file.loads ? "loads" : "refused");
        }
        return 0;
    }
    // Any other argument list is taken as Google Benchmark options.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
