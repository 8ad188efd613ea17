// Pixel operations and the quantiser on a 24-megapixel picture (6000 × 4000), each timed alone.
//
//   imglib_operations_bench --write-input=in.ppm   writes the generated picture and exits
//   imglib_operations_bench --input=in.ppm [Google Benchmark flags]   times on that picture
//
// bench/imaging/codecs/compare_operations.sh runs these next to ImageMagick on the same file.
#include "imaging/codecs/imglib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// main fills this before any benchmark runs. Rotate, BrightnessContrast and GreyScale work in
// place, so they copy it; the others only read it.
RgbImage g_input;

// Smooth colour fields, hard-edged shapes and grain, like a photograph.
RgbImage MakePhotoLike(int w, int h)
{
    RgbImage image(w, h);
    // The seed is fixed, so every run, and the file --write-input writes, gets the same pixels.
    std::uint32_t seed = 12345;
    // The column terms depend only on x, so they are computed once per column. Red gets a slow
    // wave with a period of about 1445 px, green a fine ripple of about 44 px.
    std::vector<double> columnR(static_cast<size_t>(w)), columnG(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        columnR[x] = 70 * std::sin(x / 230.0);
        columnG[x] = 25 * std::sin(x / 7.0);
    }
    for (int y = 0; y < h; ++y) {
        const double rowR = 30 * std::cos(y / 9.0);
        const double rowG = 60 * std::cos(y / 170.0);
        std::uint8_t *p = image.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x, p += 3) {
            double r = 120 + columnR[x] + rowR;
            double g = 110 + rowG + columnG[x];
            // Blue ramps from 100 up to nearly 180 and starts again every 600 px of x + y.
            double b = 100 + 80 * ((x + y) % 600) / 600.0;
            const double dx = x - w * 0.6, dy = y - h * 0.4;
            // A disc of radius w/5 (1200 px at 6000 wide), centred at (0.6w, 0.4h) = (3600, 1600).
            // Inside it, near-flat colours replace the wave fields.
            if (dx * dx + dy * dy < (w / 5.0) * (w / 5.0)) {
                r = 230 - dy * 0.03;
                g = 190 + dx * 0.02;
                b = 60;
            }
            // The cells are 97 × 61 pixels. Each cell whose column index plus row index is a
            // multiple of 11 has its red and blue inverted.
            if (((x / 97) + (y / 61)) % 11 == 0) { // a scattering of sharp-edged tiles
                r = 255 - r;
                b = 255 - b;
            }
            // The 32-bit linear congruential step wraps modulo 2³². Bits 16 and up, taken mod 13
            // and minus 6, give grain from −6 to 6. The same grain is added to all three channels
            // of the pixel.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>((seed >> 16) % 13) - 6;
            // The clamp is needed because the fields can leave 0–255. At the disc's top edge, dy =
            // −1200 gives r = 230 + 36 = 266, which is stored as 255.
            p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(r) + grain, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(g) + grain, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(b) + grain, 0, 255));
        }
    }
    return image;
}

bool WritePpm(const std::string &path, const RgbImage &image)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    const bool ok = std::fwrite(image.data(), 1, image.pixels.size(), f) == image.pixels.size();
    return std::fclose(f) == 0 && ok;
}

bool ReadPpm(const std::string &path, RgbImage &image)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    int w = 0, h = 0, max = 0;
    // The spaces in the format let fscanf skip any whitespace in the header, but "#" comment lines
    // are not accepted. fgetc consumes the single whitespace byte after 255 that comes before the
    // raster. The kImgMaxSide check rejects an oversized header before anything is allocated.
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && w > 0 && h > 0
        && w <= kImgMaxSide && h <= kImgMaxSide && std::fgetc(f) != EOF;
    if (ok) {
        image = RgbImage(w, h);
        // A file shorter than its header claims returns false, and main then exits.
        ok = std::fread(image.data(), 1, image.pixels.size(), f) == image.pixels.size();
    }
    std::fclose(f);
    return ok;
}

void Rotate(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    RgbImage image = g_input;
    for (auto _ : state) {
        // The same buffer is turned again on every iteration. Modes 0 and 2 are the quarter turns,
        // so width and height are swapped to pass the buffer's current shape next time. Mode 1,
        // the half turn, keeps the shape.
        if (!ImgRotate(image.data(), image.width, image.height, mode))
            state.SkipWithError("rotate failed");
        if (mode != 1)
            std::swap(image.width, image.height);
    }
}

void Crop(benchmark::State &state)
{
    const int w = g_input.width, h = g_input.height;
    RgbImage out(w / 2, h / 2);
    for (auto _ : state) {
        // This is the central half. For 6000 × 4000 it runs from (1500, 1000) to (4500, 3000),
        // which gives the 3000 × 2000 that out holds. It reads g_input directly because it does
        // not work in place.
        if (!ImgCrop(g_input.data(), out.data(), w, h, w / 4, h / 4, w / 4 + w / 2, h / 4 + h / 2))
            state.SkipWithError("crop failed");
    }
}

// Target size in per mille of the input's.
void Resample(benchmark::State &state)
{
    // The per-mille argument scales both sides. 500 gives 3000 × 2000 and 1250 gives 7500 × 5000.
    const int dw = static_cast<int>(g_input.width * state.range(0) / 1000);
    const int dh = static_cast<int>(g_input.height * state.range(0) / 1000);
    RgbImage out(dw, dh);
    for (auto _ : state) {
        if (!ImgResample(g_input.data(), g_input.width, g_input.height, out.data(), dw, dh))
            state.SkipWithError("resample failed");
    }
}

void Shrink(benchmark::State &state)
{
    // Unlike Resample, the two arguments here are the output size in pixels.
    const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
    RgbImage out(dw, dh);
    for (auto _ : state) {
        if (!ImgShrink(g_input.data(), g_input.width, g_input.height, out.data(), dw, dh))
            state.SkipWithError("shrink failed");
    }
}

void Sharpen(benchmark::State &state)
{
    RgbImage out(g_input.width, g_input.height);
    for (auto _ : state) {
        if (!ImgSharpen(g_input.data(), out.data(), g_input.width, g_input.height, 5))
            state.SkipWithError("sharpen failed");
    }
}

void Blur(benchmark::State &state)
{
    RgbImage out(g_input.width, g_input.height);
    for (auto _ : state) {
        if (!ImgBlur(g_input.data(), out.data(), g_input.width, g_input.height, 60))
            state.SkipWithError("blur failed");
    }
}

// Arguments in hundredths: brightness, contrast.
void BrightnessContrast(benchmark::State &state)
{
    RgbImage image = g_input;
    // {5, 0} gives brightness 0.05 and contrast 0. The picture is changed in place, so the effect
    // builds up from one iteration to the next.
    const double brightness = state.range(0) / 100.0, contrast = state.range(1) / 100.0;
    for (auto _ : state) {
        if (!ImgBrightnessContrast(image.data(), image.width, image.height, brightness, contrast))
            state.SkipWithError("brightness/contrast failed");
    }
}

void GreyScale(benchmark::State &state)
{
    RgbImage image = g_input;
    for (auto _ : state) {
        state.PauseTiming(); // greying a grey picture again would be a different workload
        // The untimed copy gives every timed call the original colours again.
        image.pixels = g_input.pixels;
        state.ResumeTiming();
        if (!ImgGreyScale(image.data(), image.width, image.height))
            state.SkipWithError("grey failed");
    }
}

void Quantize(benchmark::State &state)
{
    std::vector<std::uint8_t> out(g_input.pixels.size());
    // Room for the 256 colours asked for below.
    std::uint32_t palette[256];
    for (auto _ : state) {
        if (!ImgQuantize256(
                g_input.data(), out.data(), g_input.width, g_input.height, 256, palette))
            state.SkipWithError("quantize failed");
    }
}

void Register()
{
    auto setup = [](benchmark::internal::Benchmark *b) {
        // Every benchmark reports milliseconds of wall-clock time and runs for at least one
        // second.
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    };
    // The argument is Rotate's mode: 0 turns a quarter clockwise, 1 a half turn, 2 a quarter
    // anticlockwise.
    setup(benchmark::RegisterBenchmark("rotate_90cw", Rotate)->Arg(0));
    setup(benchmark::RegisterBenchmark("rotate_180", Rotate)->Arg(1));
    setup(benchmark::RegisterBenchmark("rotate_90acw", Rotate)->Arg(2));
    setup(benchmark::RegisterBenchmark("crop_half", Crop));
    setup(benchmark::RegisterBenchmark("resample_reduce_50", Resample)->Arg(500));
    setup(benchmark::RegisterBenchmark("resample_enlarge_125", Resample)->Arg(1250));
    setup(benchmark::RegisterBenchmark("shrink_1920x1280", Shrink)->Args({1920, 1280}));
    setup(benchmark::RegisterBenchmark("sharpen_5", Sharpen));
    setup(benchmark::RegisterBenchmark("blur_60", Blur));
    setup(benchmark::RegisterBenchmark("brighter_5", BrightnessContrast)->Args({5, 0}));
    setup(benchmark::RegisterBenchmark("contrast_6", BrightnessContrast)->Args({0, 6}));
    setup(benchmark::RegisterBenchmark("grey_scale", GreyScale));
    setup(benchmark::RegisterBenchmark("quantize_256", Quantize));
}

} // namespace

int main(int argc, char **argv)
{
    std::string input;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-input=", 14) == 0) {
            // This exits at once, wherever it appears, and writes the generated picture, not one
            // read with --input.
            return WritePpm(argv[i] + 14, MakePhotoLike(6000, 4000)) ? 0 : 1;
        }
        // --input is kept out of rest so that Google Benchmark never sees it. argv[0] stays in
        // rest.
        if (std::strncmp(argv[i], "--input=", 8) == 0)
            input = argv[i] + 8;
        else
            rest.push_back(argv[i]);
    }
    if (input.empty()) {
        g_input = MakePhotoLike(6000, 4000);
    } else if (!ReadPpm(input, g_input)) {
        std::fprintf(stderr, "cannot read %s (a raw P6 file)\n", input.c_str());
        return 1;
    }
    int count = static_cast<int>(rest.size());
    // count is a local copy of the size, so Initialize can shrink it and rest as it consumes its
    // own flags.
    benchmark::Initialize(&count, rest.data());
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
