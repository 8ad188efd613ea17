// Phone and camera pictures through the image loader: HEIC and AVIF against heif-convert, DNG
// against dcraw_emu, upright, their thumbnails and previews, their metadata on a new file, and
// damaged files refused quickly.

#include "camerafixture.h"
#include "imaging/codecs/camera.h"
#include "imaging/imagefile.h"
#include "photofixture.h"
#include "support/memoryuse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The largest difference of one channel over the whole picture; 256 when the sizes differ.
int LargestDifference(const QImage &a, const QImage &b)
{
    // When a is null and the sizes match, both are null. That still counts as fully different, so
    // a failed load never passes as a match.
    if (a.size() != b.size() || a.isNull())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// The four blocks of the upright picture, sampled at their centres, within a lossy codec's
// reach of the colours they were made with.
void ExpectUprightBlocks(const QImage &shown, const std::array<QRgb, 4> &blocks, int tolerance)
{
    ASSERT_FALSE(shown.isNull());
    ASSERT_GT(shown.width(), shown.height()) << "the picture lies on its side";
    for (int i = 0; i < 4; ++i) {
        // Block i lies in column i % 2 and row i / 2 and is sampled at its centre. On a 96 × 64
        // picture, block 3 is read at x = 48 + 24 = 72 and y = 32 + 16 = 48.
        const int x = (i % 2) * shown.width() / 2 + shown.width() / 4;
        const int y = (i / 2) * shown.height() / 2 + shown.height() / 4;
        const QRgb got = shown.pixel(x, y), want = blocks[std::size_t(i)];
        EXPECT_LE(std::abs(qRed(got) - qRed(want)), tolerance) << "block " << i;
        EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), tolerance) << "block " << i;
        EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), tolerance) << "block " << i;
    }
}

// Fast, unsmoothed scaling keeps the block edges sharp and the colours exactly those of the
// source.
QImage Scaled(const QImage &image, int width, int height)
{
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// These colours differ from those of kBlocks. Thumbnails and previews use them, so a test can tell
// which image was read.
const std::array<QRgb, 4> kOtherBlocks
    = {qRgb(250, 0, 250), qRgb(0, 250, 250), qRgb(250, 250, 0), qRgb(20, 20, 20)};

QImage Blocks(int width, int height, const std::array<QRgb, 4> &blocks)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, blocks[std::size_t((y >= height / 2) * 2 + (x >= width / 2))]);
    return image;
}

QImage Load(const QString &path, int *width = nullptr, int *height = nullptr)
{
    int w = 0, h = 0;
    // The extension is passed with its dot, and the result is converted to RGB32 so pixel
    // comparisons ignore the decoded format. Size outputs the caller does not want go to locals.
    return LoadImageFile(path, QFileInfo(path).suffix().prepend(QLatin1Char('.')),
        width ? width : &w, height ? height : &h)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// ---- HEIF and AVIF ----

TEST(HeifPictures, EveryCaseOfTheNameDecodesAsHeifConvertDoes)
{
    TempFolder folder;
    const QImage picture = Scaled(Upright(), 96, 64);
    // The names mix upper and lower case to show that the extension is recognised whatever its
    // case. Zero difference from heif-convert means the two decodes are identical.
    for (const char *name : {"phone.heic", "PHONE2.HEIC", "Still.Heif", "web.avif", "WEB2.AVIF"}) {
        SCOPED_TRACE(name);
        const QString path = HeifEnc(folder, QString::fromLatin1(name), picture);
        const QImage theirs = HeifConvert(path);
        ASSERT_FALSE(theirs.isNull());
        int width = 0, height = 0;
        const QImage ours = Load(path, &width, &height);
        EXPECT_EQ(LargestDifference(ours, theirs), 0);
        EXPECT_EQ(QSize(width, height), QSize(96, 64));
        ExpectUprightBlocks(ours, kBlocks, 24);
    }
}

TEST(HeifPictures, TheFilesOwnTurnStandsThePictureUpright)
{
    TempFolder folder;
    // Orientations 6 and 8 store the picture on its side, so it is encoded at 64 × 96 and must
    // still load as 96 × 64.
    for (int orientation : {3, 6, 8}) {
        SCOPED_TRACE(orientation);
        const QString path = EncodeHeic(folder, QStringLiteral("turned%1.heic").arg(orientation),
            Scaled(Stored(orientation), orientation >= 5 ? 64 : 96, orientation >= 5 ? 96 : 64),
            orientation);
        int width = 0, height = 0;
        const QImage ours = Load(path, &width, &height);
        EXPECT_EQ(QSize(width, height), QSize(96, 64));
        ExpectUprightBlocks(ours, kBlocks, 24);
        EXPECT_EQ(LargestDifference(ours, HeifConvert(path)), 0);
    }
}

TEST(HeifPictures, TheCellTakesTheEmbeddedThumbnailOnlyWhereItIsLargeEnough)
{
    TempFolder folder;
    // The thumbnail shows other colours than the picture, so the test sees which was read.
    const QString marked
        = EncodeHeic(folder, QStringLiteral("marked.heic"), Scaled(Stored(6), 200, 300), 6,
            Blocks(120, 80, kOtherBlocks).transformed(QTransform().rotate(-90)));
    struct Row
    {
        int cell;
        bool thumbnail;
    };
    // The embedded thumbnail is 120 × 80 upright and stored turned like the picture. Cells of 70
    // and 120 fit within it and take it, while 128 and 256 exceed it and need the full 300 × 200
    // picture.
    for (const Row &row : {Row {70, true}, Row {120, true}, Row {128, false}, Row {256, false}}) {
        SCOPED_TRACE(row.cell);
        int width = 0, height = 0;
        const QImage cell
            = LoadImageForCell(marked, QStringLiteral(".heic"), row.cell, row.cell, &width, &height)
                  .convertToFormat(QImage::Format_RGB32);
        // The sizes are the whole picture's, whichever was read.
        EXPECT_EQ(QSize(width, height), QSize(300, 200));
        ExpectUprightBlocks(cell, row.thumbnail ? kOtherBlocks : kBlocks, 24);
        EXPECT_EQ(cell.size(), row.thumbnail ? QSize(120, 80) : QSize(300, 200));
    }
    // heif-enc's own thumbnail is of the same picture.
    const QString phone
        = HeifEnc(folder, QStringLiteral("phone.heic"), Scaled(Upright(), 480, 320), 160);
    const QImage cell = LoadImageForCell(phone, QStringLiteral(".HEIC"), 128, 128, nullptr, nullptr)
                            .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(cell.width(), 160);
    EXPECT_NEAR(cell.height(), 107, 1);
    ExpectUprightBlocks(cell, kBlocks, 24);
}

TEST(HeifPictures, TheCameraDataComesAlongToASavedCopy)
{
    TempFolder folder;
    // heif-enc carries a JPEG's EXIF into the HEIC.
    const QString jpeg = CameraJpeg(folder, 1, QStringLiteral("camera.jpg"));
    const QString heic = folder.file(QStringLiteral("camera.heic"));
    // heif-enc encodes at quality 90. The EXIF it copies from the JPEG is what KeepMetadataFrom
    // must carry on to the saved copy.
    ASSERT_EQ(RunTool(QStringLiteral("heif-enc"),
                  {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), heic, jpeg}),
        0);
    int width = 0, height = 0;
    const QImage picture = Load(heic, &width, &height);
    ASSERT_FALSE(picture.isNull());
    const QString copy = folder.file(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(SaveImageFile(copy, QStringLiteral(".jpg"), ToRgb(picture),
        KeepMetadataFrom(heic, picture.width(), picture.height())));
    // The Make tag reaching the JPEG copy shows that the metadata passed through the HEIC.
    EXPECT_EQ(ExifText(copy, "Exif.Image.Make"), "Tovicam");
}

// ---- Camera raw ----

TEST(RawPictures, ThePreviewComesFirstAndTheDevelopmentMatchesDcrawEmu)
{
    TempFolder folder;
    struct Row
    {
        int orientation;
        bool previewInSubIfd;
        const char *name;
    };
    for (const Row &row : {Row {1, false, "plain.dng"}, Row {6, false, "TURNED.DNG"},
             Row {8, true, "left.Dng"}, Row {3, false, "upside.dng"}}) {
        SCOPED_TRACE(row.name);
        const bool side = row.orientation >= 5;
        DngFixture dng;
        // The sensor saw the picture the camera's turn makes upright; the preview shows other
        // colours, so the test tells the two apart.
        dng.rawPicture = Scaled(Stored(row.orientation), side ? 96 : 128, side ? 128 : 96);
        const QImage previewUpright = Blocks(160, 120, kOtherBlocks);
        // The preview is turned the opposite way to what the orientation undoes, so it matches
        // previewUpright exactly once the loader applies the orientation.
        QTransform turn;
        if (row.orientation == 6)
            turn.rotate(-90);
        else if (row.orientation == 8)
            turn.rotate(90);
        else if (row.orientation == 3)
            turn.rotate(180);
        dng.preview = previewUpright.transformed(turn);
        dng.orientation = row.orientation;
        dng.previewInSubIfd = row.previewInSubIfd;
        const QString path = WriteDng(folder, QString::fromLatin1(row.name), dng);

        // The viewer's first picture: the preview, exactly as stored, upright.
        int width = 0, height = 0;
        const QImage preview = Load(path, &width, &height);
        // previewUpright's colours differ from the sensor's, so a zero difference proves the
        // preview was read and turned.
        EXPECT_EQ(LargestDifference(preview, previewUpright), 0);

        // The development: dcraw_emu's own, upright.
        const QImage theirs = DcrawEmu(path);
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(theirs.size(), QSize(128, 96));
        const QImage full
            = LoadFullImageFile(path, QFileInfo(path).suffix().prepend('.'), &width, &height)
                  .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(LargestDifference(full, theirs), 0);
        EXPECT_EQ(QSize(width, height), QSize(128, 96));
        // Dark and bright blocks where the upright picture has them.
        const auto luma = [&](int x, int y) { return qGray(full.pixel(x, y)); };
        // luma compares grey levels. The white bottom-right block must be more than 40 brighter
        // than the blue bottom-left one on the same row, which fails if the development is left
        // turned.
        EXPECT_GT(luma(96, 72), luma(32, 72) + 40) << "white block bottom right";
        EXPECT_GT(qRed(full.pixel(32, 24)), qBlue(full.pixel(32, 24))) << "red block top left";

        // A cell the preview covers takes it; a larger one the development.
        EXPECT_EQ(LargestDifference(
                      LoadImageForCell(path, QStringLiteral(".dng"), 70, 70, nullptr, nullptr)
                          .convertToFormat(QImage::Format_RGB32),
                      previewUpright),
            0);
        EXPECT_EQ(LargestDifference(
                      LoadImageForCell(path, QStringLiteral(".dng"), 256, 256, nullptr, nullptr)
                          .convertToFormat(QImage::Format_RGB32),
                      theirs),
            0);
    }
}

TEST(RawPictures, WithoutAPreviewTheRawIsDeveloped)
{
    TempFolder folder;
    DngFixture dng;
    dng.rawPicture = Scaled(Upright(), 64, 48);
    const QString path = WriteDng(folder, QStringLiteral("bare.dng"), dng);
    // IFD0's one-pixel stand-in is no preview worth showing.
    const QImage shown = Load(path);
    EXPECT_EQ(LargestDifference(shown, DcrawEmu(path)), 0);
}

TEST(RawPictures, RawAndHeifCannotBeSavedOver)
{
    // Save Image offers Save As for all of them; AVIF may still be chosen there as a new file.
    for (const char *extension : {".dng", ".CR2", ".nef", ".heic", ".avif"})
        EXPECT_FALSE(CanSaveImageExtension(QLatin1String(extension))) << extension;
    // Writing over a raw or HEIC file must fail with an error text and leave the camera's bytes
    // untouched.
    for (const char *extension : {".dng", ".CR2", ".nef", ".heic"}) {
        TempFolder folder;
        const QString path = folder.write(
            QStringLiteral("keep") + QLatin1String(extension), "the camera's own bytes");
        const RgbImage picture = ToRgb(Upright());
        EXPECT_FALSE(WriteImageFile(
            path, QLatin1String(extension), picture.data(), picture.width, picture.height)
                         .isEmpty());
        EXPECT_EQ(ReadAll(path), QByteArray("the camera's own bytes")) << extension;
    }
    // The common writable formats are accepted whatever the case of their extension.
    for (const char *extension : {".jpg", ".JPEG", ".Jpe", ".jfif", ".tiff", ".TIF", ".png"})
        EXPECT_TRUE(CanSaveImageExtension(QLatin1String(extension))) << extension;
}

// ---- Damaged files ----

TEST(CameraPicturesDamaged, RefusedWithTheirMessageQuicklyAndSmall)
{
    TempFolder folder;
    // Whole files are encoded first, so each damaged case below is cut or altered from real data.
    const QByteArray heic
        = ReadAll(HeifEnc(folder, QStringLiteral("whole.heic"), Scaled(Upright(), 640, 480), 160));
    const QByteArray avif
        = ReadAll(HeifEnc(folder, QStringLiteral("whole.avif"), Scaled(Upright(), 320, 240)));
    DngFixture dng;
    dng.rawPicture = Scaled(Upright(), 640, 480);
    dng.preview = Scaled(Upright(), 160, 120);
    const QByteArray raw = ReadAll(WriteDng(folder, QStringLiteral("whole.dng"), dng));
    // A raw whose header claims a sensor of 60000 × 60000 photosites.
    QByteArray huge = raw;
    {
        // The raw IFD's width is the only ImageWidth entry of 640 (libtiff writes a SHORT).
        const QByteArray width = QByteArray::fromHex("000103000100000080020000");
        const qsizetype at = huge.indexOf(width);
        EXPECT_GE(at, 0);
        if (at >= 0)
            huge.replace(at + 8, 2, QByteArray::fromHex("60ea"));
    }
    // Every seventh byte of the second half is XORed with a constant. This damages the coded data
    // while the start of the file stays intact.
    QByteArray flipped = heic;
    for (qsizetype i = heic.size() / 2; i < heic.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5A);

    // mayShow: damage the reader cannot see, or a raw file's preview left whole; such a file
    // may show a picture, but its raw data is never developed.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int error;
        bool mayShow = false;
    };
    const Case cases[] = {
        {"empty.heic", QByteArray(), IMG_ERR_BAD_HEIF},
        {"text.heic", QByteArray("not a picture at all, only words"), IMG_ERR_BAD_HEIF},
        {"half.heic", heic.left(heic.size() / 2), IMG_ERR_BAD_HEIF},
        {"header.heic", heic.left(40), IMG_ERR_BAD_HEIF},
        {"flipped.heic", flipped, IMG_ERR_BAD_HEIF, true},
        {"half.avif", avif.left(avif.size() / 2), IMG_ERR_BAD_HEIF},
        {"empty.dng", QByteArray(), IMG_ERR_BAD_RAW},
        {"text.cr2", QByteArray("not a raw file but a note of some length"), IMG_ERR_BAD_RAW},
        {"header.nef", raw.left(64), IMG_ERR_BAD_RAW},
        {"half.dng", raw.left(raw.size() / 2), IMG_ERR_BAD_RAW, true},
        {"huge.dng", huge, IMG_ERR_BAD_RAW, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(QString::fromLatin1(c.name), c.bytes);
        const QString extension = QFileInfo(path).suffix().prepend(QLatin1Char('.'));
        // Memory is measured from the current use, with the peak reset just before, so each case's
        // loads are judged on their own.
        const long before = CurrentKilobytes();
        ASSERT_TRUE(ResetPeak()) << "the peak memory cannot be measured here";
        QElapsedTimer timer;
        timer.start();
        // The error is cleared before a load so that the value read after it belongs to that load
        // alone. The cell load in between is not checked for its error.
        ImgSetLastError(IMG_NO_ERROR);
        int width = 0, height = 0;
        const QImage shown = LoadImageFile(path, extension, &width, &height);
        const int error = ImgLastError();
        const QImage cell = LoadImageForCell(path, extension, 70, 70, &width, &height);
        ImgSetLastError(IMG_NO_ERROR);
        const QImage full = LoadFullImageFile(path, extension, &width, &height);
        const int fullError = ImgLastError();
        const qint64 elapsed = timer.elapsed();
        const long peak = PeakKilobytes();
        // Where the damage may go unnoticed, only the full-load, time and memory rules below
        // apply.
        if (!c.mayShow) {
            EXPECT_TRUE(shown.isNull());
            EXPECT_EQ(error, c.error) << ImageErrorText(error).toStdString();
            EXPECT_TRUE(cell.isNull());
        }
        // For HEIF and AVIF, the full load is the same picture the viewer shows, so both must
        // agree on failure. For raw files, the full load develops the raw data, which must fail
        // with the case's error even when a preview was shown.
        if (extension.endsWith(QLatin1String("heic"))
            || extension.endsWith(QLatin1String("avif"))) {
            // The whole picture is what the viewer shows.
            EXPECT_EQ(full.isNull(), shown.isNull());
        } else {
            EXPECT_TRUE(full.isNull());
            EXPECT_EQ(fullError, c.error) << ImageErrorText(fullError).toStdString();
        }
        // The limit is 200 ms for each of the three loads.
        EXPECT_LT(elapsed, 200 * 3) << "three loads";
        // The limit of 100 MB is far below what a 60000 × 60000 sensor would need, so huge.dng
        // must be refused before its raw data is allocated.
        EXPECT_LT(peak - before, 100L * 1024) << "peak " << peak << " KB";
    }
    // Each of the two error codes maps to its own fixed text.
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_HEIF), QStringLiteral("Bad HEIF file"));
    EXPECT_EQ(ImageErrorText(IMG_ERR_BAD_RAW), QStringLiteral("Bad raw file"));
}
