// The codecs over the standard libraries: round trips through our writers, files written by
// ImageMagick in every flavour compared with ImageMagick's own decoding, hostile files, content
// sniffing, the scaled load and the bitmap conversions.

#include "hostile_files.h"
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

// A photograph-like picture: smooth shading, edges and a little grain.
RgbImage MakePhoto(int width, int height, unsigned seed = 1)
{
    // Pixels are packed R, G, B with rows top to bottom, so pixel (x, y) starts at byte (y * width
    // + x) * 3. The same size and seed always give the same picture, so two calls with equal
    // arguments can stand for each other as expected values.
    RgbImage image(width, height);
    unsigned state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A linear congruential step in unsigned 32-bit arithmetic, which wraps by the
            // language's rules. Its top byte modulo 9, minus 4, gives grain from -4 to 4.
            state = state * 1664525u + 1013904223u;
            const int grain = int((state >> 24) % 9) - 4;
            const double u = double(x) / width, v = double(y) / height;
            // A disc of radius 0.2 (0.2² = 0.04) centred at u 0.6, v 0.4 gives a flat shape with a
            // sharp edge. Inside it blue is a grain-free 220, so edge handling shows in the
            // comparisons.
            const bool disc = (u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.04;
            // The sine and cosine stay within ±1, so red runs about 20 to 220 before grain. The
            // clamps below keep every channel a valid byte whatever the grain adds.
            int r = int(120 + 100 * std::sin(u * 5.0) * std::cos(v * 3.0)) + grain;
            int g = int(90 + 80 * v + 40 * std::sin((u + v) * 9.0)) + grain;
            int b = disc ? 220 : int(60 + 120 * u) + grain;
            std::uint8_t *p = image.data() + (std::size_t(y) * width + x) * 3;
            p[0] = std::uint8_t(std::clamp(r, 0, 255));
            p[1] = std::uint8_t(std::clamp(g, 0, 255));
            p[2] = std::uint8_t(std::clamp(b, 0, 255));
        }
    }
    return image;
}

// Every destination pixel averages the source pixels it covers.
RgbImage BoxShrink(const RgbImage &src, int dw, int dh)
{
    // Destination row y covers source rows [y·H/dh, (y+1)·H/dh). The end is pushed past the start
    // so every output pixel reads at least one source pixel. For example, H 10 and dh 4 give rows
    // 0–1, 2–4, 5–6 and 7–9.
    RgbImage out(dw, dh);
    for (int y = 0; y < dh; ++y) {
        // The 64-bit product keeps y·height from overflowing int on large pictures.
        const int y0 = int(std::int64_t(y) * src.height / dh);
        const int y1 = std::max(y0 + 1, int(std::int64_t(y + 1) * src.height / dh));
        for (int x = 0; x < dw; ++x) {
            const int x0 = int(std::int64_t(x) * src.width / dw);
            const int x1 = std::max(x0 + 1, int(std::int64_t(x + 1) * src.width / dw));
            unsigned sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += src.pixels[(std::size_t(sy) * src.width + sx) * 3 + c];
            // n counts the source pixels in the box. Adding n/2 before dividing rounds to nearest,
            // so a sum of 5 over 2 pixels gives 3, not 2.
            const unsigned n = unsigned((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                out.pixels[(std::size_t(y) * dw + x) * 3 + c] = std::uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

// The absolute per-channel differences between two images, summarised four ways. p99 lets a few
// outlying values pass where max would not.
struct Difference
{
    int max = 0;
    int p99 = 0; // 99 % of the channel values differ by at most this
    double mean = 0;
    // Peak signal-to-noise ratio in decibels. Identical inputs get 99 instead of infinity.
    double psnr = 0;
};

// count is the number of channel values (bytes) compared, not the number of pixels.
Difference Compare(const std::uint8_t *a, const std::uint8_t *b, std::size_t count)
{
    Difference d;
    double squares = 0, sum = 0;
    std::vector<std::size_t> histogram(256);
    for (std::size_t i = 0; i < count; ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        // e lies in 0..255, so it always indexes inside the histogram.
        ++histogram[std::size_t(e)];
        d.max = std::max(d.max, e);
        sum += e;
        squares += double(e) * e;
    }
    d.mean = count ? sum / count : 0;
    // Walks the histogram up from 0 until at least 99 % of the values are covered, in integer
    // arithmetic. For example, 1000 values with 985 zeros and 10 ones: after 0 seen is 985 < 990,
    // after 1 it is 995, so p99 is 1. With count 0 the first test already holds and p99 stays 0.
    for (std::size_t seen = 0; d.p99 < 255; ++d.p99) {
        seen += histogram[std::size_t(d.p99)];
        if (seen * 100 >= count * 99)
            break;
    }
    const double mse = count ? squares / count : 0;
    // 10·log10(255²/MSE). An MSE of 65.025 gives 255²/65.025 = 1000, which is 30 dB, the floor the
    // JPEG round trip demands.
    d.psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    return d;
}

// A size mismatch is recorded as a failure, but the comparison still runs over the shorter buffer,
// so it never reads past either image.
Difference Compare(const RgbImage &a, const RgbImage &b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    return Compare(a.data(), b.data(), std::min(a.pixels.size(), b.pixels.size()));
}

// True when a program named convert is on the search path. Tests that need it fail rather than
// skip without it.
bool HaveConvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

// Runs convert and returns what it wrote to standard output. *ok is true only if it ended within
// 30 s, exited normally and returned code 0. The output is returned either way, so callers must
// test ok first.
QByteArray RunConvert(const QStringList &arguments, bool *ok)
{
    QProcess process;
    // One thread: ImageMagick's thread start-up costs more than these small pictures.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set in a copy of the current environment, so only the child process sees it.
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // If the program cannot start, waitForFinished returns false and ok comes out false.
    process.start(QStringLiteral("convert"), arguments);
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// ImageMagick's decoding of the first frame, flattened on white, 8 bits per channel.
RgbImage DecodeWithConvert(const QString &path, int width, int height)
{
    bool ok = false;
    // "[0]" picks the first frame. Flattening on white composites any alpha the way the
    // transparency tests expect our readers to. "rgb:-" writes headerless 8-bit RGB to standard
    // output, so a good result is exactly width × height × 3 bytes.
    const QByteArray bytes
        = RunConvert({path + QStringLiteral("[0]"), QStringLiteral("-background"),
                         QStringLiteral("white"), QStringLiteral("-flatten"),
                         QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")},
            &ok);
    RgbImage image(width, height);
    // A failed run or an output of the wrong length, such as from a size that differs from the
    // file's, gives a null image, which callers assert against.
    if (!ok || std::size_t(bytes.size()) != image.pixels.size())
        return {};
    std::memcpy(image.data(), bytes.constData(), image.pixels.size());
    return image;
}

// The opaque reference picture every ImageMagick case re-encodes. It is written by our own PNG
// writer with gamma 0.45.
QString SaveSourcePng(const TempFolder &folder, const RgbImage &image)
{
    const QString path = folder.file(QStringLiteral("source.png"));
    EXPECT_EQ(ImgSavePng24(path, image.data(), image.width, image.height, 0.45), 1);
    return path;
}

// The same picture with an alpha channel: opaque, half-transparent and clear regions.
QString SaveSourceRgba(const TempFolder &folder, const RgbImage &image, bool binaryAlpha)
{
    // Alpha is set by column: the left third is opaque, the middle third is 128 and the right
    // third is clear. With width 67 that is x < 22, x < 44, then the rest. binaryAlpha rounds 128
    // up to 255, leaving only on and off.
    QImage rgba(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t *p = image.data() + (std::size_t(y) * image.width + x) * 3;
            int alpha = x < image.width / 3 ? 255 : (x < 2 * image.width / 3 ? 128 : 0);
            if (binaryAlpha)
                alpha = alpha >= 128 ? 255 : 0;
            // The top four rows are opaque in every variant, so each column holds some fully
            // covered pixels.
            if (y < 4)
                alpha = 255;
            // Format_ARGB32 is not premultiplied, so the colour channels keep the photo's values
            // even where alpha is 0.
            rgba.setPixel(x, y, qRgba(p[0], p[1], p[2], alpha));
        }
    }
    const QString path = folder.file(
        binaryAlpha ? QStringLiteral("source-binary.png") : QStringLiteral("source-alpha.png"));
    EXPECT_TRUE(rgba.save(path, "PNG"));
    return path;
}

// Chooses the reader from the extension alone, not from the content. An unknown extension gives a
// null image. JPEG goes through the bitmap loader and then ImgBitmapToRgb, so that conversion is
// tested with it.
RgbImage LoadByPath(const QString &path, int *width, int *height)
{
    if (path.endsWith(QLatin1String(".png")))
        return ImgLoadPngRgb(path, width, height);
    if (path.endsWith(QLatin1String(".tif")))
        return ImgLoadTiffRgb(path, width, height);
    if (path.endsWith(QLatin1String(".gif"))) {
        // The colour passed in must come back unchanged from every GIF read through here.
        int colour = 0x00FF0000;
        RgbImage image = ImgLoadGifRgb(path, width, height, &colour);
        EXPECT_EQ(colour, 0x00FF0000);
        return image;
    }
    if (path.endsWith(QLatin1String(".jpg"))) {
        const QImage bitmap = ImgLoadJpegBitmap(path);
        return bitmap.isNull() ? RgbImage() : ImgBitmapToRgb(bitmap, width, height);
    }
    return {};
}

// ---- Round trips through our writers. ----

TEST(LibCodecsRoundTrip, PngIsExactAndCarriesGamma)
{
    // PNG is lossless, so the decoded bytes must equal the written ones exactly. Finding the chunk
    // name "gAMA" in the file shows the gamma argument was stored.
    TempFolder folder;
    const RgbImage photo = MakePhoto(97, 61);
    const QString path = folder.file(QStringLiteral("a.png"));
    ASSERT_EQ(ImgSavePng24(path, photo.data(), photo.width, photo.height, 0.45), 1);
    EXPECT_TRUE(ReadAll(path).contains("gAMA"));
    int w = 0, h = 0;
    // The size query reads only the header and returns 1 on success, before any pixels are
    // decoded.
    ASSERT_EQ(ImgPngSize(path, &w, &h), 1);
    EXPECT_EQ(w, 97);
    EXPECT_EQ(h, 61);
    w = h = 0;
    const RgbImage back = ImgLoadPngRgb(path, &w, &h);
    EXPECT_EQ(w, 97);
    EXPECT_EQ(h, 61);
    EXPECT_EQ(back, photo);
}

TEST(LibCodecsRoundTrip, TiffIsExact)
{
    TempFolder folder;
    // Odd sides (203 × 77) exercise rows whose byte length is not a multiple of any word size.
    const RgbImage photo = MakePhoto(203, 77);
    const QString path = folder.file(QStringLiteral("a.tif"));
    ASSERT_EQ(ImgSaveTiff(path, photo.data(), photo.width, photo.height), 1);
    int w = 0, h = 0;
    ASSERT_EQ(ImgTiffSize(path, &w, &h), 1);
    EXPECT_EQ(w, 203);
    EXPECT_EQ(h, 77);
    const RgbImage back = ImgLoadTiffRgb(path, &w, &h);
    EXPECT_EQ(back, photo);
    // Compressed: the deflate writer does better than raw pixels on a smooth picture.
    EXPECT_LT(ReadAll(path).size(), qsizetype(photo.pixels.size()));
}

TEST(LibCodecsRoundTrip, JpegKeepsThePictureAtQuality75)
{
    TempFolder folder;
    // Each case overwrites the same a.jpg, so every check reads the file its own case just wrote.
    const RgbImage photo = MakePhoto(256, 192);
    struct Case
    {
        int optimize, progressive;
    };
    // Optimised baseline, plain baseline and optimised progressive. Progressive without
    // optimisation is not covered.
    for (Case c : {Case {1, 0}, Case {0, 0}, Case {1, 1}}) {
        SCOPED_TRACE(
            testing::Message() << "optimize " << c.optimize << " progressive " << c.progressive);
        const QString path = folder.file(QStringLiteral("a.jpg"));
        ASSERT_EQ(ImgSaveJpeg(
                      path, photo.data(), photo.width, photo.height, 75, c.optimize, c.progressive),
            1);
        const QByteArray bytes = ReadAll(path);
        // SOF2 marks a progressive file, SOF0 a baseline one.
        EXPECT_EQ(bytes.contains(QByteArray("\xFF\xC2", 2)), c.progressive == 1);
        int w = 0, h = 0;
        ASSERT_EQ(ImgJpegSize(path, &w, &h), 1);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 192);
        const QImage bitmap = ImgLoadJpegBitmap(path);
        ASSERT_FALSE(bitmap.isNull());
        // The JPEG loader hands back 32-bit RGB, and ImgBitmapToRgb packs it to three bytes per
        // pixel for the comparison.
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB32);
        const RgbImage back = ImgBitmapToRgb(bitmap, &w, &h);
        // Lossy, so only closeness is required: an average error of about 8 levels per channel
        // still reaches 30 dB.
        EXPECT_GE(Compare(back, photo).psnr, 30.0);
    }
    // Quality is honoured: a lower quality gives a smaller file.
    const QString low = folder.file(QStringLiteral("low.jpg"));
    const QString high = folder.file(QStringLiteral("high.jpg"));
    // Quality 30 and 95 with the same settings otherwise, so only the quality can account for the
    // size difference.
    ASSERT_EQ(ImgSaveJpeg(low, photo.data(), photo.width, photo.height, 30, 1, 0), 1);
    ASSERT_EQ(ImgSaveJpeg(high, photo.data(), photo.width, photo.height, 95, 1, 0), 1);
    EXPECT_LT(ReadAll(low).size(), ReadAll(high).size());
}

// A thread reads file after file into the buffer it keeps: each picture decodes as it does alone
// on a fresh thread, whatever the thread read before (a larger file, a cut one).
TEST(LibCodecsRoundTrip, JpegsReadOneAfterAnotherDecodeAsAlone)
{
    // The three files differ in size so that a buffer kept from one decode is larger or smaller
    // than the next file needs.
    TempFolder folder;
    const QString big = folder.file(QStringLiteral("big.jpg"));
    const QString small = folder.file(QStringLiteral("small.jpg"));
    const QString cut = folder.file(QStringLiteral("cut.jpg"));
    const RgbImage large = MakePhoto(640, 480);
    const RgbImage little = MakePhoto(64, 48);
    const RgbImage other = MakePhoto(320, 240);
    ASSERT_EQ(ImgSaveJpeg(big, large.data(), large.width, large.height, 90, 0, 0), 1);
    ASSERT_EQ(ImgSaveJpeg(small, little.data(), little.width, little.height, 90, 0, 0), 1);
    ASSERT_EQ(ImgSaveJpeg(cut, other.data(), other.width, other.height, 90, 0, 0), 1);
    const QByteArray whole = ReadAll(cut);
    // Keeps the first three fifths of cut.jpg. Any data after that point is missing, but the
    // headers remain.
    folder.write(QStringLiteral("cut.jpg"), whole.left(whole.size() * 3 / 5));
    // Decodes on a brand-new thread, so nothing a thread kept from an earlier decode can take
    // part. join returns only after the thread ends, so the by-reference capture of decoded
    // outlives its use.
    auto alone = [](const QString &path) {
        QImage decoded;
        std::thread([&] { decoded = ImgLoadJpegBitmap(path); }).join();
        return decoded;
    };
    // Each path twice, alternating big, small and cut files, so every file follows both a larger
    // and a smaller or broken predecessor on this thread.
    for (const QString &path : {big, small, cut, big, small, cut}) {
        SCOPED_TRACE(path.toStdString());
        const QImage decoded = ImgLoadJpegBitmap(path);
        const QImage expected = alone(path);
        // Only the cut file may fail, and only when it also fails alone. The equality then also
        // covers two null images.
        EXPECT_EQ(decoded.isNull(), path == cut && expected.isNull());
        EXPECT_TRUE(decoded == expected);
    }
}

TEST(LibCodecsRoundTrip, GifKeepsIndicesAndPalette)
{
    TempFolder folder;
    const int w = 53, h = 37;
    // Entries are 0x00RRGGBB. Green is 255 − i, so all 256 colours differ and any wrong index
    // shows as a wrong colour.
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)]
            = std::uint32_t((i * 7 % 256) << 16 | (255 - i) << 8 | (i * 13 % 256));
    std::vector<std::uint8_t> indices(std::size_t(w) * h);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t((i * 31 + i / w * 17) % 256);
    for (int interlaced : {0, 1}) {
        // -1 writes no transparency; 5 marks index 5 as transparent.
        for (int transparent : {-1, 5}) {
            SCOPED_TRACE(testing::Message()
                << "interlaced " << interlaced << " transparent " << transparent);
            const QString path = folder.file(QStringLiteral("a.gif"));
            ASSERT_EQ(
                ImgSaveGif8(path, indices.data(), w, h, interlaced, transparent, palette.data()),
                1);
            EXPECT_EQ(ImgFileType(path), IMG_TYPE_GIF);
            int rw = 0, rh = 0, colour = 0x00FF0000;
            const RgbImage back = ImgLoadGifRgb(path, &rw, &rh, &colour);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(colour, 0x00FF0000);
            ASSERT_EQ(rw, w);
            ASSERT_EQ(rh, h);
            int wrong = 0;
            for (std::size_t i = 0; i < indices.size(); ++i) {
                const std::uint32_t expect
                    = indices[i] == transparent ? 0xFFFFFFu : palette[indices[i]];
                const std::uint8_t *p = back.data() + i * 3;
                if ((std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) != expect)
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Our files are read by others as we read them (a writer and a reader sharing a mistake would
// pass the round trips above).
TEST(LibCodecsRoundTrip, ImageMagickReadsOurFilesAlike)
{
    // A missing convert counts as a failure, so the comparison is never skipped unnoticed.
    if (!HaveConvert())
        FAIL() << "ImageMagick's convert is needed (package imagemagick)";
    TempFolder folder;
    const RgbImage photo = MakePhoto(45, 29, 4);
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = std::uint32_t(i << 16 | (i * 3 % 256) << 8 | (255 - i));
    std::vector<std::uint8_t> indices(std::size_t(45) * 29);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t(i * 7 % 251);
    const QString files[] = {folder.file(QStringLiteral("ours.jpg")),
        folder.file(QStringLiteral("ours-progressive.jpg")),
        folder.file(QStringLiteral("ours.png")), folder.file(QStringLiteral("ours.tif")),
        folder.file(QStringLiteral("ours.gif"))};
    ASSERT_EQ(ImgSaveJpeg(files[0], photo.data(), 45, 29, 75, 1, 0), 1);
    ASSERT_EQ(ImgSaveJpeg(files[1], photo.data(), 45, 29, 75, 1, 1), 1);
    ASSERT_EQ(ImgSavePng24(files[2], photo.data(), 45, 29, 0.45), 1);
    ASSERT_EQ(ImgSaveTiff(files[3], photo.data(), 45, 29), 1);
    // An interlaced GIF with index 9 transparent, so ImageMagick's flattening and our white must
    // agree on those pixels.
    ASSERT_EQ(ImgSaveGif8(files[4], indices.data(), 45, 29, 1, 9, palette.data()), 1);
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        int w = 0, h = 0;
        const RgbImage ours = LoadByPath(path, &w, &h);
        ASSERT_FALSE(ours.isNull());
        const RgbImage theirs = DecodeWithConvert(path, 45, 29);
        ASSERT_FALSE(theirs.isNull());
        // JPEG allows up to 3 per channel, since two decoders may round the same file differently.
        // The lossless formats must match exactly.
        EXPECT_LE(Compare(ours, theirs).max, path.endsWith(QLatin1String(".jpg")) ? 3 : 0);
    }
}

// ---- Files written by ImageMagick, decoded as ImageMagick decodes them. ----

struct ForeignCase
{
    // The extension is what LoadByPath dispatches on, so it must be .png, .tif, .gif or .jpg.
    const char *name; // output file name; its extension picks our reader
    const char *source; // "rgb", "alpha" (8-bit alpha) or "binary" (on/off alpha)
    const char *arguments; // ImageMagick options between input and output
    // The largest per-channel difference allowed between our decode and ImageMagick's.
    int tolerance; // per channel
    // -1 skips the header check, which TIFF, GIF and JPEG rows leave unset. PNG colour types
    // follow the standard: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    int pngColourType = -1; // when set, the file must really be of this PNG layout
    int pngDepth = -1;
    bool pngInterlaced = false;
    // Put in front of the output path. "PNG8:" asks ImageMagick for an 8-bit palette PNG.
    const char *outputPrefix = ""; // ImageMagick's format prefix of the output
};

// Each row gives the file name, the source picture, the convert options and the tolerance. PNG
// rows add the colour type and depth the written header must show, and sometimes interlacing and
// an output prefix.
const ForeignCase kForeignCases[] = {
    {"grey1.png", "rgb",
        "-colorspace Gray -depth 1 -define png:color-type=0 -define png:bit-depth=1", 1, 0, 1},
    {"grey2.png", "rgb",
        "-colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2", 1, 0, 2},
    {"grey4.png", "rgb",
        "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4", 1, 0, 4},
    {"grey8.png", "rgb", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8", 1, 0,
        8},
    {"grey16.png", "rgb",
        "-colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16", 1, 0, 16},
    {"rgb8.png", "rgb", "-define png:color-type=2 -define png:bit-depth=8", 1, 2, 8},
    {"rgb16.png", "rgb", "-depth 16 -define png:color-type=2 -define png:bit-depth=16", 1, 2, 16},
    {"palette1.png", "rgb", "-colors 2 -depth 1 -define png:color-type=3", 1, 3, 1},
    {"palette8.png", "rgb", "-colors 200 -define png:color-type=3 -define png:bit-depth=8", 1, 3,
        8},
    {"palette-trns.png", "binary", "-colors 64", 1, 3, 8, false, "PNG8:"},
    {"greyalpha8.png", "alpha", "-colorspace Gray -define png:color-type=4 -define png:bit-depth=8",
        1, 4, 8},
    {"greyalpha16.png", "alpha",
        "-colorspace Gray -depth 16 -define png:color-type=4 -define png:bit-depth=16", 1, 4, 16},
    {"rgba8.png", "alpha", "-define png:color-type=6 -define png:bit-depth=8", 1, 6, 8},
    {"rgba16.png", "alpha", "-depth 16 -define png:color-type=6 -define png:bit-depth=16", 1, 6,
        16},
    {"interlaced.png", "rgb", "-interlace PNG -define png:color-type=2 -define png:bit-depth=8", 1,
        2, 8, true},
    {"interlaced-alpha.png", "alpha",
        "-interlace PNG -define png:color-type=6 -define png:bit-depth=8", 1, 6, 8, true},
    {"interlaced-grey4.png", "rgb",
        "-interlace PNG -colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4",
        1, 0, 4, true},
    {"rgb-none.tif", "rgb", "-compress None", 1},
    {"rgb-lzw.tif", "rgb", "-compress LZW", 1},
    {"rgb-zip.tif", "rgb", "-compress Zip", 1},
    {"rgb-jpeg.tif", "rgb", "-compress JPEG -quality 90", 3},
    {"rgb-packbits.tif", "rgb", "-compress RLE", 1},
    {"palette.tif", "rgb", "-type Palette -compress LZW", 1},
    {"grey.tif", "rgb", "-type Grayscale -compress Zip", 1},
    {"grey16.tif", "rgb", "-type Grayscale -depth 16 -compress None", 1},
    {"rgb16.tif", "rgb", "-depth 16 -compress LZW", 1},
    {"bilevel.tif", "rgb", "-type Bilevel -compress Group4", 1},
    {"cmyk.tif", "rgb", "-colorspace CMYK -compress LZW", 1},
    {"rgba.tif", "alpha", "-compress Zip", 1},
    {"tiled.tif", "rgb", "-define tiff:tile-geometry=32x32 -compress Zip", 1},
    {"plain.gif", "rgb", "", 1},
    {"interlaced.gif", "rgb", "-interlace GIF", 1},
    {"transparent.gif", "binary", "", 1},
    {"baseline.jpg", "rgb", "-quality 90", 3},
    {"progressive.jpg", "rgb", "-quality 85 -interlace JPEG", 3},
    {"grey.jpg", "rgb", "-colorspace Gray -quality 90", 3},
    {"h1v1.jpg", "rgb", "-quality 90 -sampling-factor 1x1", 3},
    {"cmyk.jpg", "rgb", "-colorspace CMYK -quality 95", 3},
    {"cmyk-progressive.jpg", "rgb", "-colorspace CMYK -quality 95 -interlace JPEG", 3},
};

// An empty fixture: each instance only carries one ForeignCase to the test.
class LibCodecsForeign : public testing::TestWithParam<ForeignCase>
{
};

TEST_P(LibCodecsForeign, DecodesAsImageMagickDoes)
{
    if (!HaveConvert())
        FAIL() << "ImageMagick's convert is needed (package imagemagick)";
    const ForeignCase &c = GetParam();
    TempFolder folder;
    const RgbImage photo = MakePhoto(67, 45, 7);
    QString source;
    // Only "rgb" uses the opaque source. Any other value uses the alpha source, with on/off alpha
    // exactly when it is "binary".
    if (std::strcmp(c.source, "rgb") == 0)
        source = SaveSourcePng(folder, photo);
    else
        source = SaveSourceRgba(folder, photo, std::strcmp(c.source, "binary") == 0);
    const QString path = folder.file(QString::fromLatin1(c.name));
    QStringList arguments {source};
    // Options are split on single spaces. Empty pieces are dropped, so an empty option string adds
    // no arguments.
    arguments += QString::fromLatin1(c.arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The output prefix is joined directly to the path to form one argument.
    arguments += QString::fromLatin1(c.outputPrefix) + path;
    bool ok = false;
    RunConvert(arguments, &ok);
    ASSERT_TRUE(ok) << "convert " << arguments.join(QLatin1Char(' ')).toStdString();

    // The PNG signature takes 8 bytes and the IHDR length and type take 8 more. Width is at 16,
    // height at 20, depth at 24, colour type at 25 and the interlace method at 28, so at least 29
    // bytes are needed.
    if (c.pngColourType >= 0) {
        // The fixture is what it claims: IHDR depth, colour type and interlace method.
        const QByteArray bytes = ReadAll(path);
        ASSERT_GT(bytes.size(), 29);
        EXPECT_EQ(int(std::uint8_t(bytes[24])), c.pngDepth);
        EXPECT_EQ(int(std::uint8_t(bytes[25])), c.pngColourType);
        EXPECT_EQ(int(std::uint8_t(bytes[28])), c.pngInterlaced ? 1 : 0);
        // Among the PNG rows only palette-trns uses the on/off source, and its transparency must
        // be stored as a tRNS chunk.
        if (std::strcmp(c.source, "binary") == 0) {
            EXPECT_TRUE(bytes.contains("tRNS"));
        }
    }

    int w = 0, h = 0;
    const RgbImage ours = LoadByPath(path, &w, &h);
    // The error code is printed to tell a refused file from a failed read.
    ASSERT_FALSE(ours.isNull()) << "error " << ImgLastError();
    EXPECT_EQ(w, photo.width);
    EXPECT_EQ(h, photo.height);
    // ImageMagick decodes at the size our reader reported. If that were wrong, its output length
    // would not match and the result would be null.
    const RgbImage theirs = DecodeWithConvert(path, w, h);
    ASSERT_FALSE(theirs.isNull());
    const Difference d = Compare(ours, theirs);
    EXPECT_LE(d.max, c.tolerance) << "mean " << d.mean;
    // The scaled load at full size agrees with the format's own reader.
    int fw = 0, fh = 0;
    // Asking for 0 × 0 gives the full-size picture. fw and fh receive the file's own size, which
    // must match the format reader's.
    const RgbImage scaled = ImgLoadScaled(path, 0, 0, &fw, &fh);
    EXPECT_EQ(fw, w);
    EXPECT_EQ(fh, h);
    EXPECT_LE(Compare(scaled, ours).max, 1);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "grey1.png" becomes "grey1_png".
INSTANTIATE_TEST_SUITE_P(Flavours, LibCodecsForeign, testing::ValuesIn(kForeignCases),
    [](const testing::TestParamInfo<ForeignCase> &param) {
        std::string name = param.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Layouts ImageMagick will not write on request (2- and 4-bit palettes, a transparent grey or
// RGB colour) are written with libpng directly; ImageMagick still decodes them for comparison.
struct PngLayout
{
    // PNG colour type number: 0, 2, 3, 4 or 6.
    int colourType;
    // Bits per sample, or per palette index for type 3.
    int depth;
    bool interlaced;
    bool transparency; // tRNS: a transparent grey or RGB value, or palette alphas
};

// Writes a PNG with the exact header asked for. The file is ImageMagick's input for comparison,
// not ours. Any libpng error jumps back to the setjmp branch, which frees the structures, closes
// the file and returns false. A failing fclose also gives false.
bool WritePngLayout(const QString &path, const PngLayout &layout, int width, int height)
{
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Must be armed before any libpng call that can fail, since libpng reports errors by jumping
    // here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.depth,
        layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 2^depth, capped at 256. Depth 2 gives 4 levels; depth 16 gives 256, which is used only to
    // choose the grey key.
    const int levels = 1 << std::min(layout.depth, 8);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        png_byte alphas[256];
        for (int i = 0; i < levels; ++i) {
            // Red spreads evenly from 0 to 255 over the entries. Alpha cycles 0, 100, 255 by index
            // modulo 3, so palette transparency mixes clear, partial and opaque.
            palette[i] = png_color {png_byte(i * 255 / (levels - 1)), png_byte(255 - i * 97 % 256),
                png_byte(i * 53 % 256)};
            alphas[i] = png_byte(i % 3 == 0 ? 0 : (i % 3 == 1 ? 100 : 255));
        }
        png_set_PLTE(png, info, palette, levels);
        if (layout.transparency)
            png_set_tRNS(png, info, alphas, levels, nullptr);
    } else if (layout.transparency) {
        png_color_16 colour {};
        // The grey key is 1 at depth 1, where levels − 1 is 1. Otherwise it is 2. The RGB key is
        // (2, 3, 4). Every key fits the declared depth.
        colour.gray = png_uint_16(levels - 1 > 2 ? 2 : 1);
        colour.red = 2, colour.green = 3, colour.blue = 4;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Set after png_write_info: rows below hold one sample per byte, and packing makes libpng
    // squeeze them into 1, 2 or 4 bits.
    if (layout.depth < 8)
        png_set_packing(png);
    // 1 for grey or palette, 2 for grey with alpha, 3 for RGB, 4 for RGBA. These are the sample
    // counts of each row.
    const int channels = png_get_channels(png, info);
    const int bytesPerSample = layout.depth == 16 ? 2 : 1;
    std::vector<png_byte> row(std::size_t(width) * channels * bytesPerSample);
    // 7 with Adam7 and 1 otherwise. In each pass every row is handed over whole, and libpng picks
    // out that pass's pixels itself.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const bool alpha
                        = (layout.colourType & PNG_COLOR_MASK_ALPHA) && c == channels - 1;
                    // Alpha rises from 0 at the left to 65535 at the right. Colour is a 16-bit
                    // ramp over x, y and channel: at x 10, y 4, c 1 it is 90 · 65535 / 600 = 9830.
                    unsigned v = alpha ? unsigned(x * 65535 / (width - 1))
                                       : unsigned((x * 3 + y * 5 + c * 40) * 65535 / 600 % 65536);
                    // A few pixels take the transparent value exactly.
                    if (layout.transparency && x % 7 == 0) {
                        // Columns 0, 7, 14 and so on take the key exactly: palette index 0, whose
                        // alpha is 0, the grey key, or c + 2 = 2, 3, 4 for the RGB samples.
                        if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
                            v = 0; // alpha 0
                        else if (layout.colourType == PNG_COLOR_TYPE_GRAY)
                            v = levels - 1 > 2 ? 2u : 1u;
                        else
                            v = unsigned(c + 2);
                    } else if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
                        // Keeps the index inside the palette: 9830 % 4 = 2 at depth 2.
                        v %= unsigned(levels);
                    } else if (layout.depth < 16) {
                        // Keeps the top depth bits of the 16-bit ramp: 9830 >> 8 = 38 at depth 8.
                        v >>= 16 - layout.depth;
                    }
                    // Each 16-bit sample is stored high byte first, as PNG stores samples.
                    png_byte *p = row.data() + (std::size_t(x) * channels + c) * bytesPerSample;
                    if (bytesPerSample == 2) {
                        p[0] = png_byte(v >> 8);
                        p[1] = png_byte(v & 0xFF);
                    } else {
                        p[0] = png_byte(v);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    // Finishes the image data and the trailing chunks before the structures are freed.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes reach the file on fclose, so its result decides success.
    return std::fclose(file) == 0;
}

class LibCodecsPngLayouts : public testing::TestWithParam<PngLayout>
{
};

TEST_P(LibCodecsPngLayouts, DecodesAsImageMagickDoes)
{
    if (!HaveConvert())
        FAIL() << "ImageMagick's convert is needed (package imagemagick)";
    const PngLayout &layout = GetParam();
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("layout.png"));
    // 37 × 23: odd sides give partial bytes at the end of low-depth rows and uneven Adam7 passes.
    ASSERT_TRUE(WritePngLayout(path, layout, 37, 23));
    int w = 0, h = 0;
    const RgbImage ours = ImgLoadPngRgb(path, &w, &h);
    ASSERT_FALSE(ours.isNull()) << ImgLastError();
    ASSERT_EQ(w, 37);
    ASSERT_EQ(h, 23);
    const RgbImage theirs = DecodeWithConvert(path, w, h);
    ASSERT_FALSE(theirs.isNull());
    const Difference d = Compare(ours, theirs);
    // Every layout is held to 1 level per channel, including 16-bit ones that both decoders reduce
    // to 8 bits.
    EXPECT_LE(d.max, 1) << "mean " << d.mean;
    if (layout.transparency) {
        // Column 0 holds the transparent value: white after compositing.
        EXPECT_EQ(ours.pixels[0], 255);
        EXPECT_EQ(ours.pixels[1], 255);
        EXPECT_EQ(ours.pixels[2], 255);
    }
}

// Depths each type allows: grey 1–16, RGB 8 or 16, palette 1–8, grey with alpha and RGBA 8 or 16.
// Transparency appears only on types without an alpha channel.
const PngLayout kPngLayouts[] = {
    {0, 1, false, false},
    {0, 2, false, false},
    {0, 4, true, false},
    {0, 8, false, false},
    {0, 16, true, false},
    {0, 8, false, true},
    {0, 16, false, true},
    {0, 2, true, true},
    {2, 8, false, false},
    {2, 16, false, false},
    {2, 8, true, true},
    {2, 16, false, true},
    {3, 1, false, false},
    {3, 2, false, true},
    {3, 4, true, false},
    {3, 4, false, true},
    {3, 8, true, true},
    {4, 8, false, false},
    {4, 16, true, false},
    {6, 8, true, false},
    {6, 16, false, false},
};

// For example, {3, 4, true, false} is named "type3_depth4_interlaced".
INSTANTIATE_TEST_SUITE_P(Layouts, LibCodecsPngLayouts, testing::ValuesIn(kPngLayouts),
    [](const testing::TestParamInfo<PngLayout> &param) {
        return "type" + std::to_string(param.param.colourType) + "_depth"
            + std::to_string(param.param.depth) + (param.param.interlaced ? "_interlaced" : "")
            + (param.param.transparency ? "_trns" : "");
    });

// A 12 × 8 blue frame drawn at (5, 7) on a 40 × 30 logical screen. The frame covers x 5–16 and y
// 7–14, so (16, 14) is its last pixel, and (4, 7), (17, 14) and (5, 15) lie just outside on the
// white background.
TEST(LibCodecsForeignGif, FramePlacedOnTheLogicalScreen)
{
    if (!HaveConvert())
        FAIL() << "ImageMagick's convert is needed (package imagemagick)";
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("offset.gif"));
    bool ok = false;
    RunConvert({QStringLiteral("-size"), QStringLiteral("12x8"), QStringLiteral("xc:blue"),
                   QStringLiteral("-repage"), QStringLiteral("40x30+5+7"), path},
        &ok);
    ASSERT_TRUE(ok);
    int w = 0, h = 0;
    // The size query must give the logical screen, not the frame.
    ASSERT_EQ(ImgGifSize(path, &w, &h), 1);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    int colour = 0x00FF0000;
    const RgbImage image = ImgLoadGifRgb(path, &w, &h, &colour);
    ASSERT_FALSE(image.isNull());
    auto pixel = [&](int x, int y) {
        const std::uint8_t *p = image.data() + (std::size_t(y) * w + x) * 3;
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(5, 7), 0x0000FFu);
    EXPECT_EQ(pixel(16, 14), 0x0000FFu);
    EXPECT_EQ(pixel(4, 7), 0xFFFFFFu);
    EXPECT_EQ(pixel(17, 14), 0xFFFFFFu);
    EXPECT_EQ(pixel(5, 15), 0xFFFFFFu);
    const RgbImage theirs = DecodeWithConvert(path, 40, 30);
    ASSERT_FALSE(theirs.isNull());
    EXPECT_LE(Compare(image, theirs).max, 1);
}

TEST(LibCodecsForeignTiff, OrientationTurnsThePicture)
{
    if (!HaveConvert())
        FAIL() << "ImageMagick's convert is needed (package imagemagick)";
    TempFolder folder;
    const RgbImage photo = MakePhoto(31, 17, 9);
    const QString source = SaveSourcePng(folder, photo);
    // ImageMagick only labels the file; its raw decode keeps the stored rows.
    const struct
    {
        const char *orient;
        bool mirror, flip;
    } cases[] = {{"top-left", false, false}, {"top-right", true, false},
        {"bottom-right", true, true}, {"bottom-left", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orient);
        const QString path = folder.file(QStringLiteral("oriented.tif"));
        bool ok = false;
        RunConvert({source, QStringLiteral("-orient"), QString::fromLatin1(c.orient), path}, &ok);
        ASSERT_TRUE(ok);
        int w = 0, h = 0;
        const RgbImage ours = ImgLoadTiffRgb(path, &w, &h);
        ASSERT_FALSE(ours.isNull());
        // The rows as stored, which the expected image is rearranged from.
        const RgbImage stored = DecodeWithConvert(path, w, h);
        ASSERT_FALSE(stored.isNull());
        RgbImage expected(w, h);
        // expected(x, y) = stored(mirror ? w − 1 − x : x, flip ? h − 1 − y : y). For top-right
        // with w 31, expected column 0 is stored column 30.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    expected.pixels[(std::size_t(y) * w + x) * 3 + k]
                        = stored.pixels[(std::size_t(c.flip ? h - 1 - y : y) * w
                                            + (c.mirror ? w - 1 - x : x))
                                * 3
                            + k];
        EXPECT_LE(Compare(ours, expected).max, 1);
    }
}

// ---- Hostile files. ----

std::uint32_t Crc32(const char *data, std::size_t size)
{
    // The bitwise CRC-32 that PNG chunks carry, with initial value all ones.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion the standard requires.
    return ~crc;
}

void PutBigEndian32(QByteArray &bytes, int at, std::uint32_t value)
{
    // Most significant byte first. at + 3 must lie inside bytes.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

void PutBigEndian16(QByteArray &bytes, int at, unsigned value)
{
    bytes[at] = char((value >> 8) & 0xFF);
    bytes[at + 1] = char(value & 0xFF);
}

void PutLittleEndian16(QByteArray &bytes, int at, unsigned value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

// Rewrites the IHDR width and height and recomputes its CRC over the chunk type and 13 data bytes
// (17 bytes from offset 12), stored at 29. The file still passes the CRC check; only the sizes
// lie.
QByteArray PngWithSize(QByteArray bytes, std::uint32_t width, std::uint32_t height)
{
    PutBigEndian32(bytes, 16, width);
    PutBigEndian32(bytes, 20, height);
    PutBigEndian32(bytes, 29, Crc32(bytes.constData() + 12, 17)); // IHDR type and data
    return bytes;
}

// In an SOF0 segment the marker and length take 4 bytes and the precision 1, so height is at +5
// and width at +7, big-endian. Only the baseline marker is looked for.
QByteArray JpegWithSize(QByteArray bytes, unsigned width, unsigned height)
{
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    PutBigEndian16(bytes, sof + 5, height);
    PutBigEndian16(bytes, sof + 7, width);
    return bytes;
}

// The logical screen size is at 6 and 8, little-endian. The image descriptor follows a 256-entry
// global table, and the check on ',' confirms it was found. Its width and height come after the
// separator and the left and top offsets.
QByteArray GifWithSize(QByteArray bytes, unsigned width, unsigned height, bool screenToo)
{
    if (screenToo) {
        PutLittleEndian16(bytes, 6, width);
        PutLittleEndian16(bytes, 8, height);
    }
    const int descriptor = 13 + 3 * 256; // after the header and the global colour table
    EXPECT_EQ(bytes[descriptor], ',');
    PutLittleEndian16(bytes, descriptor + 5, width);
    PutLittleEndian16(bytes, descriptor + 7, height);
    return bytes;
}

// Rewrites the width and height entries of a little-endian TIFF's first directory.
QByteArray TiffWithSize(QByteArray bytes, std::uint32_t width, std::uint32_t height)
{
    // Little-endian readers over the current bytes, so they see earlier patches.
    auto u16 = [&](int at) {
        return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8;
    };
    auto u32 = [&](int at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    // The offset of the first directory is at byte 4.
    const int directory = int(u32(4));
    const int entries = int(u16(directory));
    for (int i = 0; i < entries; ++i) {
        // Each 12-byte entry holds tag, type, count and value. Tags 256 and 257 are width and
        // length.
        const int entry = directory + 2 + 12 * i;
        const unsigned tag = u16(entry);
        if (tag != 256 && tag != 257)
            continue;
        const std::uint32_t value = tag == 256 ? width : height;
        // A SHORT value fits 16 bits, so larger sizes cannot be written. Any other type is taken
        // as LONG and gets all 4 bytes.
        if (u16(entry + 2) == 3) { // SHORT
            EXPECT_LE(value, 65535u);
            PutLittleEndian16(bytes, entry + 8, value);
        } else {
            PutLittleEndian16(bytes, entry + 8, value & 0xFFFF);
            PutLittleEndian16(bytes, entry + 10, value >> 16);
        }
    }
    return bytes;
}

// One format's tools for the hostile tests: the error code its reader should set, a writer of a
// good file, a header patcher that lies about the size, and the size-only query.
struct Format
{
    const char *name;
    int badCode;
    std::function<QString(const TempFolder &, const RgbImage &)> write;
    std::function<QByteArray(const QByteArray &, unsigned, unsigned)> withSize;
    std::function<int(const QString &, int *, int *)> size;
};

std::vector<Format> Formats()
{
    return {
        {"jpg", IMG_ERR_BAD_JPG,
            [](const TempFolder &f, const RgbImage &p) {
                const QString path = f.file(QStringLiteral("good.jpg"));
                EXPECT_EQ(ImgSaveJpeg(path, p.data(), p.width, p.height, 75, 1, 0), 1);
                return path;
            },
            [](const QByteArray &b, unsigned w, unsigned h) { return JpegWithSize(b, w, h); },
            ImgJpegSize},
        {"png", IMG_ERR_PNG,
            [](const TempFolder &f, const RgbImage &p) {
                const QString path = f.file(QStringLiteral("good.png"));
                EXPECT_EQ(ImgSavePng24(path, p.data(), p.width, p.height, 0.45), 1);
                return path;
            },
            [](const QByteArray &b, unsigned w, unsigned h) { return PngWithSize(b, w, h); },
            ImgPngSize},
        {"tif", IMG_ERR_BAD_TIF,
            [](const TempFolder &f, const RgbImage &p) {
                const QString path = f.file(QStringLiteral("good.tif"));
                EXPECT_EQ(ImgSaveTiff(path, p.data(), p.width, p.height), 1);
                return path;
            },
            [](const QByteArray &b, unsigned w, unsigned h) { return TiffWithSize(b, w, h); },
            ImgTiffSize},
        {"gif", IMG_ERR_BAD_GIF,
            [](const TempFolder &f, const RgbImage &p) {
                const QString path = f.file(QStringLiteral("good.gif"));
                std::vector<std::uint32_t> palette(256);
                for (int i = 0; i < 256; ++i)
                    palette[std::size_t(i)] = std::uint32_t(i * 0x010101);
                std::vector<std::uint8_t> indices(std::size_t(p.width) * p.height);
                for (std::size_t i = 0; i < indices.size(); ++i)
                    indices[i] = p.pixels[i * 3];
                EXPECT_EQ(
                    ImgSaveGif8(path, indices.data(), p.width, p.height, 0, -1, palette.data()), 1);
                return path;
            },
            [](const QByteArray &b, unsigned w, unsigned h) { return GifWithSize(b, w, h, true); },
            ImgGifSize},
    };
}

TEST(LibCodecsHostile, EveryReaderFailsCleanly)
{
    TempFolder folder;
    // 160 × 120 matches the patches below, which replace one side at a time while keeping the
    // other as written.
    const RgbImage photo = MakePhoto(160, 120, 3);
    for (const Format &format : Formats()) {
        SCOPED_TRACE(format.name);
        const QString good = format.write(folder, photo);
        const QByteArray bytes = ReadAll(good);
        ASSERT_FALSE(bytes.isEmpty());
        const QString ext = QStringLiteral(".") + QString::fromLatin1(format.name);

        struct Bad
        {
            const char *what;
            QByteArray bytes;
        };
        QByteArray wrongMagic = bytes;
        // XOR with 0x55 changes every bit it covers, so both leading bytes differ from the real
        // signature.
        wrongMagic[0] = char(wrongMagic[0] ^ 0x55);
        wrongMagic[1] = char(wrongMagic[1] ^ 0x55);
        const std::vector<Bad> cases = {
            {"truncated to half", bytes.left(bytes.size() / 2)},
            {"truncated to 40 bytes", bytes.left(40)},
            {"empty", QByteArray()},
            {"zero width", format.withSize(bytes, 0, 120)},
            {"zero height", format.withSize(bytes, 160, 0)},
            {"beyond the largest side", format.withSize(bytes, 65535, 65535)},
            // Allowed by the limits but promised by far too few bytes.
            {"more pixels than the data holds", format.withSize(bytes, 60000, 4000)},
            {"wrong magic", wrongMagic},
        };
        for (const Bad &bad : cases) {
            SCOPED_TRACE(bad.what);
            const QString path = folder.write(QStringLiteral("bad") + ext, bad.bytes);
            int w = -1, h = -1;
            // Cleared before each load, so a code left by an earlier case cannot satisfy the
            // checks.
            ImgSetLastError(IMG_NO_ERROR);
            const RgbImage image = LoadByPath(path, &w, &h);
            EXPECT_TRUE(image.isNull());
            EXPECT_NE(ImgLastError(), IMG_NO_ERROR);
            // Either the format's own error, or a read error when the file ends early.
            EXPECT_TRUE(ImgLastError() == format.badCode || ImgLastError() == IMG_ERR_FILE_READ)
                << ImgLastError();
            ImgSetLastError(IMG_NO_ERROR);
            // The scaled load must refuse too, with any error code.
            const RgbImage scaled = ImgLoadScaled(path, 70, 70, &w, &h);
            EXPECT_TRUE(scaled.isNull());
            EXPECT_NE(ImgLastError(), IMG_NO_ERROR);
        }
        // Sizes refuse what the readers refuse at the header.
        for (const QByteArray &header : {format.withSize(bytes, 0, 120),
                 format.withSize(bytes, 65535, 65535), wrongMagic, QByteArray()}) {
            const QString path = folder.write(QStringLiteral("badsize") + ext, header);
            int w = 0, h = 0;
            EXPECT_EQ(format.size(path, &w, &h), 0);
        }
        int w = 0, h = 0;
        ImgSetLastError(IMG_NO_ERROR);
        // A missing file must give the open error from both the size query and the loader.
        EXPECT_EQ(format.size(folder.file(QStringLiteral("missing") + ext), &w, &h), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
        ImgSetLastError(IMG_NO_ERROR);
        EXPECT_TRUE(LoadByPath(folder.file(QStringLiteral("missing") + ext), &w, &h).isNull());
        EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
    }
}

TEST(LibCodecsHostile, LyingSizesAreCutOrRefusedBeforeAllocating)
{
    TempFolder folder;
    // Each file states whether it is expected to load. Both the full and the scaled load must
    // agree with that.
    for (const hostile::File &file : hostile::Files()) {
        SCOPED_TRACE(file.name);
        const QString path = folder.write(QString::fromLatin1(file.name), file.bytes);
        int w = 0, h = 0;
        ImgSetLastError(IMG_NO_ERROR);
        const RgbImage image = LoadByPath(path, &w, &h);
        EXPECT_EQ(!image.isNull(), file.loads);
        const RgbImage scaled = ImgLoadScaled(path, 70, 70, &w, &h);
        EXPECT_EQ(!scaled.isNull(), file.loads);
        if (file.loads && QByteArray(file.name).endsWith(".gif")) {
            // Nothing but the frame: one red pixel.
            EXPECT_EQ(QSize(image.width, image.height), QSize(1, 1));
            EXPECT_EQ(image.pixels, (std::vector<std::uint8_t> {255, 0, 0}));
            EXPECT_EQ(ImgGifSize(path, &w, &h), 1);
            EXPECT_EQ(QSize(w, h), QSize(1, 1));
        } else if (!file.loads) {
            // Files that are refused must report a GIF or TIFF error, so every refused file is one
            // of those two kinds.
            EXPECT_TRUE(ImgLastError() == IMG_ERR_BAD_GIF || ImgLastError() == IMG_ERR_BAD_TIF)
                << ImgLastError();
        }
    }
    // A screen a little larger than its frame is kept as drawn by every viewer.
    const QString small
        = folder.write(QStringLiteral("small-screen.gif"), hostile::GifScreen(300, 200, 10, 20));
    int w = 0, h = 0;
    // Loading must keep the logical screen's 300 × 200 size.
    const RgbImage image = LoadByPath(small, &w, &h);
    EXPECT_EQ(QSize(image.width, image.height), QSize(300, 200));
    // A strip that does hold its pixels still loads.
    const QString honest
        = folder.write(QStringLiteral("honest.tif"), hostile::TiffOneStrip(64, 32, 1, 64 * 32 * 3));
    EXPECT_FALSE(LoadByPath(honest, &w, &h).isNull());
}

// CMYK written straight with libtiff: 8 or 16 bits, samples interleaved or in planes.
QString WriteCmykTiff(const QString &path, int bits, bool planes,
    const std::vector<std::array<unsigned, 4>> &inks, int width)
{
    // A failed open is recorded and the path is still returned, so the later load fails visibly.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(tiff, nullptr);
    if (!tiff)
        return path;
    // Integer division: 6 inks at width 3 give 2 rows, and any remainder is dropped.
    const int height = int(inks.size()) / width;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // One row per strip, so each scanline call writes a whole strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    const int bytes = bits / 8;
    std::vector<std::uint8_t> row(std::size_t(width) * 4 * bytes);
    for (int plane = 0; plane < (planes ? 4 : 1); ++plane) {
        for (int y = 0; y < height; ++y) {
            std::size_t at = 0;
            for (int x = 0; x < width; ++x) {
                // With planes, pass p writes only ink p of every pixel, so the four planes follow
                // one another. Otherwise each pixel's four inks are interleaved.
                for (int k = planes ? plane : 0; k < (planes ? plane + 1 : 4); ++k) {
                    const unsigned v = inks[std::size_t(y * width + x)][std::size_t(k)];
                    if (bytes == 2) {
                        // v · 257 maps 0..255 onto 0..65535 exactly (255 · 257 = 65535), so 16-bit
                        // files must reduce to the same bytes. memcpy keeps the host's byte order.
                        const std::uint16_t wide = std::uint16_t(v * 257);
                        std::memcpy(row.data() + at, &wide, 2);
                    } else {
                        row[at] = std::uint8_t(v);
                    }
                    at += std::size_t(bytes);
                }
            }
            // The buffer is sized for interleaved rows; a plane fills only its first quarter.
            EXPECT_EQ(
                TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)), 1);
        }
    }
    // Closing flushes the last strips and the directory. Without it the file is incomplete.
    TIFFClose(tiff);
    return path;
}

TEST(LibCodecsTiff, CmykOfEightAndSixteenBitsIsInkedOnWhite)
{
    // White paper, full cyan, full black, and magenta half with yellow full.
    const std::vector<std::array<unsigned, 4>> inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255},
        {0, 128, 255, 0}, {0, 0, 0, 64}, {51, 102, 153, 0}};
    // Each channel is (255 − ink) scaled by (255 − K)/255. K 64 gives 255 · 191 / 255 = 191. C 51,
    // M 102, Y 153 give 204, 153, 102. M 128 leaves green 127.
    const std::vector<std::uint8_t> expected
        = {255, 255, 255, 0, 255, 255, 0, 0, 0, 255, 127, 0, 191, 191, 191, 204, 153, 102};
    TempFolder folder;
    for (int bits : {8, 16}) {
        for (bool planes : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, planes " << planes);
            const QString path
                = WriteCmykTiff(folder.file(QStringLiteral("cmyk.tif")), bits, planes, inks, 3);
            int w = 0, h = 0;
            const RgbImage image = ImgLoadTiffRgb(path, &w, &h);
            ASSERT_FALSE(image.isNull()) << ImgLastError();
            EXPECT_EQ(QSize(w, h), QSize(3, 2));
            EXPECT_EQ(image.pixels, expected);
            // The 70 × 70 request exceeds the 3 × 2 picture, so the scaled load must return the
            // same full-size pixels.
            EXPECT_EQ(ImgLoadScaled(path, 70, 70, &w, &h).pixels, expected);
        }
    }
}

TEST(LibCodecsGif, SavedFilesGetTheUsualMode)
{
    TempFolder folder;
    const RgbImage photo = MakePhoto(8, 8);
    std::vector<std::uint8_t> indices(64, 1);
    std::vector<std::uint32_t> palette(256, 0x00336699);
    // umask returns the old mask, which is restored right after both files are written. Under 022
    // a file created with the usual 0666 mode gets 0644.
    const mode_t before = ::umask(022);
    const QString gif = folder.file(QStringLiteral("a.gif"));
    const QString png = folder.file(QStringLiteral("a.png"));
    EXPECT_EQ(ImgSaveGif8(gif, indices.data(), 8, 8, 0, -1, palette.data()), 1);
    EXPECT_EQ(ImgSavePng24(png, photo.data(), 8, 8, 0.45), 1);
    ::umask(before);
    struct stat gifInfo, pngInfo;
    ASSERT_EQ(::stat(QFile::encodeName(gif).constData(), &gifInfo), 0);
    ASSERT_EQ(::stat(QFile::encodeName(png).constData(), &pngInfo), 0);
    // The GIF must get 0644 and the same mode as the PNG.
    EXPECT_EQ(gifInfo.st_mode & 0777, 0644u);
    EXPECT_EQ(gifInfo.st_mode & 0777, pngInfo.st_mode & 0777);
}

TEST(LibCodecsHostile, JpegCutShortFailsButAMissingEndMarkerDoesNot)
{
    TempFolder folder;
    const RgbImage photo = MakePhoto(120, 88, 5);
    for (int progressive : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "progressive " << progressive);
        const QString path = folder.file(QStringLiteral("a.jpg"));
        ASSERT_EQ(ImgSaveJpeg(path, photo.data(), 120, 88, 80, 1, progressive), 1);
        const QByteArray bytes = ReadAll(path);
        // Our writer ends the file with the end-of-image marker, so chopping two bytes removes
        // exactly that marker.
        ASSERT_TRUE(bytes.endsWith(QByteArray("\xFF\xD9", 2)));
        const QString noEnd = folder.write(QStringLiteral("noend.jpg"), bytes.chopped(2));
        const QImage whole = ImgLoadJpegBitmap(path);
        // A missing end marker alone must not change the picture.
        EXPECT_EQ(ImgLoadJpegBitmap(noEnd), whole);
        // Three quarters of the file is kept. Both the baseline and the progressive file must then
        // fail with the JPEG error, and the scaled load must fail too.
        const QString cut
            = folder.write(QStringLiteral("cut.jpg"), bytes.left(bytes.size() * 3 / 4));
        ImgSetLastError(IMG_NO_ERROR);
        EXPECT_TRUE(ImgLoadJpegBitmap(cut).isNull());
        EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_JPG);
        int w = 0, h = 0;
        EXPECT_TRUE(ImgLoadScaled(cut, 20, 20, &w, &h).isNull());
    }
}

TEST(LibCodecsHostile, OnlyRegularFilesAreRead)
{
    TempFolder folder;
    // A FIFO would block the reader until a writer comes; a device would never end.
    const QString fifo = folder.file(QStringLiteral("pipe.jpg"));
    // Opening a FIFO for reading blocks until a writer appears, so any reader that opened it would
    // hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    int w = 0, h = 0;
    // A FIFO, an endless device and a directory: none is a regular file, and each must be refused
    // as an open error.
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(path.toStdString());
        ImgSetLastError(IMG_NO_ERROR);
        EXPECT_EQ(ImgFileType(path), IMG_TYPE_UNKNOWN);
        EXPECT_TRUE(ImgLoadJpegBitmap(path).isNull());
        EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
        EXPECT_TRUE(ImgLoadPngRgb(path, &w, &h).isNull());
        EXPECT_TRUE(ImgLoadScaled(path, 70, 70, &w, &h).isNull());
        EXPECT_EQ(ImgTiffSize(path, &w, &h), 0);
    }
}

TEST(LibCodecsHostile, WritersRefuseBadArguments)
{
    TempFolder folder;
    const RgbImage photo = MakePhoto(8, 8);
    // All zeros; only the pointer's presence matters to the writer.
    const std::uint32_t palette[256] = {};
    // Folders that do not exist, so opening the file fails.
    const QString nowhere = folder.file(QStringLiteral("no/such/folder/x"));
    ImgSetLastError(IMG_NO_ERROR);
    // Null pixels, zero width, negative height and a null palette each give a bad-parameter error.
    EXPECT_EQ(ImgSaveJpeg(folder.file(QStringLiteral("a.jpg")), nullptr, 8, 8, 75, 1, 0), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
    EXPECT_EQ(ImgSavePng24(folder.file(QStringLiteral("a.png")), photo.data(), 0, 8, 0.45), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
    EXPECT_EQ(ImgSaveTiff(folder.file(QStringLiteral("a.tif")), photo.data(), 8, -1), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
    EXPECT_EQ(
        ImgSaveGif8(folder.file(QStringLiteral("a.gif")), photo.data(), 8, 8, 0, -1, nullptr), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
    EXPECT_EQ(ImgSaveJpeg(nowhere + ".jpg", photo.data(), 8, 8, 75, 1, 0), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
    EXPECT_EQ(ImgSavePng24(nowhere + ".png", photo.data(), 8, 8, 0.45), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
    EXPECT_EQ(ImgSaveTiff(nowhere + ".tif", photo.data(), 8, 8), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
    EXPECT_EQ(ImgSaveGif8(nowhere + ".gif", photo.data(), 8, 8, 0, -1, palette), 0);
    EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
    // A full disk: writing to /dev/full must be reported, not called success.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        const RgbImage big = MakePhoto(300, 300);
        EXPECT_EQ(ImgSaveJpeg(QStringLiteral("/dev/full"), big.data(), 300, 300, 75, 1, 0), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_WRITE);
        EXPECT_EQ(ImgSavePng24(QStringLiteral("/dev/full"), big.data(), 300, 300, 0.45), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_WRITE);
    }
}

// ---- Content sniffing. ----

TEST(LibCodecsFileType, RecognisesEveryFormatByContent)
{
    TempFolder folder;
    const RgbImage photo = MakePhoto(40, 30);
    const std::uint32_t palette[256] = {};
    // Every pixel uses index 1 of an all-zero palette. The content matters only to the type sniff.
    std::vector<std::uint8_t> indices(40 * 30, 1);
    // Written under misleading names: the content decides.
    const QString jpg = folder.file(QStringLiteral("jpeg.png"));
    const QString png = folder.file(QStringLiteral("png.gif"));
    const QString tif = folder.file(QStringLiteral("tiff.jpg"));
    const QString gif = folder.file(QStringLiteral("gif.tif"));
    ASSERT_EQ(ImgSaveJpeg(jpg, photo.data(), 40, 30, 75, 1, 0), 1);
    ASSERT_EQ(ImgSavePng24(png, photo.data(), 40, 30, 0.45), 1);
    ASSERT_EQ(ImgSaveTiff(tif, photo.data(), 40, 30), 1);
    ASSERT_EQ(ImgSaveGif8(gif, indices.data(), 40, 30, 0, -1, palette), 1);
    EXPECT_EQ(ImgFileType(jpg), IMG_TYPE_JPEG);
    EXPECT_EQ(ImgFileType(png), IMG_TYPE_PNG);
    EXPECT_EQ(ImgFileType(tif), IMG_TYPE_TIFF);
    EXPECT_EQ(ImgFileType(gif), IMG_TYPE_GIF);

    // Crafted headers hold only the leading bytes each sniff looks at, followed by zeros.
    QByteArray placeable(64, '\0');
    placeable.replace(0, 4, QByteArray("\xD7\xCD\xC6\x9A", 4));
    QByteArray standardWmf(64, '\0');
    standardWmf.replace(0, 6, QByteArray("\x01\x00\x09\x00\x00\x03", 6));
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    // An 18-byte header plus 2 × 2 pixels of 3 bytes. Width is at 12, height at 14 and bits per
    // pixel at 16.
    QByteArray tga(18 + 4 * 3, '\0');
    tga[2] = 2; // true colour
    PutLittleEndian16(tga, 12, 2);
    PutLittleEndian16(tga, 14, 2);
    tga[16] = 24;
    const struct
    {
        const char *name;
        QByteArray bytes;
        int type;
    } crafted[] = {
        {"placeable.wmf", placeable, IMG_TYPE_WMF},
        {"standard.wmf", standardWmf, IMG_TYPE_WMF},
        {"a.emf", emf, IMG_TYPE_EMF},
        {"a.tga", tga, IMG_TYPE_TGA},
        {"text.txt", QByteArray("Hello, this is not a picture at all.\n"), IMG_TYPE_UNKNOWN},
        {"empty", QByteArray(), IMG_TYPE_UNKNOWN},
        {"ppm.ppm", QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\x7f'), IMG_TYPE_UNKNOWN},
        {"short-gif", QByteArray("GIF8"), IMG_TYPE_UNKNOWN},
        {"zeros", QByteArray(200, '\0'), IMG_TYPE_UNKNOWN},
    };
    for (const auto &c : crafted) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImgFileType(folder.write(QString::fromLatin1(c.name), c.bytes)), c.type);
    }
    // A missing file is simply unknown; sniffing reports no type rather than failing.
    EXPECT_EQ(ImgFileType(folder.file(QStringLiteral("missing"))), IMG_TYPE_UNKNOWN);

    // The rest needs convert. Without it the test ends here and passes, unlike the tests that
    // fail.
    if (!HaveConvert())
        return;
    const QString source = SaveSourcePng(folder, photo);
    const struct
    {
        const char *name;
        int type;
    } written[] = {{"a.bmp", IMG_TYPE_BMP}, {"a.pcx", IMG_TYPE_PCX}, {"a.tga", IMG_TYPE_TGA},
        {"rle.tga", IMG_TYPE_TGA}, {"grey.tga", IMG_TYPE_TGA}, {"a.ppm", IMG_TYPE_UNKNOWN}};
    for (const auto &c : written) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name));
        QStringList arguments {source};
        if (std::strcmp(c.name, "rle.tga") == 0)
            arguments << QStringLiteral("-compress") << QStringLiteral("RLE");
        if (std::strcmp(c.name, "grey.tga") == 0)
            arguments << QStringLiteral("-type") << QStringLiteral("Grayscale");
        arguments << path;
        bool ok = false;
        RunConvert(arguments, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ImgFileType(path), c.type);
        // The thumbnail load reads these through our own codecs, whatever the name.
        int w = 0, h = 0;
        // 70 × 70 is larger than the 40 × 30 picture, so the full size is expected.
        const RgbImage image = ImgLoadScaled(path, 70, 70, &w, &h);
        EXPECT_EQ(image.isNull(), c.type == IMG_TYPE_UNKNOWN) << ImgLastError();
        if (c.type != IMG_TYPE_UNKNOWN) {
            EXPECT_EQ(w, 40);
            EXPECT_EQ(h, 30);
            // The same pixels as the format's own reader gives.
            int ow = 0, oh = 0;
            RgbImage own;
            // Each type's own reader is the reference for the pixels the scaled load returns.
            if (c.type == IMG_TYPE_BMP)
                own = ImgBitmapToRgb(ImgLoadBmpBitmap(path), &ow, &oh);
            else if (c.type == IMG_TYPE_PCX)
                own = ImgLoadPcxRgb(path, &ow, &oh);
            else
                own = ImgLoadTgaRgb(path, &ow, &oh);
            EXPECT_EQ(image, own);
        }
    }
}

// ---- The scaled load. ----

TEST(LibCodecsScaled, JpegAtReducedScaleMatchesFullDecodeShrunk)
{
    TempFolder folder;
    struct Case
    {
        int width, height, wantW, wantH, expectW, expectH;
    };
    // The decode scale is the smallest n/8 that still covers the wanted box. 640 × 480 for 200 ×
    // 200 needs 200 × 150: 2/8 gives 160 × 120, too small, so 3/8 gives 240 × 180. 1001 / 8 rounds
    // up to 126 and 333 / 8 to 42.
    const Case cases[] = {
        {1600, 1200, 70, 70, 200, 150}, // 1/8 covers 70 × 52
        {1001, 333, 70, 70, 126, 42}, // odd sizes round up as libjpeg does
        {640, 480, 200, 200, 240, 180}, // 3/8 is the smallest covering 200 × 150
        {300, 100, 400, 400, 300, 100}, // never enlarged: full size
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const RgbImage photo = MakePhoto(c.width, c.height, 11);
        const QString path = folder.file(QStringLiteral("photo.jpg"));
        ASSERT_EQ(ImgSaveJpeg(path, photo.data(), c.width, c.height, 90, 1, 0), 1);
        int fw = 0, fh = 0;
        // fw and fh report the file's full size, not the decoded one.
        const RgbImage scaled = ImgLoadScaled(path, c.wantW, c.wantH, &fw, &fh);
        ASSERT_FALSE(scaled.isNull());
        EXPECT_EQ(fw, c.width);
        EXPECT_EQ(fh, c.height);
        EXPECT_EQ(scaled.width, c.expectW);
        EXPECT_EQ(scaled.height, c.expectH);

        int w = 0, h = 0;
        const RgbImage full = ImgBitmapToRgb(ImgLoadJpegBitmap(path), &w, &h);
        // The reduction that fits the wanted box. For 1600 × 1200 into 70 × 70, r = 1600 / 70 ≈
        // 22.86, giving a 70 × 52 target.
        const double r = std::max(double(c.width) / c.wantW, double(c.height) / c.wantH);
        const int tw = r > 1 ? int(c.width / r) : c.width;
        const int th = r > 1 ? int(c.height / r) : c.height;
        // Both decodes are shrunk to the same target, so the two scales are compared at one size.
        const Difference d = Compare(BoxShrink(scaled, tw, th), BoxShrink(full, tw, th));
        // Box edges fall on different source pixels at the two scales: single pixels at sharp
        // edges differ more, the picture as a whole does not.
        EXPECT_LE(d.mean, 1.5);
        EXPECT_LE(d.p99, 8) << "max " << d.max;
    }
}

TEST(LibCodecsScaled, ChoosesTheCodecByContent)
{
    TempFolder folder;
    const RgbImage photo = MakePhoto(90, 50);
    // A PNG under a .jpg name: the codec must come from the content.
    const QString png = folder.file(QStringLiteral("really-a-png.jpg"));
    ASSERT_EQ(ImgSavePng24(png, photo.data(), 90, 50, 0.45), 1);
    int fw = 0, fh = 0;
    // The result equals the full 90 × 50 picture, not a reduction to 30 × 30.
    EXPECT_EQ(ImgLoadScaled(png, 30, 30, &fw, &fh), photo);
    EXPECT_EQ(fw, 90);
    EXPECT_EQ(fh, 50);
    const QString text = folder.write(QStringLiteral("text.jpg"), QByteArray("not a picture"));
    ImgSetLastError(IMG_NO_ERROR);
    EXPECT_TRUE(ImgLoadScaled(text, 30, 30, &fw, &fh).isNull());
    // Content matching no format gives the format error, not a JPEG error.
    EXPECT_EQ(ImgLastError(), IMG_ERR_FORMAT);
}

TEST(LibCodecsMemory, DecodersTakeBytesInMemory)
{
    TempFolder folder;
    const RgbImage photo = MakePhoto(33, 21);
    const QString path = folder.file(QStringLiteral("a.png"));
    ASSERT_EQ(ImgSavePng24(path, photo.data(), 33, 21, 0.45), 1);
    const QByteArray bytes = ReadAll(path);
    // Built over the bytes of a file our writer produced, so the memory decode can be checked
    // against the picture that was saved.
    imglib::ImgSource source(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    int w = 0, h = 0;
    EXPECT_EQ(imglib::DecodePng(source, &w, &h), photo);
}

// ---- Bitmaps and drawing. ----

TEST(LibCodecsBitmap, ConversionsAndStretchedDrawing)
{
    const RgbImage photo = MakePhoto(19, 11);
    const QImage bitmap = ImgRgbToBitmap(photo.data(), 19, 11);
    ASSERT_EQ(bitmap.format(), QImage::Format_RGB32);
    // Pixel (3, 4) starts at byte (4 · 19 + 3) · 3 of the packed RGB.
    EXPECT_EQ(bitmap.pixel(3, 4),
        qRgb(photo.pixels[(4 * 19 + 3) * 3], photo.pixels[(4 * 19 + 3) * 3 + 1],
            photo.pixels[(4 * 19 + 3) * 3 + 2]));
    int w = 0, h = 0;
    EXPECT_EQ(ImgBitmapToRgb(bitmap, &w, &h), photo);
    EXPECT_EQ(w, 19);
    EXPECT_EQ(h, 11);
    // Other formats are converted first.
    EXPECT_EQ(ImgBitmapToRgb(bitmap.convertToFormat(QImage::Format_RGB888), &w, &h), photo);
    // A null bitmap, null pixels or a zero width each give a null result.
    EXPECT_TRUE(ImgBitmapToRgb(QImage(), &w, &h).isNull());
    EXPECT_TRUE(ImgRgbToBitmap(nullptr, 3, 3).isNull());
    EXPECT_TRUE(ImgRgbToBitmap(photo.data(), 0, 3).isNull());

    // Two flat halves stretched to 40 × 20 at (5, 6) of a grey canvas.
    RgbImage halves(2, 1);
    // A red pixel then a blue one, stretched to 40 × 20.
    halves.pixels = {255, 0, 0, 0, 0, 255};
    QImage canvas(60, 40, QImage::Format_RGB32);
    canvas.fill(qRgb(128, 128, 128));
    {
        QPainter painter(&canvas);
        // The drawing covers x 5–44 and y 6–25, so (4, 6) and (45, 25) lie just outside and must
        // keep the grey.
        EXPECT_EQ(ImgDrawRgb(painter, halves.data(), 2, 1, 5, 6, 40, 20), 1);
    }
    EXPECT_EQ(canvas.pixel(4, 6), qRgb(128, 128, 128));
    EXPECT_EQ(canvas.pixel(45, 25), qRgb(128, 128, 128));
    // The far corners keep their own pure colours.
    EXPECT_EQ(canvas.pixel(5, 6), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(44, 25), qRgb(0, 0, 255));
    // The middle mixes the two source pixels: both red and blue are present, so the stretch blends
    // them rather than copying the nearest one.
    const QRgb middle = canvas.pixel(25, 15);
    EXPECT_GT(qRed(middle), 0);
    EXPECT_GT(qBlue(middle), 0);
}

} // namespace
