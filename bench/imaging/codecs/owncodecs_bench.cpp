// Full loads of BMP, PCX, TGA and PPM by our readers against ImageMagick's convert decoding the
// same files (to its null sink). ImageMagick runs as a process, so its start-up is measured too,
// once on its own ("startup"), for the script to take off.

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/pnm.h"
#include "owncodec_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Every fixture is written at this size. The sizes the loaders report back are not checked against
// it.
constexpr int kWidth = 4000, kHeight = 3000; // 12 megapixels

// A photograph-like picture: smooth gradients with fine noise, so RLE gains little.
RgbImage picture()
{
    RgbImage image(kWidth, kHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // n lies in 0–7. The uint8_t cast wraps, so at the bright edges 254 + 7 = 261 is
            // stored as 5, which gives a few dark pixels.
            noise = noise * 1103515245 + 12345;
            const int n = int((noise >> 16) & 7);
            std::uint8_t *p = image.data() + (std::size_t(y) * kWidth + x) * 3;
            p[0] = std::uint8_t((x * 255) / kWidth + n);
            p[1] = std::uint8_t((y * 255) / kHeight + n);
            p[2] = std::uint8_t(((x + y) * 255) / (kWidth + kHeight) + n);
        }
    }
    return image;
}

struct Files
{
    // Owns the temporary folder with every fixture in it. The folder goes when the static Files is
    // destroyed at exit.
    QTemporaryDir dir;
    // The keys become part of the benchmark names. tiny stays empty unless ImageMagick is found.
    std::map<std::string, QString> paths;
    QString tiny;
};

Files &files()
{
    // A static local is initialised on the first call, which comes from main's registration loop.
    // So all files are written before any benchmark runs, and they last until exit.
    static Files f = [] {
        Files made;
        const RgbImage image = picture();
        const auto path = [&](const char *name) { return made.dir.filePath(QLatin1String(name)); };
        ImgSaveBmp24(path("rgb24.bmp"), image.data(), kWidth, kHeight);
        ImgSavePcx(path("rgb24.pcx"), image.data(), kWidth, kHeight);
        ImgSaveTga(path("rgb24.tga"), image.data(), kWidth, kHeight);
        WritePpm(path("rgb24.ppm"), image.data(), kWidth, kHeight);
        made.paths = {{"bmp24", path("rgb24.bmp")}, {"pcx24", path("rgb24.pcx")},
            {"tga24", path("rgb24.tga")}, {"ppm", path("rgb24.ppm")}};
        // Without ImageMagick only the four 24-bit fixtures exist, and each ImageMagick benchmark
        // skips itself.
        if (!ImageMagick().isEmpty()) {
            // The palette and RLE flavours come from ImageMagick.
            RunImageMagick({path("rgb24.ppm"), QStringLiteral("+dither"), QStringLiteral("-colors"),
                QStringLiteral("256"), QStringLiteral("-compress"), QStringLiteral("RLE"),
                QStringLiteral("BMP3:") + path("rle8.bmp")});
            RunImageMagick({path("rgb24.ppm"), QStringLiteral("-compress"), QStringLiteral("RLE"),
                QStringLiteral("TGA:") + path("rle.tga")});
            made.paths["bmp_rle8"] = path("rle8.bmp");
            made.paths["tga_rle"] = path("rle.tga");
            // Decoding a 1 × 1 PPM costs almost nothing, so this run's time is mostly
            // ImageMagick's start-up.
            made.tiny = path("tiny.ppm");
            const std::uint8_t one[3] = {1, 2, 3};
            WritePpm(made.tiny, one, 1, 1);
        }
        return made;
    }();
    return f;
}

void loadOurs(benchmark::State &state, const std::string &name)
{
    const QString path = files().paths.at(name);
    // The name prefix picks the reader. bmp24 and bmp_rle8 go to the BMP loader, tga24 and tga_rle
    // to the TGA loader, pcx24 to the PCX loader, and every other name to ReadPnm.
    const bool bmp = name.rfind("bmp", 0) == 0;
    for (auto _ : state) {
        int w = 0, h = 0;
        bool ok;
        if (bmp) {
            ok = !ImgLoadBmpBitmap(path).isNull();
        } else if (name.rfind("pcx", 0) == 0) {
            ok = !ImgLoadPcxRgb(path, &w, &h).isNull();
        } else if (name.rfind("tga", 0) == 0) {
            ok = !ImgLoadTgaRgb(path, &w, &h).isNull();
        } else {
            ok = !ReadPnm(path, &w, &h).isNull();
        }
        if (!ok)
            state.SkipWithError("load failed");
    }
}

void loadImageMagick(benchmark::State &state, const QString &path)
{
    if (ImageMagick().isEmpty()) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = RunImageMagick({path, QStringLiteral("null:")});
        // The wall-clock time of the whole convert process, start-up included, is reported by hand
        // because the benchmark is registered with UseManualTime.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ok)
            state.SkipWithError("convert failed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // std::map visits the names in sorted order. Each fixture gets two benchmarks, ours and
    // ImageMagick's, and each is fixed at 2 iterations.
    for (const auto &[name, path] : files().paths) {
        benchmark::RegisterBenchmark(("load/" + name + "/ours").c_str(), loadOurs, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(
            ("load/" + name + "/imagemagick").c_str(), loadImageMagick, path)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
    }
    // The startup run is registered only when the tiny file was made.
    if (!files().tiny.isEmpty()) {
        benchmark::RegisterBenchmark("load/startup/imagemagick", loadImageMagick, files().tiny)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
