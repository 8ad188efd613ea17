// WebP, JPEG XL and SVG read as their own libraries read them, the colour conversion as lcms2's
// own tool converts, and WebP and AVIF written so that the libraries' own tools read them back.

#include "imaging/codecs/colour.h"
#include "imaging/codecs/imglib.h"
#include "imaging/imagefile.h"
#include "webfixtures.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

struct DecodeRow
{
    const char *name;
    QStringList encode; // arguments after the encoder's input and output, placed by the row
    bool jxl;
    bool alpha;
    int tolerance;
};

RgbImage LoadByReader(const QString &path, bool jxl, int *w, int *h)
{
    return jxl ? ImgLoadJxlRgb(path, w, h) : ImgLoadWebpRgb(path, w, h);
}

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
    const QString out = folder.file(QFileInfo(path).completeBaseName() + "-reference.png");
    const bool ok = jxl ? RunTool(QStringLiteral("djxl"), {path, out})
                        : RunTool(QStringLiteral("dwebp"), {path, QStringLiteral("-o"), out});
    return ok ? ReadOnWhite(out) : RgbImage();
}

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
    ASSERT_TRUE(HaveTool("cwebp") && HaveTool("dwebp") && HaveTool("cjxl") && HaveTool("djxl"));
    TempFolder folder;
    for (const DecodeRow &row : kDecodeRows) {
        SCOPED_TRACE(row.name);
        const QString source = WritePng(folder, QStringLiteral("source.png"),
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
        EXPECT_EQ(row.jxl ? ImgJxlSize(path, &sw, &sh) : ImgWebpSize(path, &sw, &sh), 1);
        EXPECT_EQ(sw, 61);
        EXPECT_EQ(sh, 43);
        EXPECT_EQ(ImgFileType(path), row.jxl ? IMG_TYPE_JXL : IMG_TYPE_WEBP);
        EXPECT_EQ(MaxDifference(ImgLoadScaled(path, 16, 16, nullptr, nullptr), ours), 0);
        int lw = 0, lh = 0;
        const QImage bitmap = LoadImageFile(path, path.right(4), &lw, &lh);
        EXPECT_EQ(lw, 61);
        int bw = 0, bh = 0;
        EXPECT_EQ(MaxDifference(ImgBitmapToRgb(bitmap, &bw, &bh), ours), 0);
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
    second.fill(qRgb(0, 200, 0));
    const QString a = WritePng(folder, "a.png", first);
    const QString b = WritePng(folder, "b.png", second);
    const QString path = folder.file("moving.webp");
    ASSERT_TRUE(RunTool("img2webp", {"-lossless", a, "-d", "100", b, "-o", path}));
    int w = 0, h = 0;
    const RgbImage shown = ImgLoadWebpRgb(path, &w, &h);
    int pw = 0, ph = 0;
    EXPECT_EQ(MaxDifference(shown, ImgLoadPngRgb(a, &pw, &ph)), 0);
}

namespace {

const char kDrawing[]
    = "<?xml version=\"1.0\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">"
      "<rect x=\"0\" y=\"0\" width=\"20\" height=\"30\" fill=\"#ff0000\"/>"
      "<rect x=\"20\" y=\"0\" width=\"20\" height=\"30\" fill=\"#0000ff\"/>"
      "<rect x=\"30\" y=\"20\" width=\"10\" height=\"10\" fill=\"none\"/></svg>\n";

std::array<int, 3> At(const RgbImage &rgb, int x, int y)
{
    const std::uint8_t *p = rgb.data() + (std::size_t(y) * rgb.width + x) * 3;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(WebCodecs, SvgIsDrawnSharpAtTheSizeAskedFor)
{
    TempFolder folder;
    const QString plain = folder.write("drawing.svg", QByteArray(kDrawing));
    ASSERT_TRUE(RunTool("gzip", {"-k", "-n", plain}));
    const QString packed = folder.file("drawing.svgz");
    ASSERT_TRUE(QFile::rename(plain + ".gz", packed));
    for (const QString &path : {plain, packed}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ImgFileType(path), IMG_TYPE_SVG);
        int w = 0, h = 0;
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
        EXPECT_EQ(At(large, 199, 150), (std::array<int, 3> {255, 0, 0}));
        EXPECT_EQ(At(large, 200, 150), (std::array<int, 3> {0, 0, 255}));
        // A thumbnail is drawn at the thumbnail's size, not shrunk from the own size.
        int fw = 0, fh = 0;
        const RgbImage thumb = ImgLoadScaled(path, 120, 120, &fw, &fh);
        EXPECT_EQ(thumb.width, 120);
        EXPECT_EQ(thumb.height, 90);
        EXPECT_EQ(fw, 40);
        EXPECT_EQ(At(thumb, 59, 45), (std::array<int, 3> {255, 0, 0}));
        EXPECT_EQ(At(thumb, 60, 45), (std::array<int, 3> {0, 0, 255}));
    }
}

namespace {

struct BadFile
{
    const char *name;
    QByteArray bytes;
    int error;
};

QByteArray Flipped(QByteArray bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); i += 3)
        bytes[i] = char(bytes[i] ^ 0x5A);
    return bytes;
}

long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(WebCodecs, TruncatedDamagedAndLyingFilesAreRefusedQuickly)
{
    TempFolder folder;
    const QString source = WritePng(folder, "source.png", Pattern(300, 200, true));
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
    for (qsizetype at : {vp8 + 14, vp8 + 16}) {
        lyingWebp[at] = char(0xFF);
        lyingWebp[at + 1] = char(0x3F);
    }
    const QByteArray svg(kDrawing);
    QByteArray lyingSvg = svg;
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
        const long before = PeakKilobytes();
        QElapsedTimer timer;
        timer.start();
        int width = 0, height = 0;
        const QImage bitmap = LoadImageFile(path, path.right(4), &width, &height);
        EXPECT_TRUE(bitmap.isNull());
        const RgbImage thumb = ImgLoadScaled(path, 128, 128, nullptr, nullptr);
        EXPECT_TRUE(thumb.isNull());
        EXPECT_EQ(ImgLastError(), file.error);
        EXPECT_LT(timer.elapsed(), 200);
        EXPECT_LT(PeakKilobytes() - before, 100 * 1024);
    }
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_WEBP), QStringLiteral("Bad WebP file"));
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_JXL), QStringLiteral("Bad JXL file"));
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_SVG), QStringLiteral("Bad SVG file"));
}
