// The thumbnail step (scaled load, shrink to fit 70 × 70) and full loads, on the fixtures that
// compare_thumbnail.sh makes. Two ways to run:
//   imglib_libcodecs_bench [benchmark options]        in-process timings (IMGLIB_BENCH_DIR)
//   imglib_libcodecs_bench --thumbnail in.jpg out.ppm one step as a process, like the peers
//   imglib_libcodecs_bench --load in out.ppm          one full load as a process
//   imglib_libcodecs_bench --write-hostile folder      the damaged-input files (hostile_files.sh)
#include "hostile_files.h"
#include "viewer/imglib/imglib.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The builder's step: the picture fitted into 70 × 70, never enlarged.
RgbImage Thumbnail(const QString &path)
{
    int fullWidth = 0, fullHeight = 0;
    // Asks for a load scaled toward 70 × 70 and gets the picture's full size back through the two
    // pointers; the loaded image's own width and height can differ from both.
    const RgbImage loaded = ImgLoadScaled(path, 70, 70, &fullWidth, &fullHeight);
    if (loaded.isNull())
        return {};
    // Pictures that already fit keep their size, so nothing is enlarged. For 4000 × 3000, r =
    // max(57.14, 42.86) = 57.14, which gives 70 × 52 (52.5 truncated).
    int w = fullWidth, h = fullHeight;
    if (w > 70 || h > 70) {
        const double r = std::max(double(fullWidth) / 70, double(fullHeight) / 70);
        // The max with 1 keeps a very thin picture visible: 7000 × 10 gives r = 100, and a height
        // of 0.1 becomes 1.
        w = std::max(1, int(fullWidth / r));
        h = std::max(1, int(fullHeight / r));
    }
    RgbImage thumb(w, h);
    // Shrinks from the loaded image's dimensions, not from the full size, into the buffer sized
    // above. A failed shrink gives a null image, just as a failed load does.
    if (!ImgShrink(loaded.data(), loaded.width, loaded.height, thumb.data(), w, h))
        return {};
    return thumb;
}

RgbImage FullLoad(const QString &path)
{
    int w = 0, h = 0;
    // Only a lowercase ".jpg" suffix takes the bitmap route, since endsWith is case-sensitive by
    // default. ".JPG", ".jpeg" and the other fixtures go through ImgLoadScaled.
    if (path.endsWith(QLatin1String(".jpg"))) {
        const QImage bitmap = ImgLoadJpegBitmap(path);
        return bitmap.isNull() ? RgbImage() : ImgBitmapToRgb(bitmap, &w, &h);
    }
    return ImgLoadScaled(path, 0, 0, &w, &h);
}

bool WritePpm(const char *path, const RgbImage &image)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    // Binary PPM header with a maximum sample value of 255. The pixel buffer follows as is.
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    const bool ok = std::fwrite(image.data(), 1, image.pixels.size(), file) == image.pixels.size();
    // The file is closed even after a short write. Either a short write or a failed close returns
    // false.
    return std::fclose(file) == 0 && ok;
}

QString Fixture(const char *name)
{
    // An unset or empty variable means the current directory, so "photo-3mp.png" becomes
    // "./photo-3mp.png".
    const QByteArray dir = qgetenv("IMGLIB_BENCH_DIR");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray(".") : dir) + QLatin1Char('/')
        + QLatin1String(name);
}

void RequireFixture(benchmark::State &state, const QString &path)
{
    // Skipping before the timing loop means the benchmark runs no iterations and reports the error
    // instead.
    if (!QFile::exists(path))
        state.SkipWithError("fixture missing: run compare_thumbnail.sh or set IMGLIB_BENCH_DIR");
}

void BM_ThumbnailStep(benchmark::State &state)
{
    const QString path = Fixture("photo-12mp-q90.jpg");
    RequireFixture(state, path);
    for (auto _ : state) {
        RgbImage thumb = Thumbnail(path);
        // Keeps the result in use so the thumbnail work is not optimised away.
        benchmark::DoNotOptimize(thumb.pixels.data());
    }
}
BENCHMARK(BM_ThumbnailStep)->Unit(benchmark::kMillisecond);

void BM_FullLoad(benchmark::State &state, const char *name)
{
    const QString path = Fixture(name);
    RequireFixture(state, path);
    for (auto _ : state) {
        RgbImage image = FullLoad(path);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK_CAPTURE(BM_FullLoad, jpeg, "photo-3mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullLoad, png, "photo-3mp.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullLoad, tiff, "photo-3mp.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullLoad, gif, "photo-3mp.gif")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The process modes need exactly four arguments. Anything else falls through to the benchmark
    // flags.
    if (argc == 4
        && (std::strcmp(argv[1], "--thumbnail") == 0 || std::strcmp(argv[1], "--load") == 0)) {
        const QString in = QString::fromLocal8Bit(argv[2]);
        const RgbImage image
            = std::strcmp(argv[1], "--thumbnail") == 0 ? Thumbnail(in) : FullLoad(in);
        // Exits with 1 and prints the library's last error code, whether the load failed or the
        // write did.
        if (image.isNull() || !WritePpm(argv[3], image)) {
            std::fprintf(stderr, "failed: error %d\n", ImgLastError());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-hostile") == 0) {
        // The first file that cannot be written fully stops the loop with 1. Files already written
        // stay in the folder.
        for (const hostile::File &file : hostile::Files()) {
            QFile out(QString::fromLocal8Bit(argv[2]) + QLatin1Char('/')
                + QLatin1String(file.name));
            if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size())
                return 1;
            std::printf("%s %s\n", file.name, file.loads ? "loads" : "refused");
        }
        return 0;
    }
    // Removes the benchmark options from argc and argv before the registered benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
