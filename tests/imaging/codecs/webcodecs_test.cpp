// WebP, JPEG XL and SVG read as their own libraries read them, the colour conversion as lcms2's
// own tool converts, and WebP and AVIF written so that the libraries' own tools read them back.

#include "imaging/codecs/colour.h"
#include "imaging/codecs/imglib.h"
#include "imaging/imagefile.h"
#include "support/environment.h"
#include "thumbnails/sharedthumbs.h"
#include "thumbnails/thumbbuild.h"
#include "webfixtures.h"

#include <QColorSpace>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <array>
#include <functional>
#include <iostream>
#include <cmath>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <xcb/xcb.h>

namespace {

// One encode-and-compare case: the encoder's options, which format is used, and whether the source
// has transparency.
struct DecodeRow
{
    const char *name;
    QStringList encode; // arguments after the encoder's input and output, placed by the row
    // True picks cjxl, djxl and ImgLoadJxlRgb; false picks cwebp, dwebp and ImgLoadWebpRgb.
    bool jxl;
    bool alpha;
    // The largest per-channel difference allowed between our decode and the library tool's; only
    // jxl-lossy allows 1, so even lossy WebP must match dwebp exactly.
    int tolerance;
};

RgbImage LoadByReader(const QString &path, bool jxl, int *w, int *h)
{
    return jxl ? ImgLoadJxlRgb(path, w, h) : ImgLoadWebpRgb(path, w, h);
}

// Names the encoded file after the row plus .jxl or .webp; cjxl takes input and output before its
// options, while cwebp takes options, then input, -o and output. An empty path means the tool
// failed.
QString Encode(const TempFolder &folder, const DecodeRow &row, const QString &source)
{
    const QString out = folder.file(QString::fromLatin1(row.name) + (row.jxl ? ".jxl" : ".webp"));
    const QStringList arguments = row.jxl
        ? QStringList {source, out} + row.encode
        : row.encode + QStringList {source, QStringLiteral("-o"), out};
    return RunTool(row.jxl ? QStringLiteral("cjxl") : QStringLiteral("cwebp"), arguments) ? out
                                                                                            : QString();
}

RgbImage LibraryDecode(const TempFolder &folder, const QString &path, bool jxl)
{
    // The reference PNG is named from the file's base name, so each row gets its own, e.g.
    // webp-lossy-reference.png.
    const QString out = folder.file(QFileInfo(path).completeBaseName() + "-reference.png");
    const bool ok = jxl ? RunTool(QStringLiteral("djxl"), {path, out})
                        : RunTool(QStringLiteral("dwebp"), {path, QStringLiteral("-o"), out});
    // A null image when the tool fails; callers assert against it.
    return ok ? ReadOnWhite(out) : RgbImage();
}

// Four WebP rows, lossy and lossless, each with and without alpha, then three JXL rows; -exact
// makes cwebp keep the colour under fully transparent pixels in the lossless alpha row.
const DecodeRow kDecodeRows[] = {
    {"webp-lossy", {"-quiet", "-q", "80"}, false, false, 0},
    {"webp-lossless", {"-quiet", "-lossless"}, false, false, 0},
    {"webp-lossy-alpha", {"-quiet", "-q", "70"}, false, true, 0},
    {"webp-lossless-alpha", {"-quiet", "-lossless", "-exact"}, false, true, 0},
    {"jxl-lossless", {"-d", "0", "--quiet"}, true, false, 0},
    {"jxl-lossy", {"-d", "1", "--quiet"}, true, false, 1},
    {"jxl-lossless-alpha", {"-d", "0", "--quiet"}, true, true, 0},
};

} // namespace

TEST(WebCodecs, PicturesReadAsTheLibrariesOwnDecodersReadThem)
{
    // The test fails outright rather than skipping when any of the four tools is missing.
    ASSERT_TRUE(HaveTool("cwebp") && HaveTool("dwebp") && HaveTool("cjxl") && HaveTool("djxl"));
    TempFolder folder;
    for (const DecodeRow &row : kDecodeRows) {
        SCOPED_TRACE(row.name);
        // The same source name is rewritten for every row, so each encode reads the pattern made
        // for that row's alpha setting.
        const QString source = SavePng(folder, QStringLiteral("source.png"),
            Pattern(61, 43, row.alpha));
        const QString path = Encode(folder, row, source);
        ASSERT_FALSE(path.isEmpty());
        const RgbImage reference = LibraryDecode(folder, path, row.jxl);
        ASSERT_FALSE(reference.isNull());
        int w = 0, h = 0;
        const RgbImage ours = LoadByReader(path, row.jxl, &w, &h);
        EXPECT_EQ(w, 61);
        EXPECT_EQ(h, 43);
        EXPECT_LE(MaxDifference(ours, reference), row.tolerance);
        // The size operation, the thumbnail load and the file loader agree with the reader.
        int sw = 0, sh = 0;
        // The size call returns 1 and must report the same 61 × 43 as the decode.
        EXPECT_EQ(row.jxl ? ImgJxlSize(path, &sw, &sh) : ImgWebpSize(path, &sw, &sh), 1);
        EXPECT_EQ(sw, 61);
        EXPECT_EQ(sh, 43);
        EXPECT_EQ(ImgFileType(path), row.jxl ? IMG_TYPE_JXL : IMG_TYPE_WEBP);
        EXPECT_EQ(MaxDifference(ImgLoadScaled(path, 16, 16, nullptr, nullptr), ours), 0);
        int lw = 0, lh = 0;
        // path.right(4) hands the loader ".jxl" for JXL files but "webp", without the dot, for
        // WebP files.
        const QImage bitmap = LoadImageFile(path, path.right(4), &lw, &lh);
        EXPECT_EQ(lw, 61);
        int bw = 0, bh = 0;
        // The bitmap, turned back into packed RGB, must match the reader's pixels byte for byte.
        EXPECT_EQ(MaxDifference(ImgBitmapToRgb(bitmap, &bw, &bh), ours), 0);
        // Only webp-lossless and jxl-lossless end with this word; the lossless alpha rows end in
        // -alpha and are left out of this exact check.
        if (QByteArray(row.name).endsWith("lossless")) {
            int pw = 0, ph = 0;
            EXPECT_EQ(MaxDifference(ours, ImgLoadPngRgb(source, &pw, &ph)), 0)
                << "a lossless file holds the source exactly";
        }
    }
}

TEST(WebCodecs, AnAnimatedWebpShowsItsFirstFrame)
{
    ASSERT_TRUE(HaveTool("img2webp"));
    TempFolder folder;
    const QImage first = Pattern(32, 24, false);
    QImage second = first;
    // The second frame is solid green, so any of its pixels showing would differ from a.png.
    second.fill(qRgb(0, 200, 0));
    const QString a = SavePng(folder, "a.png", first);
    const QString b = SavePng(folder, "b.png", second);
    const QString path = folder.file("moving.webp");
    // Frame a is shown first for 100 milliseconds, then frame b; -lossless keeps a's pixels exact,
    // so the difference can be 0.
    ASSERT_TRUE(RunTool("img2webp", {"-lossless", a, "-d", "100", b, "-o", path}));
    int w = 0, h = 0;
    const RgbImage shown = ImgLoadWebpRgb(path, &w, &h);
    int pw = 0, ph = 0;
    EXPECT_EQ(MaxDifference(shown, ImgLoadPngRgb(a, &pw, &ph)), 0);
    // The viewer's bitmap is composed by the same decoder.
    int bw = 0, bh = 0;
    EXPECT_EQ(MaxDifference(ImgBitmapToRgb(LoadImageFile(path, ".webp", &w, &h), &bw, &bh), shown), 0);
}

namespace {

// A 40 × 30 drawing whose left half is red and right half blue, meeting at x = 20; the last
// rectangle has no fill and changes no pixel.
const char kDrawing[]
    = "<?xml version=\"1.0\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">"
      "<rect x=\"0\" y=\"0\" width=\"20\" height=\"30\" fill=\"#ff0000\"/>"
      "<rect x=\"20\" y=\"0\" width=\"20\" height=\"30\" fill=\"#0000ff\"/>"
      "<rect x=\"30\" y=\"20\" width=\"10\" height=\"10\" fill=\"none\"/></svg>\n";

std::array<int, 3> At(const RgbImage &rgb, int x, int y)
{
    // Three bytes per pixel, rows of width × 3 bytes: pixel (5, 5) of a 40-wide image starts at
    // byte (5 × 40 + 5) × 3 = 615.
    const std::uint8_t *p = rgb.data() + (std::size_t(y) * rgb.width + x) * 3;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(WebCodecs, SvgIsDrawnSharpAtTheSizeAskedFor)
{
    TempFolder folder;
    const QString plain = folder.write("drawing.svg", QByteArray(kDrawing));
    // -k keeps the plain file and -n leaves the name and time stamp out of the gzip header; the
    // .gz copy is then renamed to .svgz.
    ASSERT_TRUE(RunTool("gzip", {"-k", "-n", plain}));
    const QString packed = folder.file("drawing.svgz");
    ASSERT_TRUE(QFile::rename(plain + ".gz", packed));
    for (const QString &path : {plain, packed}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ImgFileType(path), IMG_TYPE_SVG);
        int w = 0, h = 0;
        // Zero width and height ask for the drawing's own size, 40 × 30.
        const RgbImage own = ImgLoadSvgRgb(path, 0, 0, &w, &h);
        ASSERT_EQ(own.width, 40);
        ASSERT_EQ(own.height, 30);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(At(own, 5, 5), (std::array<int, 3> {255, 0, 0}));
        EXPECT_EQ(At(own, 35, 5), (std::array<int, 3> {0, 0, 255}));
        // Ten times larger, drawn again: the edge between the halves stays one pixel sharp.
        const RgbImage large = ImgLoadSvgRgb(path, 400, 300, &w, &h);
        ASSERT_EQ(large.width, 400);
        ASSERT_EQ(large.height, 300);
        EXPECT_EQ(w, 40) << "the drawing's own size is reported";
        // At 400 wide the halves meet at x = 200, so pixel 199 is pure red and pixel 200 pure
        // blue, with no blended column between them.
        EXPECT_EQ(At(large, 199, 150), (std::array<int, 3> {255, 0, 0}));
        EXPECT_EQ(At(large, 200, 150), (std::array<int, 3> {0, 0, 255}));
        // A thumbnail is drawn at the thumbnail's size, not shrunk from the own size.
        int fw = 0, fh = 0;
        // A 120 × 120 box fits the 4:3 drawing as 120 × 90, where the halves meet at x = 60; fw
        // still reports the own width, 40.
        const RgbImage thumb = ImgLoadScaled(path, 120, 120, &fw, &fh);
        EXPECT_EQ(thumb.width, 120);
        EXPECT_EQ(thumb.height, 90);
        EXPECT_EQ(fw, 40);
        EXPECT_EQ(At(thumb, 59, 45), (std::array<int, 3> {255, 0, 0}));
        EXPECT_EQ(At(thumb, 60, 45), (std::array<int, 3> {0, 0, 255}));
    }
}

namespace {

// A broken file, and the error code ImgLastError must give once the file is refused.
struct BadFile
{
    const char *name;
    QByteArray bytes;
    int error;
};

// XORs every third byte with 0x5A from offset `from` to the end; bytes before `from` stay as they
// were. Taking the array by value leaves the caller's copy untouched.
QByteArray Flipped(QByteArray bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); i += 3)
        bytes[i] = char(bytes[i] ^ 0x5A);
    return bytes;
}

long PeakKilobytes()
{
    // ru_maxrss is the peak resident size, in kilobytes on Linux; the difference between two
    // readings shows how far the peak rose in between.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(WebCodecs, TruncatedDamagedAndLyingFilesAreRefusedQuickly)
{
    TempFolder folder;
    const QString source = SavePng(folder, "source.png", Pattern(300, 200, true));
    const QString webp = folder.file("good.webp");
    const QString jxl = folder.file("good.jxl");
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-q", "80", source, "-o", webp}));
    ASSERT_TRUE(RunTool("cjxl", {source, jxl, "-d", "1", "--quiet"}));
    const QByteArray w = ReadAll(webp);
    const QByteArray j = ReadAll(jxl);
    QByteArray lyingWebp = w;
    // VP8X canvas and the frame's own size (14 bits each) both claim 16383 × 16383.
    const qsizetype vp8 = lyingWebp.indexOf("VP8 ");
    ASSERT_GT(vp8, 0);
    // After the chunk's 8-byte header, the 3-byte frame tag and the 3-byte start code, the frame's
    // width sits at +14 and its height at +16, each 16 bits little-endian; 0xFF, 0x3F sets the
    // 14-bit size to 16383 and the two scale bits above it to zero.
    for (qsizetype at : {vp8 + 14, vp8 + 16}) {
        lyingWebp[at] = char(0xFF);
        lyingWebp[at + 1] = char(0x3F);
    }
    // The edits at 24 and 27 rely on this layout: a VP8X chunk right after the 12-byte RIFF
    // header, with the canvas fields following its 4-byte size and 4 bytes of flags.
    ASSERT_TRUE(lyingWebp.mid(12, 4) == "VP8X");
    // Bytes 0xFE, 0x3F, 0 read little-endian as 16382, so the canvas also claims 16383 on each
    // side.
    for (qsizetype at : {24, 27}) { // 24 bits each, the size less one
        lyingWebp[at] = char(0xFE);
        lyingWebp[at + 1] = char(0x3F);
        lyingWebp[at + 2] = 0;
    }
    const QByteArray svg(kDrawing);
    QByteArray lyingSvg = svg;
    // The lying SVG claims 9,000,000 × 9,000,000 while drawing the same elements.
    lyingSvg.replace("width=\"40\" height=\"30\"", "width=\"9000000\" height=\"9000000\"");
    const BadFile files[] = {
        {"cut.webp", w.left(w.size() / 2), IMG_ERR_BAD_WEBP},
        {"head.webp", w.left(30), IMG_ERR_BAD_WEBP},
        {"damaged.webp", Flipped(w, 40), IMG_ERR_BAD_WEBP},
        {"lying.webp", lyingWebp, IMG_ERR_BAD_WEBP},
        {"cut.jxl", j.left(j.size() / 2), IMG_ERR_BAD_JXL},
        {"head.jxl", j.left(20), IMG_ERR_BAD_JXL},
        {"damaged.jxl", Flipped(j, 30), IMG_ERR_BAD_JXL},
        {"cut.svg", svg.left(svg.size() / 2), IMG_ERR_BAD_SVG},
        {"damaged.svg", svg.left(60) + QByteArray("\x01\x02<<>>&&\"") + svg.mid(70),
            IMG_ERR_BAD_SVG},
        {"lying.svg", lyingSvg, IMG_ERR_BAD_SVG},
    };
    for (const BadFile &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = folder.write(QString::fromLatin1(file.name), file.bytes);
        // Each file's rise in peak memory is measured from here, across both loads.
        const long before = PeakKilobytes();
        QElapsedTimer timer;
        timer.start();
        int width = 0, height = 0;
        // Both the viewer's loader and the thumbnail load must refuse the file.
        const QImage bitmap = LoadImageFile(path, path.right(4), &width, &height);
        EXPECT_TRUE(bitmap.isNull());
        const RgbImage thumb = ImgLoadScaled(path, 128, 128, nullptr, nullptr);
        EXPECT_TRUE(thumb.isNull());
        // Checked after the thumbnail load, so this is the code that load left behind.
        EXPECT_EQ(ImgLastError(), file.error);
        // Both loads together must finish in under 200 milliseconds and raise the peak resident
        // size by less than 100 × 1024 kilobytes.
        EXPECT_LT(timer.elapsed(), 200);
        EXPECT_LT(PeakKilobytes() - before, 100 * 1024);
    }
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_WEBP), QStringLiteral("Bad WebP file"));
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_JXL), QStringLiteral("Bad JXL file"));
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_SVG), QStringLiteral("Bad SVG file"));
}

namespace {

// Pairs a way to write a picture carrying an ICC profile in one container with a way to read that
// file's stored pixels without conversion.
struct ProfileRow
{
    const char *name;
    // Writes the picture with the profile; returns the path.
    std::function<QString(const TempFolder &, const QImage &, const QByteArray &)> write;
    // The file's pixels as stored, read without any conversion.
    std::function<RgbImage(const QString &)> stored;
};

// Adapts a reader that has width and height outputs to the one-argument form the rows store.
RgbImage StoredBy(RgbImage (*load)(const QString &, int *, int *), const QString &path)
{
    int w = 0, h = 0;
    return load(path, &w, &h);
}

// A JPEG's stored pixels are taken from the bitmap load and repacked as RGB.
RgbImage StoredJpeg(const QString &path)
{
    int w = 0, h = 0;
    return ImgBitmapToRgb(ImgLoadJpegBitmap(path), &w, &h);
}

// Tags a copy with the profile as its colour space before saving at quality 95, so the caller's
// picture stays untagged; an empty path means the save failed.
QString WriteWithQt(const TempFolder &folder, const QString &name, const char *format,
    const QImage &picture, const QByteArray &icc)
{
    QImage copy = picture;
    copy.setColorSpace(QColorSpace::fromIccProfile(icc));
    const QString path = folder.file(name);
    return copy.save(path, format, 95) ? path : QString();
}

// Five containers, each holding the profile in its own place, as the row names say: JPEG APP2, PNG
// iCCP, a TIFF tag, a WebP ICCP chunk and JXL's own profile.
const ProfileRow kProfileRows[] = {
    {"jpeg-app2",
        [](const TempFolder &f, const QImage &p, const QByteArray &icc) {
            return WriteWithQt(f, "p.jpg", "JPEG", p, icc);
        },
        StoredJpeg},
    {"png-iccp",
        [](const TempFolder &f, const QImage &p, const QByteArray &icc) {
            return WriteWithQt(f, "p.png", "PNG", p, icc);
        },
        [](const QString &path) { return StoredBy(ImgLoadPngRgb, path); }},
    {"tiff-tag",
        [](const TempFolder &f, const QImage &p, const QByteArray &icc) {
            const QString path = f.file("p.tif");
            int w = 0, h = 0;
            return WriteTiffWithProfile(path, ImgBitmapToRgb(p, &w, &h), icc) ? path : QString();
        },
        [](const QString &path) { return StoredBy(ImgLoadTiffRgb, path); }},
    {"webp-iccp",
        [](const TempFolder &f, const QImage &p, const QByteArray &icc) {
            // The profile travels in the intermediate PNG; -metadata icc makes cwebp copy it into
            // the WebP.
            const QString png = SavePng(f, "for-webp.png", p, icc);
            const QString path = f.file("p.webp");
            return RunTool("cwebp", {"-quiet", "-lossless", "-metadata", "icc", png, "-o", path})
                ? path
                : QString();
        },
        [](const QString &path) { return StoredBy(ImgLoadWebpRgb, path); }},
    {"jxl-icc",
        [](const TempFolder &f, const QImage &p, const QByteArray &icc) {
            const QString png = SavePng(f, "for-jxl.png", p, icc);
            const QString path = f.file("p.jxl");
            // -d 0 is lossless, so the stored pixels are the pattern's.
            return RunTool("cjxl", {png, path, "-d", "0", "--quiet"}) ? path : QString();
        },
        [](const QString &path) { return StoredBy(ImgLoadJxlRgb, path); }},
};

} // namespace

TEST(Colour, APictureWithAProfileIsShownAsTificcConvertsIt)
{
    ASSERT_TRUE(HaveTool("tificc"));
    // An empty display profile is the sRGB default; setting it first stops any earlier test's
    // display from carrying over.
    ImgSetDisplayProfile({});
    const QByteArray p3 = DisplayP3Profile();
    ASSERT_FALSE(p3.isEmpty());
    for (const ProfileRow &row : kProfileRows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const QString path = row.write(folder, Pattern(64, 48, false), p3);
        ASSERT_FALSE(path.isEmpty());
        const RgbImage stored = row.stored(path);
        ASSERT_FALSE(stored.isNull());
        // tificc's conversion of the stored pixels with the P3 profile is the reference.
        const RgbImage expected = TificcConvert(folder, stored, p3);
        ASSERT_FALSE(expected.isNull());
        // Without a shift above 20, the comparisons below could not tell a conversion from none.
        ASSERT_GT(MaxDifference(stored, expected), 20) << "the profile changes the colours";
        // The thumbnail load converts for the display.
        const RgbImage thumb = ImgLoadScaled(path, 0, 0, nullptr, nullptr);
        // The thumbnail load must come within 1 of tificc on every channel.
        EXPECT_LE(MaxDifference(thumb, expected), 1);
        // The loader keeps the file's pixels; what is shown is converted.
        int w = 0, h = 0;
        const QImage bitmap = LoadImageFile(path, path.right(4), &w, &h);
        int bw = 0, bh = 0;
        EXPECT_EQ(MaxDifference(ImgBitmapToRgb(bitmap, &bw, &bh), stored), 0);
        EXPECT_LE(MaxDifference(ImgBitmapToRgb(ImgForDisplay(bitmap), &bw, &bh), expected), 1);
    }
}

TEST(Colour, PicturesAreConvertedToTheDisplaysProfile)
{
    TempFolder folder;
    const QString adobe = folder.write("adobe.icc", AdobeRgbProfile());
    const QString path = SavePng(folder, "plain.png", Pattern(50, 40, false));
    int w = 0, h = 0;
    const RgbImage stored = ImgLoadPngRgb(path, &w, &h);
    // With no input profile and the Adobe RGB file as output, tificc gives what an Adobe RGB
    // display should show.
    const RgbImage expected = TificcConvert(folder, stored, {}, adobe);
    ASSERT_GT(MaxDifference(stored, expected), 20);
    ImgSetDisplayProfile(AdobeRgbProfile());
    // Both the thumbnail load and ImgForDisplay convert for the display profile in force when they
    // are called.
    const RgbImage shown = ImgLoadScaled(path, 0, 0, nullptr, nullptr);
    const QImage bitmap = LoadImageFile(path, ".png", &w, &h);
    const QImage forDisplay = ImgForDisplay(bitmap);
    // Restored before the checks, so no failing check can leave later tests on Adobe RGB.
    ImgSetDisplayProfile({});
    EXPECT_LE(MaxDifference(shown, expected), 1);
    int bw = 0, bh = 0;
    EXPECT_LE(MaxDifference(ImgBitmapToRgb(forDisplay, &bw, &bh), expected), 1);
    // Back on sRGB, an untagged picture is shown as it is stored.
    EXPECT_EQ(ImgForDisplay(bitmap).cacheKey(), bitmap.cacheKey());
}

TEST(Colour, AProfileThatIsSrgbUnderAnotherNameCostsNoConversion)
{
    ImgSetDisplayProfile({});
    TempFolder folder;
    // The embedded profile is Qt's own sRGB: a real tag whose colours are sRGB anyway.
    const QString path = SavePng(folder, "srgb.png", Pattern(40, 30, false),
        QColorSpace(QColorSpace::SRgb).iccProfile());
    int w = 0, h = 0;
    const QImage bitmap = LoadImageFile(path, ".png", &w, &h);
    ASSERT_FALSE(ImgTaggedProfile(bitmap).isEmpty());
    // Equal cache keys mean ImgForDisplay handed back the same image rather than a converted copy.
    EXPECT_EQ(ImgForDisplay(bitmap).cacheKey(), bitmap.cacheKey());
    // The same profile on a display that is not sRGB is converted.
    ImgSetDisplayProfile(AdobeRgbProfile());
    const QImage shown = ImgForDisplay(bitmap);
    ImgSetDisplayProfile({});
    // A new cache key and a shift above 20 show the tag is honoured once the display differs.
    EXPECT_NE(shown.cacheKey(), bitmap.cacheKey());
    int bw = 0, bh = 0;
    EXPECT_GT(MaxDifference(ImgBitmapToRgb(shown, &bw, &bh), ImgBitmapToRgb(bitmap, &w, &h)), 20);
}

TEST(Colour, ADamagedProfileIsIgnored)
{
    ImgSetDisplayProfile({});
    const QByteArray p3 = DisplayP3Profile();
    // Half a profile, plain words, and a profile with every third byte from offset 20 changed.
    const QByteArray damaged[] = {
        p3.left(p3.size() / 2),
        QByteArray("not a colour profile at all, only words"),
        Flipped(p3, 20),
    };
    for (const QByteArray &profile : damaged) {
        TempFolder folder;
        const QString path = folder.file("damaged.tif");
        int w = 0, h = 0;
        const RgbImage stored = ImgBitmapToRgb(Pattern(40, 30, false), &w, &h);
        ASSERT_TRUE(WriteTiffWithProfile(path, stored, profile));
        // Both loads must behave as if there were no profile at all: the pixels exactly as stored.
        EXPECT_EQ(MaxDifference(ImgLoadScaled(path, 0, 0, nullptr, nullptr), stored), 0);
        const QImage bitmap = LoadImageFile(path, ".tif", &w, &h);
        int bw = 0, bh = 0;
        EXPECT_EQ(MaxDifference(ImgBitmapToRgb(ImgForDisplay(bitmap), &bw, &bh), stored), 0);
    }
}

// Every level of vector instructions the processor has gives the portable path's pixels, and
// those are lcms2's: each channel's extremes and steps through the range, in every combination,
// over a width that leaves a tail after the vector blocks and enough rows for two threads.
TEST(Colour, EveryVectorLevelConvertsAsTificc)
{
    // A 1024-entry table of x squared, so this transfer is a table rather than a formula; entry
    // 512 is lround(0.50049² × 65535) = 16416.
    QList<std::uint16_t> curve;
    for (int i = 0; i < 1024; ++i)
        curve.append(std::uint16_t(std::lround(std::pow(i / 1023.0, 2.0) * 65535)));
    const QByteArray p3 = DisplayP3Profile();
    const QByteArray adobe = AdobeRgbProfile();
    const struct
    {
        const char *name;
        QByteArray from;
        QByteArray to;
    } rows[] = {
        {"p3 on srgb", p3, {}},
        {"adobe rgb on srgb", adobe, {}},
        {"prophoto on srgb", QColorSpace(QColorSpace::ProPhotoRgb).iccProfile(), {}},
        {"linear light on srgb",
            QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear).iccProfile(), {}},
        {"tabled curve on srgb", QColorSpace(QColorSpace::Primaries::DciP3D65, curve).iccProfile(), {}},
        {"srgb on adobe rgb", {}, adobe},
        {"p3 on adobe rgb", p3, adobe},
        {"srgb under its name on p3", QColorSpace(QColorSpace::SRgb).iccProfile(), p3},
    };
    // Steps of 5 from 0 to 255 give 52 values, plus seven more near the ends and the middle: 59 in
    // all, so 59³ = 205379 combinations, fewer than the 999 × 300 = 299700 pixels.
    std::vector<std::uint8_t> values;
    for (int v = 0; v < 256; v += 5)
        values.push_back(std::uint8_t(v));
    values.insert(values.end(), {1, 2, 3, 128, 252, 253, 254});
    const int width = 999, height = 300;
    QImage picture(width, height, QImage::Format_RGB32);
    std::size_t n = 0;
    const std::size_t count = values.size();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x, ++n) {
            // k counts through the combinations with red changing fastest: pixel 60 has k = 60,
            // red values[1] = 5, green values[1] = 5, blue values[0] = 0.
            const std::size_t k = n % (count * count * count);
            line[x] = qRgb(values[k % count], values[k / count % count], values[k / count / count]);
        }
    }
    int w = 0, h = 0;
    const RgbImage stored = ImgBitmapToRgb(picture, &w, &h);
    // The highest vector level this processor offers; every level from 0 up to it is compared.
    const int best = ImgColourVectorLevel();
    std::cout << "vector levels compared: 0.." << best << std::endl;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        // An empty target means the default display; otherwise the target profile is written to a
        // file for tificc.
        const QString display = row.to.isEmpty() ? QString() : folder.write("display.icc", row.to);
        const RgbImage expected = TificcConvert(folder, stored, row.from, display);
        ASSERT_FALSE(expected.isNull());
        // Every row must move colours by more than 20, or matching tificc would prove nothing.
        ASSERT_GT(MaxDifference(stored, expected), 20) << "the profiles change the colours";
        RgbImage portable;
        for (int level = 0; level <= best; ++level) {
            SCOPED_TRACE(level);
            // Caps the vector level for both conversions below.
            ImgLimitColourVectors(level);
            QImage converted = picture.copy();
            // Converts the bitmap in place from row.from to row.to; as the row names show, an
            // empty side stands for sRGB.
            const bool done = ImgConvertBitmap(converted, row.from, row.to);
            // Packed RGB (the thumbnails' and scaled loads' pixels) the same way.
            RgbImage packed = stored;
            const bool packedDone
                = ImgConvertRgb(packed.data(), packed.width, packed.height, row.from, row.to);
            // The cap is set to 2 before the asserts, so a failing assert does not return with the
            // lower cap still in force.
            ImgLimitColourVectors(2);
            ASSERT_TRUE(done);
            ASSERT_TRUE(packedDone);
            const RgbImage shown = ImgBitmapToRgb(converted, &w, &h);
            EXPECT_LE(MaxDifference(shown, expected), 1);
            // Packed RGB and the bitmap must agree exactly, and each must be within 1 of tificc.
            EXPECT_EQ(MaxDifference(packed, shown), 0);
            // Level 0 is the portable path; each higher level must reproduce its pixels exactly.
            if (level == 0)
                portable = shown;
            else
                EXPECT_EQ(MaxDifference(shown, portable), 0);
        }
    }
}

TEST(Colour, EachPairOfProfilesGetsOneTransform)
{
    ImgSetDisplayProfile({});
    // A profile no other test uses, so its transform cannot have been built yet.
    const QByteArray profile
        = QColorSpace(QColorSpace::Primaries::ProPhotoRgb, 1.9f).iccProfile();
    TempFolder folder;
    const QString a = SavePng(folder, "a.png", Pattern(30, 20, false), profile);
    const QString b = SavePng(folder, "b.png", Pattern(20, 30, false), profile);
    // Six loads of two files sharing one profile must add exactly one transform to the count.
    const int before = ImgColourTransformsBuilt();
    for (int round = 0; round < 3; ++round) {
        for (const QString &path : {a, b})
            ASSERT_FALSE(ImgLoadScaled(path, 0, 0, nullptr, nullptr).isNull());
    }
    EXPECT_EQ(ImgColourTransformsBuilt(), before + 1);
}

TEST(WebpAvifWriting, SavedWebpIsReadBackByDwebp)
{
    TempFolder folder;
    const QImage picture = Pattern(57, 41, false);
    int w = 0, h = 0;
    const RgbImage source = ImgBitmapToRgb(picture, &w, &h);
    const QString png = SavePng(folder, "source.png", picture);
    qint64 previousSize = 0;
    // 90 comes first, so the quality 20 file can be compared with the size before it.
    for (const int quality : {90, 20}) {
        SCOPED_TRACE(quality);
        const QString path = folder.file(QString("q%1.webp").arg(quality));
        // Last argument 0 here; the exact file below passes 1, and its decode must match the
        // source exactly.
        ASSERT_EQ(ImgSaveWebp(path, source.data(), w, h, quality, 0), 1);
        const RgbImage back = LibraryDecode(folder, path, false);
        ASSERT_FALSE(back.isNull());
        // As close to the source as cwebp's own file at that quality.
        const QString theirs = folder.file(QString("cwebp%1.webp").arg(quality));
        ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-q", QString::number(quality), png, "-o", theirs}));
        const double reference = MeanDifference(LibraryDecode(folder, theirs, false), source);
        // The mean error may exceed that of cwebp's own file at the same quality by at most 0.5; a
        // mean above 0 shows the lossy path was taken.
        EXPECT_LE(MeanDifference(back, source), reference + 0.5);
        EXPECT_GT(MeanDifference(back, source), 0.0);
        if (previousSize > 0) {
            EXPECT_LT(QFileInfo(path).size(), previousSize) << "lower quality, smaller file";
        }
        previousSize = QFileInfo(path).size();
    }
    const QString exactPath = folder.file("exact.webp");
    ASSERT_EQ(ImgSaveWebp(exactPath, source.data(), w, h, 75, 1), 1);
    EXPECT_EQ(MaxDifference(LibraryDecode(folder, exactPath, false), source), 0);
    // The profile and EXIF go into their chunks, as webpmux finds them.
    const QByteArray icc = DisplayP3Profile();
    // A 14-byte EXIF block, compared byte for byte after webpmux extracts it.
    const QByteArray exif = QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    const QString tagged = folder.file("tagged.webp");
    ASSERT_EQ(ImgSaveWebp(tagged, source.data(), w, h, 80, 0, icc, exif), 1);
    const QString gotIcc = folder.file("got.icc");
    const QString gotExif = folder.file("got.exif");
    ASSERT_TRUE(RunTool("webpmux", {"-get", "icc", tagged, "-o", gotIcc}));
    ASSERT_TRUE(RunTool("webpmux", {"-get", "exif", tagged, "-o", gotExif}));
    EXPECT_EQ(ReadAll(gotIcc), icc);
    EXPECT_EQ(ReadAll(gotExif), exif);
    // The extra chunks must not stop dwebp from decoding the picture.
    EXPECT_FALSE(LibraryDecode(folder, tagged, false).isNull());
}

TEST(WebpAvifWriting, SavedAvifIsReadBackByHeifConvert)
{
    // Where no AV1 encoder is present, the assertion fails rather than skips.
    ASSERT_TRUE(ImgCanSaveAvif()) << "this system's libheif has an AV1 encoder";
    TempFolder folder;
    int w = 0, h = 0;
    const RgbImage source = ImgBitmapToRgb(Pattern(64, 48, false), &w, &h);
    const QString path = folder.file("saved.avif");
    ASSERT_EQ(ImgSaveAvif(path, source.data(), w, h, 90), 1);
    const QString back = folder.file("back.png");
    ASSERT_TRUE(RunTool("heif-convert", {path, back}));
    const RgbImage decoded = ReadOnWhite(back);
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 48);
    // At quality 90 the mean difference after heif-convert must stay under 8.
    EXPECT_LT(MeanDifference(decoded, source), 8.0);
}

TEST(WebpAvifWriting, SaveImageFileWritesByTheSuffixAndKeepsTheSourcesProfile)
{
    TempFolder folder;
    const QByteArray p3 = DisplayP3Profile();
    // A P3-tagged JPEG whose profile the saves must keep.
    const QString source = WriteWithQt(folder, "source.jpg", "JPEG", Pattern(40, 30, false), p3);
    int w = 0, h = 0;
    const QImage bitmap = LoadImageFile(source, ".jpg", &w, &h);
    int bw = 0, bh = 0;
    const RgbImage pixels = ImgBitmapToRgb(bitmap, &bw, &bh);
    // COPY2.WEBP shows the suffix is matched regardless of case; path.right(4) passes "webp",
    // "WEBP" or "avif".
    for (const char *name : {"copy.webp", "COPY2.WEBP", "copy3.avif"}) {
        SCOPED_TRACE(name);
        const QString path = folder.file(name);
        // An empty string means success; otherwise it holds the failure text, which the assert
        // prints.
        const QString failure = WriteImageFile(path, path.right(4), pixels.data(), bw, bh,
            KeepMetadataFrom(source, bw, bh), kJpegSaveQuality, false);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        if (QByteArray(name).toLower().endsWith(".webp")) {
            // The source's own pixels and profile, never the display's.
            EXPECT_EQ(ImgFileIccProfile(path), p3);
            const RgbImage back = LibraryDecode(folder, path, false);
            // Mean difference under 12 at the JPEG save quality.
            EXPECT_LT(MeanDifference(back, pixels), 12);
        } else {
            EXPECT_TRUE(RunTool("heif-convert", {path, folder.file("avif-back.png")}));
        }
    }
    // Lossless on request.
    const QString exact = folder.file("exact.webp");
    // The final true asks for lossless, and its decode must match exactly; the extension is given
    // here without a dot.
    ASSERT_TRUE(WriteImageFile(exact, "webp", pixels.data(), bw, bh, {}, kJpegSaveQuality, true)
            .isEmpty());
    EXPECT_EQ(MaxDifference(LibraryDecode(folder, exact, false), pixels), 0);
    // A place that takes no file: the failure is told and nothing appears.
    const QString blocked = folder.write("plain-file", "x") + "/under.webp";
    EXPECT_FALSE(WriteImageFile(blocked, "webp", pixels.data(), bw, bh).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(blocked));
}

TEST(SharedThumbnails, TheNewFormatsAreKeptAndServedAsTheOldOnes)
{
    TempFolder cache;
    // XDG_CACHE_HOME points to a temporary folder, so shared thumbnails are written and read
    // there.
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    TempFolder folder;
    const QString png = SavePng(folder, "big.png", Pattern(400, 300, false));
    const QString webp = folder.file("big.webp");
    const QString jxl = folder.file("big.jxl");
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-q", "80", png, "-o", webp}));
    ASSERT_TRUE(RunTool("cjxl", {png, jxl, "-d", "1", "--quiet"}));
    const QString svg = folder.write("big.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
        "<rect width=\"200\" height=\"300\" fill=\"#ff0000\"/>"
        "<rect x=\"200\" width=\"200\" height=\"300\" fill=\"#0000ff\"/></svg>");
    CellStyle style;
    style.imageColor = 0x00C0FFFF;
    for (const QString &path : {webp, jxl, svg}) {
        SCOPED_TRACE(path.toStdString());
        ThumbnailJob job;
        job.index = 0;
        job.picturePath = path;
        // The extension is passed with its dot, e.g. ".jxl".
        job.extension = QLatin1Char('.') + QFileInfo(path).suffix();
        job.kind = MediaKindImage;
        const ThumbnailCell built = BuildThumbnailCell(job, style);
        // The cell reports the picture's full 400 × 300 size, not the thumbnail's.
        ASSERT_TRUE(built.success);
        EXPECT_EQ(built.width, 400);
        EXPECT_EQ(built.height, 300);
        // Written to the desktop's cache and served from it the next time.
        ASSERT_TRUE(QFileInfo(SharedThumbnailPath(path, 128)).isFile());
        SharedThumbnail shared;
        ASSERT_TRUE(ReadSharedThumbnail(path, 128, shared));
        EXPECT_EQ(shared.width, 400);
        EXPECT_EQ(shared.height, 300);
        // The larger side is 128, the size asked of the cache.
        EXPECT_EQ(std::max(shared.picture.width(), shared.picture.height()), 128);
        // An entry another program wrote without the size keys: the size comes from the file.
        QImage entry(128, 96, QImage::Format_RGB32);
        entry.fill(Qt::green);
        // A URI and MTime that match the file make ReadSharedThumbnail accept the entry even
        // without the size keys.
        entry.setText("Thumb::URI", QString::fromLatin1(SharedThumbnailUri(path)));
        entry.setText("Thumb::MTime",
            QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        ASSERT_TRUE(entry.save(SharedThumbnailPath(path, 128), "PNG"));
        ASSERT_TRUE(ReadSharedThumbnail(path, 128, shared));
        EXPECT_EQ(shared.width, 400);
        EXPECT_EQ(shared.height, 300);
        // Alpha is forced opaque before comparing; green can only come from the foreign entry,
        // which proves that entry was served.
        EXPECT_EQ(shared.picture.pixel(64, 48) | 0xFF000000, qRgb(0, 255, 0));
    }
}

namespace {

// A private X server for one test; it keeps the root window's properties when a client leaves.
class PrivateXServer
{
public:
    // Tries display numbers 87 to 119, skipping any with a lock file, and takes the first whose
    // socket appears within 100 × 50 ms = 5 seconds; the display stays empty when Xvfb will not
    // start.
    PrivateXServer()
    {
        for (int number = 87; number < 120 && m_display.isEmpty(); ++number) {
            if (QFileInfo::exists(QString("/tmp/.X%1-lock").arg(number)))
                continue;
            m_server.start("Xvfb", {QString(":%1").arg(number), "-screen", "0", "320x240x24",
                                       "-nolisten", "tcp", "-noreset"});
            if (!m_server.waitForStarted(5000))
                return;
            for (int wait = 0; wait < 100; ++wait) {
                if (QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
                    m_display = QString(":%1").arg(number);
                    break;
                }
                QThread::msleep(50);
            }
        }
    }
    // Stops the server and waits up to 5 seconds for it to exit.
    ~PrivateXServer()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    // Empty when no server could be started.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// Sets the root window's _ICC_PROFILE as a colour manager does.
bool PublishProfile(const QString &display, const QByteArray &profile)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    // A failed or errored connection makes the publish fail.
    if (!connection || xcb_connection_has_error(connection))
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, 12, "_ICC_PROFILE"), nullptr);
    bool ok = atom && screen;
    if (ok) {
        // Replaces the property with the profile's bytes as 8-bit CARDINAL data; the checked
        // request lets xcb_request_check wait for the server's answer, so ok tells whether the
        // property was really set.
        const xcb_void_cookie_t set = xcb_change_property_checked(connection,
            XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_CARDINAL, 8,
            std::uint32_t(profile.size()), profile.constData());
        xcb_generic_error_t *error = xcb_request_check(connection, set);
        ok = error == nullptr;
        // xcb hands back the error and atom replies as malloc'd memory, so they are released with
        // free.
        std::free(error);
    }
    std::free(atom);
    // Flushed so queued requests reach the server before disconnecting.
    xcb_flush(connection);
    xcb_disconnect(connection);
    return ok;
}

// Runs the probe program against the given display and Qt platform and returns its standard
// output; a non-zero exit or no finish within 20 seconds returns the text "probe failed", which
// matches no expected profile.
QByteArray ProbeProfile(const QString &display, const char *platform)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", platform);
    probe.setProcessEnvironment(environment);
    probe.start(DISPLAYPROFILE_PROBE, {});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return "probe failed";
    return probe.readAllStandardOutput();
}

} // namespace

TEST(DisplayProfile, TheProfileTheXRootWindowPublishesIsRead)
{
    ASSERT_TRUE(HaveTool("Xvfb"));
    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    // Nothing is published on a fresh server, so the probe prints nothing.
    EXPECT_EQ(ProbeProfile(server.display(), "xcb"), QByteArray()) << "none published yet";
    const QByteArray adobe = AdobeRgbProfile();
    ASSERT_TRUE(PublishProfile(server.display(), adobe));
    // After publishing, the probe must print the Adobe RGB profile's bytes exactly.
    EXPECT_EQ(ProbeProfile(server.display(), "xcb"), adobe);
    // Off X the property is not looked for.
    EXPECT_EQ(ProbeProfile(server.display(), "offscreen"), QByteArray());
}
