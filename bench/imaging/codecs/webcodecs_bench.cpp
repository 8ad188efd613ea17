// Full decodes of WebP and JPEG XL, and the colour conversion of a picture against its JPEG
// decode, on the fixtures compare_webcodecs.sh makes. Two ways to run:
//   imglib_webcodecs_bench [benchmark options]     in-process timings (IMGLIB_BENCH_DIR)
//   imglib_webcodecs_bench --load in out.ppm       one full decode as a process, like the peers
//   imglib_webcodecs_bench --write-p3 out.icc      the Display P3 profile of the fixture
#include "imaging/codecs/colour.h"
#include "imaging/codecs/imglib.h"

#include <QColorSpace>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <webp/decode.h>

namespace {

RgbImage FullDecode(const QString &path)
{
    int w = 0, h = 0;
    switch (ImgFileType(path)) {
    case IMG_TYPE_WEBP:
        return ImgLoadWebpRgb(path, &w, &h);
    case IMG_TYPE_JXL:
        return ImgLoadJxlRgb(path, &w, &h);
    default:
        return ImgBitmapToRgb(ImgLoadJpegBitmap(path), &w, &h);
    }
}

bool WritePpm(const char *path, const RgbImage &image)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    const bool ok = std::fwrite(image.data(), 1, image.pixels.size(), file) == image.pixels.size();
    return std::fclose(file) == 0 && ok;
}

QString Fixture(const char *name)
{
    const QByteArray dir = qgetenv("IMGLIB_BENCH_DIR");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray(".") : dir) + QLatin1Char('/')
        + QLatin1String(name);
}

void Decode(benchmark::State &state, const char *name)
{
    const QString path = Fixture(name);
    if (!QFile::exists(path)) {
        state.SkipWithError("fixture missing: run compare_webcodecs.sh or set IMGLIB_BENCH_DIR");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FullDecode(path));
}

void BM_DecodeWebp12MP(benchmark::State &state)
{
    Decode(state, "photo-12mp.webp");
}
// The viewer's load of a WebP: the file read and decoded into the bitmap it draws.
void BM_LoadWebp12MPBitmap(benchmark::State &state)
{
    const QString path = Fixture("photo-12mp.webp");
    int w = 0, h = 0;
    for (auto _ : state) {
        const QImage bitmap = ImgLoadWebpBitmap(path, &w, &h);
        if (bitmap.isNull())
            state.SkipWithError("fixture missing: run compare_webcodecs.sh or set IMGLIB_BENCH_DIR");
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}

// The peer in the same process: dwebp's own steps (the file read, WebPDecode into an RGB buffer
// libwebp allocates), with its -mt option as the argument.
void BM_Libwebp12MP(benchmark::State &state)
{
    QFile file(Fixture("photo-12mp.webp"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("fixture missing: run compare_webcodecs.sh or set IMGLIB_BENCH_DIR");
        return;
    }
    file.close();
    for (auto _ : state) {
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        file.close();
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        config.output.colorspace = MODE_RGB;
        config.options.use_threads = int(state.range(0));
        const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        if (WebPDecode(data, std::size_t(bytes.size()), &config) != VP8_STATUS_OK)
            state.SkipWithError("libwebp refused the fixture");
        benchmark::DoNotOptimize(config.output.u.RGBA.rgba);
        WebPFreeDecBuffer(&config.output);
    }
}

void BM_DecodeJxl12MP(benchmark::State &state)
{
    Decode(state, "photo-12mp.jxl");
}
void BM_DecodeJpeg24MP(benchmark::State &state)
{
    Decode(state, "photo-24mp-p3.jpg");
}

// The conversion the viewer runs on a picture with a profile: the shown copy of the whole
// bitmap made from the stored one. Two pictures in turn, so that the kept last conversion
// never answers. The argument is the vector level: 2 AVX-512, 1 AVX2, 0 the portable path.
void BM_ConvertForDisplay24MP(benchmark::State &state)
{
    ImgLimitColourVectors(int(state.range(0)));
    if (ImgColourVectorLevel() != state.range(0)) {
        state.SkipWithError("this processor lacks these vector instructions");
        return;
    }
    const QString path = Fixture("photo-24mp-p3.jpg");
    QImage bitmaps[2] = {ImgLoadJpegBitmap(path), {}};
    const QByteArray profile = ImgFileIccProfile(path);
    if (bitmaps[0].isNull() || profile.isEmpty()) {
        state.SkipWithError("fixture missing: run compare_webcodecs.sh or set IMGLIB_BENCH_DIR");
        return;
    }
    bitmaps[1] = bitmaps[0].copy();
    for (QImage &bitmap : bitmaps)
        ImgTagProfile(bitmap, profile);
    int turn = 0;
    for (auto _ : state) {
        const QImage shown = ImgForDisplay(bitmaps[turn ^= 1]);
        if (shown.cacheKey() == bitmaps[turn].cacheKey())
            state.SkipWithError("no conversion");
        benchmark::DoNotOptimize(shown.constBits());
    }
    ImgLimitColourVectors(2);
}

BENCHMARK(BM_DecodeWebp12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWebp12MPBitmap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Libwebp12MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DecodeJxl12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConvertForDisplay24MP)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0) {
        const RgbImage image = FullDecode(QString::fromLocal8Bit(argv[2]));
        return !image.isNull() && WritePpm(argv[3], image) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-p3") == 0) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        return out.open(QIODevice::WriteOnly) && out.write(profile) == profile.size() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
