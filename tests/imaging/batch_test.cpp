/*
 * Tests the batch picture operations. ImgFileDateTaken and ParseExifDateTime read the date a
 * picture was taken from its camera data, RotatePictureFile turns a file in place by quarter
 * turns, and ConvertPictureFile writes a picture to a new file named by ConvertedName. Fixtures
 * from photofixture.h build pictures of four coloured blocks, and ShownAt samples a file as it
 * displays upright, so the checks see orientation as the viewer does. Each operation returns a
 * BatchResult, and a refused file must keep its exact bytes.
 */
#include "imaging/batchfiles.h"
#include "imaging/codecs/metadata.h"
#include "imaging/imagefile.h"
#include "photofixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The colour nearest a point of a picture file as it shows upright.
QRgb ShownAt(const QString &path, double fx, double fy)
{
    int w = 0, h = 0;
    const QImage image = LoadImageFile(path, QLatin1String(".") + QFileInfo(path).suffix(), &w, &h);
    if (image.isNull())
        return 0;
    // fx and fy are fractions of the size: on a 40-pixel-wide picture, 0.1 picks column int(0.1 ×
    // 39) = 3, near the left edge. A file that does not load yields 0 instead.
    return image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

bool Near(QRgb a, QRgb b)
{
    // Each channel may differ by less than 40, which covers JPEG loss on a flat block.
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
        && std::abs(qBlue(a) - qBlue(b)) < 40;
}

QString WriteUpright(const TempFolder &folder, const QString &name, int width, int height)
{
    const QString path = folder.file(name);
    // The upright fixture is scaled to the requested size and written in the format of the name's
    // extension. WriteImageFile returns an empty text when there is no error.
    const RgbImage pixels = ToRgb(Upright().scaled(width, height));
    EXPECT_TRUE(WriteImageFile(path, QLatin1String(".") + QFileInfo(path).suffix(), pixels.data(),
        pixels.width, pixels.height)
                    .isEmpty());
    return path;
}

} // namespace

TEST(DateTaken, ReadFromTheCameraDataOrAbsent)
{
    TempFolder folder;
    // CameraJpeg and AddCameraMetadata give the date 2024-05-17 10:11:12. The other files cover no
    // camera data, an impossible date, a date with a trailing space, and bytes that are not a
    // JPEG.
    const QString camera = CameraJpeg(folder, 1, QStringLiteral("camera.jpg"));
    AddCameraMetadata(camera, 1);
    const QString bare = WriteUpright(folder, QStringLiteral("bare.jpg"), 32, 16);
    const QString lying = CameraJpeg(folder, 1, QStringLiteral("lying.jpg"));
    SetExif(lying, [](Exiv2::Image &image) {
        image.exifData()["Exif.Photo.DateTimeOriginal"] = "2024:13:40 25:61:00";
    });
    const QString padded = CameraJpeg(folder, 6, QStringLiteral("padded.jpg"));
    SetExif(padded, [](Exiv2::Image &image) {
        image.exifData()["Exif.Photo.DateTimeOriginal"] = "1999:12:31 23:59:58 ";
    });
    const QString garbage = folder.write(QStringLiteral("garbage.jpg"), QByteArray(5000, '\xFF'));
    const QString fifo = folder.file(QStringLiteral("pipe.jpg"));
    // A named pipe with no writer would block a plain open for reading; its row expects no date
    // and no wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Row
    {
        QString path;
        QDateTime expected; // invalid: absent
    } rows[] = {
        {camera, QDateTime(QDate(2024, 5, 17), QTime(10, 11, 12))},
        {padded, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))},
        {bare, {}},
        {lying, {}},
        {garbage, {}},
        {fifo, {}}, // never waits for a writer
        {folder.file(QStringLiteral("missing.jpg")), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(ImgFileDateTaken(row.path), row.expected);
    }
}

TEST(DateTaken, OnlyWellFormedExifTextsAreDates)
{
    // Surrounding spaces and a trailing NUL are tolerated. The all-zero and blank forms, dashes
    // instead of colons, February 30, hour 24 and a date without a time are all rejected.
    const QDateTime third(QDate(2001, 2, 3), QTime(4, 5, 6));
    struct Row
    {
        QString text;
        QDateTime expected;
    } rows[] = {
        {QStringLiteral("2001:02:03 04:05:06"), third},
        {QStringLiteral("2001:02:03 04:05:06") + QChar(0), third},
        {QStringLiteral(" 2001:02:03 04:05:06  "), third},
        {QStringLiteral("0000:00:00 00:00:00"), {}},
        {QStringLiteral("    :  :     :  :  "), {}},
        {QStringLiteral("2001-02-03 04:05:06"), {}},
        {QStringLiteral("2001:02:30 04:05:06"), {}},
        {QStringLiteral("2001:02:03 24:05:06"), {}},
        {QStringLiteral("2001:02:03"), {}},
        {QString(), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(ParseExifDateTime(row.text), row.expected);
    }
}

TEST(BatchRotate, EachFileTurnedOrSkippedAndNeverDamaged)
{
    // The lossless reference comes from the jpegtran tool, so the test stops outright when that
    // tool is missing.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("jpegtran")).isEmpty())
        << "jpegtran (libjpeg-turbo-progs) is needed";
    TempFolder folder;
    // Whole blocks with a camera orientation: turned losslessly, as jpegtran turns it.
    const QString whole = folder.file(QStringLiteral("whole.jpg"));
    {
        // 48 and 64 are whole multiples of the JPEG block size, so a lossless turn can keep every
        // coefficient. The stored picture needs orientation 6 to look upright.
        const RgbImage stored = ToRgb(Stored(6).scaled(48, 64));
        ASSERT_EQ(ImgSaveJpeg(whole, stored.data(), 48, 64, 90, 1, 0), 1);
        AddCameraMetadata(whole, 6);
    }
    // Folding orientation 6 into the pixels together with one more quarter turn amounts to a half
    // turn of the stored data. That is why the reference is jpegtran's -rotate 180 and the
    // orientation is expected back at 1.
    const QImage reference = Jpegtran(
        whole, QStringLiteral("-rotate 180"), folder.file(QStringLiteral("reference.jpg")));
    ASSERT_FALSE(reference.isNull());
    // Partial edge blocks, other formats: decoded, turned and written again.
    const QString partial = WriteUpright(folder, QStringLiteral("partial.jpg"), 65, 49);
    const QString png = WriteUpright(folder, QStringLiteral("turn.png"), 40, 30);
    const QString readOnly = WriteUpright(folder, QStringLiteral("locked.png"), 40, 30);
    // With only read permission, the file must be reported ReadOnly and left as it was.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QString damaged = folder.write(QStringLiteral("damaged.jpg"), "\xFF\xD8\xFF not a JPEG");
    // The first 60 bytes of a valid PNG give a recognisable start with the rest of the picture cut
    // off.
    const QString truncated = folder.write(QStringLiteral("truncated.png"), ReadAll(png).left(60));

    // Upright blocks: top left red, top right green, bottom left blue, bottom right white.
    struct Row
    {
        QString path;
        int turns;
        BatchResult result;
        QRgb topLeft; // after the turn; 0: the file's bytes are unchanged
    } rows[] = {
        {whole, 1, BatchResult::Done, kBlocks[2]},
        {partial, 1, BatchResult::Done, kBlocks[2]},
        {png, -1, BatchResult::Done, kBlocks[1]},
        {readOnly, 1, BatchResult::ReadOnly, 0},
        {damaged, 1, BatchResult::Damaged, 0},
        {truncated, -1, BatchResult::Damaged, 0},
    };
    // A turn of 1 brings the bottom-left block, blue, into the top left, and a turn of -1 brings
    // the top-right block, green, there. Hence the rows expect kBlocks[2] and kBlocks[1].
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const QByteArray before = ReadAll(row.path);
        EXPECT_EQ(RotatePictureFile(row.path, row.turns), row.result);
        // A zero topLeft marks a refused file, which must keep every byte. Rows marked Done are
        // checked by sampling near the top-left corner.
        if (row.topLeft == 0) {
            EXPECT_EQ(ReadAll(row.path), before);
            continue;
        }
        EXPECT_TRUE(Near(ShownAt(row.path, 0.1, 0.1), row.topLeft))
            << std::hex << ShownAt(row.path, 0.1, 0.1);
    }
    // Lossless: the very coefficients jpegtran gives, the orientation reset, the camera data kept.
    EXPECT_EQ(ImgLoadJpegBitmap(whole), reference);
    EXPECT_EQ(ExifText(whole, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(ExifText(whole, "Exif.Photo.DateTimeOriginal"), "2024:05:17 10:11:12");
    // The turned sizes.
    int w = 0, h = 0;
    // The 65 × 49 JPEG and the 40 × 30 PNG come back with width and height swapped by the quarter
    // turn.
    EXPECT_EQ(LoadImageFile(partial, QStringLiteral(".jpg"), &w, &h).size(), QSize(49, 65));
    EXPECT_EQ(LoadImageFile(png, QStringLiteral(".png"), &w, &h).size(), QSize(30, 40));
    // Nothing left beside the files.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 7);
}

TEST(BatchConvert, WritesANewFileAndNeverReplacesOne)
{
    TempFolder folder;
    // Orientation 8 stores this picture on its side; the converted PNG is checked below to be
    // upright and to keep its camera data.
    const QString camera = CameraJpeg(folder, 8, QStringLiteral("camera.jpg"));
    AddCameraMetadata(camera, 8);
    const QString png = WriteUpright(folder, QStringLiteral("plain.png"), 40, 30);
    const QString damaged = folder.write(QStringLiteral("damaged.png"), "not a picture");
    const QString out = folder.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // out/plain.bmp already exists, so converting plain.png to .bmp must report Exists and keep
    // that file. A target under a plain file, blocker, cannot be written at all.
    const QString taken = folder.write(QStringLiteral("out/plain.bmp"), "someone's file");
    const QString blocker = folder.write(QStringLiteral("blocker"), "a file, not a folder");

    struct Row
    {
        QString source;
        QString folder;
        const char *extension;
        BatchResult result;
        const char *expectedName; // written, or kept as it was
    } rows[] = {
        {camera, out, ".png", BatchResult::Done, "camera.png"},
        {png, out, ".jpg", BatchResult::Done, "plain.jpg"},
        {png, out, ".bmp", BatchResult::Exists, "plain.bmp"},
        {damaged, out, ".jpg", BatchResult::Damaged, nullptr},
        {png, blocker, ".tif", BatchResult::NotWritten, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expectedName ? row.expectedName : row.extension);
        const QString extension = QString::fromLatin1(row.extension);
        // For rows with an expected name, the target is the row's folder plus the source's base
        // name with the new extension. Failing rows must leave no file at their target.
        const QString target = ConvertedName(row.source, row.folder, extension);
        EXPECT_EQ(ConvertPictureFile(row.source, target, extension), row.result);
        if (row.expectedName)
            EXPECT_EQ(target, QDir(row.folder).filePath(QString::fromLatin1(row.expectedName)));
        else
            EXPECT_FALSE(QFile::exists(target));
    }
    // The camera's picture upright in the new file, with its camera data; the older file kept.
    EXPECT_TRUE(
        Near(ShownAt(QDir(out).filePath(QStringLiteral("camera.png")), 0.1, 0.1), kBlocks[0]));
    EXPECT_EQ(
        ExifText(QDir(out).filePath(QStringLiteral("camera.png")), "Exif.Image.Make"), "Tovicam");
    // The bottom right of the plain picture stays white after the round trip into JPEG.
    EXPECT_TRUE(
        Near(ShownAt(QDir(out).filePath(QStringLiteral("plain.jpg")), 0.9, 0.9), kBlocks[3]));
    EXPECT_EQ(ReadAll(taken), QByteArray("someone's file"));
    EXPECT_EQ(ReadAll(blocker), QByteArray("a file, not a folder"));
}
