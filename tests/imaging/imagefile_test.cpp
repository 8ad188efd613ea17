// Image files in and out by extension: which codec each extension reaches, the messages of
// failed saves, the JPEG retry copy and the error texts.

#include "imaging/imagefile.h"

#include "base/application.h"
#include "imaging/codecs/owncodec_support.h"
#include "imaging/codecs/pnm.h"
#include "platform/dialogs.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Gradients only: what the lossy formats keep well.
RgbImage Smooth(int width, int height)
{
    // Builds packed RGB, three bytes per pixel, row after row, with each channel moving a few
    // steps per pixel so the lossy rows (.jpg, .gif) stay within their tolerance of 16. On the 29
    // × 17 card no channel wraps: red tops out at 40 + 28 × 4 = 152, green falls to 200 − 16 × 5 =
    // 120, and blue reaches at most 100 + 28 + 16 = 144.
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = image.data() + (std::size_t(y) * width + x) * 3;
            p[0] = std::uint8_t(40 + x * 4);
            p[1] = std::uint8_t(200 - y * 5);
            p[2] = std::uint8_t(100 + x + y);
        }
    }
    return image;
}

// One row of the parameterised suite: the extension passed to both the save and the load, and how
// far each channel may drift on the way back.
struct Format
{
    const char *extension;
    int tolerance; // largest channel difference after a round trip; -1: grey (PGM)
};

class ImageFileFormat : public ::testing::TestWithParam<Format>
{
};

// Each extension is tried as written and then upper-cased, so the codec choice must not depend on
// case. Any dialog message from the save fails the test. The load must give RGB32 and report 29 ×
// 17 through w and h.
TEST_P(ImageFileFormat, SavedFileLoadsBackInBothCases)
{
    const Format &f = GetParam();
    ScriptedDialogs dialogs;
    TempFolder folder;
    // Only the lossy rows (tolerance above 0) get the gradient card. The exact formats and the PGM
    // row use the test card.
    const RgbImage card = f.tolerance > 0 ? Smooth(29, 17) : TestCard(29, 17);
    for (const QString &extension :
        {QString::fromLatin1(f.extension), QString::fromLatin1(f.extension).toUpper()}) {
        const QString path = folder.file(QStringLiteral("picture") + extension);
        SaveImageFile(path, extension, card);
        ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messageTexts().join(' ').toStdString();
        ASSERT_TRUE(QFileInfo::exists(path));
        int w = -1, h = -1;
        const QImage bitmap = LoadImageFile(path, extension, &w, &h);
        ASSERT_FALSE(bitmap.isNull()) << extension.toStdString();
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB32);
        EXPECT_EQ(QSize(w, h), QSize(29, 17)) << extension.toStdString();
        const RgbImage back = FromBitmap(bitmap);
        if (f.tolerance >= 0) {
            EXPECT_LE(MaxDifference(back, card), f.tolerance) << extension.toStdString();
        } else {
            // A PGM keeps one grey per pixel. So only the first byte of each loaded pixel is
            // compared, against the grey PgmGrey makes from the card's original triple.
            for (int i = 0; i < 29 * 17; ++i) {
                const std::uint8_t *p = card.data() + 3 * i;
                ASSERT_EQ(back.pixels[3 * i], PgmGrey(p[0], p[1], p[2]));
            }
        }
    }
}

// The name generator skips the leading dot, giving test names such as bmp and jpg, because gtest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Extensions, ImageFileFormat,
    ::testing::Values(Format {".bmp", 0}, Format {".png", 0}, Format {".tif", 0},
        Format {".pcx", 0}, Format {".ppm", 0}, Format {".pgm", -1}, Format {".tga", 0},
        Format {".wmf", 0}, Format {".emf", 0}, Format {".jpg", 16}, Format {".gif", 16}),
    [](const auto &param) { return std::string(param.param.extension + 1); });

// A file written as a 24-bit BMP but named .pmp loads through the BMP reader, whatever the case of
// the extension.
TEST(ImageFile, PmpLoadsAsBmp)
{
    TempFolder folder;
    const RgbImage card = TestCard(6, 5);
    const QString path = folder.file(QStringLiteral("x.pmp"));
    ASSERT_EQ(ImgSaveBmp24(path, card.data(), 6, 5), 1);
    int w = 0, h = 0;
    EXPECT_EQ(FromBitmap(LoadImageFile(path, QStringLiteral(".pmp"), &w, &h)), card);
    EXPECT_EQ(FromBitmap(LoadImageFile(path, QStringLiteral(".PMP"), &w, &h)), card);
    EXPECT_EQ(QSize(w, h), QSize(6, 5));
}

// The .jpg file saved first is the reference. Each variant must decode to the same image and save
// a file whose contents are JPEG. Unknown extensions, the empty one included, must load nothing,
// leave w at −1, show exactly one message and create no file.
TEST(ImageFile, AnyCaseAndTheLongFormsLoadAndSaveButUnknownExtensionsDoNot)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const RgbImage card = TestCard(4, 4);
    const QString jpg = folder.file(QStringLiteral("x.jpg"));
    SaveImageFile(jpg, QStringLiteral(".jpg"), card);
    ASSERT_TRUE(dialogs.messages().empty());
    int w = -1, h = -1;
    const QImage reference = LoadImageFile(jpg, QStringLiteral(".jpg"), &w, &h);
    ASSERT_FALSE(reference.isNull());
    // What cameras and downloads write: the same JPEG reader and writer.
    for (const char *extension : {".Jpg", ".jPG", ".jpeg", ".JPEG", ".Jpe", ".jfif"}) {
        w = -1, h = -1;
        EXPECT_EQ(LoadImageFile(jpg, QString::fromLatin1(extension), &w, &h), reference)
            << extension;
        EXPECT_EQ(QSize(w, h), QSize(4, 4)) << extension;
        const QString target = folder.file(QStringLiteral("out") + QString::fromLatin1(extension));
        dialogs.clear();
        EXPECT_TRUE(SaveImageFile(target, QString::fromLatin1(extension), card)) << extension;
        EXPECT_TRUE(dialogs.messages().empty()) << extension;
        EXPECT_EQ(ImgFileType(target), IMG_TYPE_JPEG) << extension;
    }
    // ".jp" and ".jpgx" check that the whole extension is matched, not a prefix of it.
    for (const char *extension : {"", ".xyz", ".jp", ".jpgx"}) {
        w = -1, h = -1;
        EXPECT_TRUE(LoadImageFile(jpg, QString::fromLatin1(extension), &w, &h).isNull())
            << extension;
        EXPECT_EQ(w, -1);
        const QString target = folder.file(QStringLiteral("out") + QString::fromLatin1(extension));
        dialogs.clear();
        SaveImageFile(target, QString::fromLatin1(extension), card);
        EXPECT_EQ(dialogs.messageTexts(), QStringList {QStringLiteral("Cannot save this format")})
            << extension;
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// PNG bytes under a .gif or .tif name give a null image and leave w at −1, so those readers do not
// fall back on the contents.
TEST(ImageFile, GifOrTiffNamesOnOtherContentsLoadNothing)
{
    TempFolder folder;
    const RgbImage card = TestCard(4, 4);
    const QString png = folder.file(QStringLiteral("real.png"));
    ASSERT_EQ(ImgSavePng24(png, card.data(), 4, 4, 0.45), 1);
    const QByteArray bytes = ReadAll(png);
    for (const char *name : {"fake.gif", "fake.GIF", "fake.tif", "fake.TIF"}) {
        const QString path = folder.write(QString::fromLatin1(name), bytes);
        int w = -1, h = -1;
        // right(4) takes ".gif", ".GIF", ".tif" or ".TIF" from the name as the extension.
        EXPECT_TRUE(LoadImageFile(path, QString::fromLatin1(name).right(4), &w, &h).isNull())
            << name;
        EXPECT_EQ(w, -1) << name;
    }
    // The same bytes under their own name load.
    int w = 0, h = 0;
    EXPECT_FALSE(LoadImageFile(png, QStringLiteral(".png"), &w, &h).isNull());
}

// A three-byte TGA is rejected with w and h still at −7, so only a successful load writes them. A
// missing PPM or WMF must then also give a null image.
TEST(ImageFile, FailedLoadLeavesTheSizeAlone)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("broken.tga"), QByteArray("\x00\x00\x63", 3));
    int w = -7, h = -7;
    EXPECT_TRUE(LoadImageFile(path, QStringLiteral(".tga"), &w, &h).isNull());
    EXPECT_EQ(QSize(w, h), QSize(-7, -7));
    EXPECT_TRUE(
        LoadImageFile(folder.file(QStringLiteral("none.ppm")), QStringLiteral(".ppm"), &w, &h)
            .isNull());
    EXPECT_TRUE(
        LoadImageFile(folder.file(QStringLiteral("none.wmf")), QStringLiteral(".wmf"), &w, &h)
            .isNull());
}

// Saves and restores the frame path setting, because these tests point it at a scratch directory
// where the retry copy is written.
class JpegRetry : public ::testing::Test
{
protected:
    void SetUp() override { m_savedPath = AppSettings().frame.pathName; }
    void TearDown() override { AppSettings().frame.pathName = m_savedPath; }
    QString m_savedPath;
};

// 124 junk bytes sit in front of a valid JPEG. The load succeeds through ~tmp.jpg in the
// configured directory, and that copy holds exactly the JPEG bytes without the junk. The directory
// is given with and without a trailing slash, so the join must work either way.
TEST_F(JpegRetry, JpegBehindJunkLoadsThroughTheCopy)
{
    TempFolder folder, cache;
    const RgbImage card = TestCard(21, 13);
    const QString clean = folder.file(QStringLiteral("clean.jpg"));
    ASSERT_EQ(ImgSaveJpeg(clean, card.data(), 21, 13, 75, 1, 0), 1);
    const QByteArray jpeg = ReadAll(clean);
    const QString path = folder.write(QStringLiteral("junk.jpg"), QByteArray(124, 'j') + jpeg);
    for (const QString &directory : {cache.path(), cache.path() + QLatin1Char('/')}) {
        AppSettings().frame.pathName = directory;
        int w = 0, h = 0;
        const QImage bitmap = LoadImageFile(path, QStringLiteral(".JPG"), &w, &h);
        ASSERT_FALSE(bitmap.isNull());
        EXPECT_EQ(QSize(w, h), QSize(21, 13));
        EXPECT_EQ(ReadAll(cache.file(QStringLiteral("~tmp.jpg"))), jpeg);
    }
    // The source is left as it was.
    EXPECT_EQ(ReadAll(path).size(), 124 + jpeg.size());
}

// The copy directory does not exist. The load fails, w and h stay at −1, and the application state
// is left holding the pending message code the test expects.
TEST_F(JpegRetry, CopyThatCannotBeCreatedLeavesThePendingMessage)
{
    TempFolder folder;
    CApplicationState state;
    AppSettings().frame.pathName = folder.file(QStringLiteral("missing-directory"));
    const QString path = folder.write(QStringLiteral("bad.jpg"), QByteArray(500, 'x'));
    int w = -1, h = -1;
    EXPECT_TRUE(LoadImageFile(path, QStringLiteral(".jpg"), &w, &h).isNull());
    EXPECT_EQ(state.m_nPendingMessage, 61206u);
    EXPECT_EQ(QSize(w, h), QSize(-1, -1));
}

// A missing source fails quietly: no pending message and no copy in the cache.
TEST_F(JpegRetry, MissingSourceMakesNoCopyAndNoMessage)
{
    TempFolder folder, cache;
    CApplicationState state;
    AppSettings().frame.pathName = cache.path();
    int w = -1, h = -1;
    EXPECT_TRUE(
        LoadImageFile(folder.file(QStringLiteral("none.jpg")), QStringLiteral(".jpg"), &w, &h)
            .isNull());
    EXPECT_EQ(state.m_nPendingMessage, 0u);
    EXPECT_FALSE(QFileInfo::exists(cache.file(QStringLiteral("~tmp.jpg"))));
}

TEST_F(JpegRetry, OnlyRegularFilesAreCopied)
{
    // A FIFO would block the copy for ever; a link to a device would fill the disk.
    TempFolder folder, cache;
    CApplicationState state;
    AppSettings().frame.pathName = cache.path();
    const QString fifo = folder.file(QStringLiteral("x.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = folder.file(QStringLiteral("zero.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {fifo, zero}) {
        SCOPED_TRACE(path.toStdString());
        int w = -1, h = -1;
        EXPECT_TRUE(LoadImageFile(path, QStringLiteral(".jpg"), &w, &h).isNull());
        // When it refuses to copy, MakeJpegRetryCopy returns the source path itself and leaves no
        // ~tmp.jpg and no pending message.
        EXPECT_EQ(MakeJpegRetryCopy(path), path);
        EXPECT_FALSE(QFileInfo::exists(cache.file(QStringLiteral("~tmp.jpg"))));
        EXPECT_EQ(state.m_nPendingMessage, 0u);
    }
}

// Each save targets a directory that does not exist. Writers with a fixed text must show exactly
// that text, once. ".PPM" in upper case must still reach the PPM writer.
TEST(ImageFileSave, FailuresAreReportedOnceWithTheirText)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const RgbImage card = TestCard(4, 4);
    const struct
    {
        const char *extension;
        const char *message;
    } cases[] = {
        {".bmp", "Error on file open"},
        {".pcx", "Error on file open"},
        {".tga", "Error on file open"},
        {".wmf", "Error on file open"},
        {".emf", "Error on file open"},
        {".pgm", "PGM file cannot be saved"},
        {".PPM", "PPM file cannot be saved"},
    };
    for (const auto &c : cases) {
        dialogs.clear();
        const QString extension = QString::fromLatin1(c.extension);
        SaveImageFile(folder.file(QStringLiteral("no/such/x") + extension), extension, card);
        EXPECT_EQ(dialogs.messageTexts(), QStringList {QString::fromLatin1(c.message)})
            << c.extension;
    }
    // Every other writer reports through the error text too, GIF included.
    for (const char *extension : {".jpg", ".png", ".tif", ".gif"}) {
        dialogs.clear();
        SaveImageFile(folder.file(QStringLiteral("no/such/x") + QString::fromLatin1(extension)),
            QString::fromLatin1(extension), card);
        // Exactly one message per failed save, and its text must begin with "Error".
        ASSERT_EQ(dialogs.messages().size(), 1u) << extension;
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("Error")))
            << extension << " " << dialogs.messages()[0].text.toStdString();
    }
}

// The JPEG from SaveImageFile must be byte-identical to ImgSaveJpeg at quality 75 with the same
// two further arguments. Changing either the quality or those options breaks this test.
TEST(ImageFileSave, JpegIsAlwaysQuality75)
{
    TempFolder folder;
    const RgbImage card = TestCard(40, 30);
    const QString viaSave = folder.file(QStringLiteral("a.jpg"));
    const QString direct = folder.file(QStringLiteral("b.jpg"));
    SaveImageFile(viaSave, QStringLiteral(".jpg"), card);
    ASSERT_EQ(ImgSaveJpeg(direct, card.data(), 40, 30, 75, 1, 0), 1);
    EXPECT_EQ(ReadAll(viaSave), ReadAll(direct));
}

// Codes 0 to 26 have fixed texts. A code with no text of its own (15, 19), a code past the table
// (27) or a negative one (−3) falls back to "Error #" and the number.
TEST(ImageFileErrors, TextsOfTheCodes)
{
    const struct
    {
        int code;
        const char *text;
    } cases[] = {{0, "No error"}, {1, "Error : out of memory"}, {2, "Error on file open"},
        {3, "Error on file read"}, {4, "Error on file write"}, {5, "Bad user param"},
        {6, "Bad BMP file"}, {7, "We don't do RLE BMP files"}, {8, "Bad GIF file"},
        {9, "Bad jpg file"}, {10, "Device error"}, {11, "GetDIBits error"},
        {12, "No GIF support.."}, {13, "Resource Not Found"},
        {14, "Operation cancelled by callback"}, {15, "Error #15"},
        {16, "Internal PNG creation error - possibly bad params"}, {17, "Internal ImgDLL error"},
        {18, "Font creation error"}, {19, "Error #19"}, {20, "Bad TIF file"},
        {21, "Bad WebP file"}, {22, "Bad JXL file"}, {23, "Bad SVG file"},
        {24, "No AVIF support.."}, {25, "Bad HEIF file"}, {26, "Bad raw file"}, {27, "Error #27"}, {-3, "Error #-3"}};
    for (const auto &c : cases)
        EXPECT_EQ(ImageErrorText(c.code), QString::fromLatin1(c.text)) << c.code;
}

} // namespace
