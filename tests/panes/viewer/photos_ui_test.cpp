// Photographs saved from the viewer through the real commands: a JPEG that was only turned is
// turned block for block and keeps its camera data; any other edit is encoded again and keeps
// the data too.

#include "imaging/photofixture.h"
#include "viewerfixture.h"

#include "base/resource.h"
#include "imaging/codecs/metadata.h"
#include "imaging/imagefile.h"

#include <QAction>
#include <QFile>
#include <QTimer>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

const QString kWithoutRecompression = QStringLiteral("Saved without recompression");

// The quantisation tables of a JPEG as libjpeg reads them; empty when it cannot.
std::vector<std::vector<int>> QuantisationTables(const QString &path)
{
    std::vector<std::vector<int>> tables;
    const bool read = ReadJpegHeader(path, [&tables](jpeg_decompress_struct &info) {
        for (const JQUANT_TBL *table : info.quant_tbl_ptrs) {
            if (table)
                tables.emplace_back(std::begin(table->quantval), std::end(table->quantval));
        }
    });
    if (!read)
        tables.clear();
    return tables;
}

class PhotoSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewer.started.started());
        viewer.settings().thumbnail.pathName = cache.path();
        viewer.settings().frame.pathName = cache.path(); // where the JPEG retry copy goes
    }

    // A phone's portrait shot: stored turned, tagged 6, full camera data.
    QString openCameraJpeg()
    {
        const QString path = CameraJpeg(folder, 6, QStringLiteral("portrait.jpg"));
        AddCameraMetadata(path, 6);
        QFile::copy(path, folder.file(QStringLiteral("original.jpg")));
        EXPECT_TRUE(viewer.open(path));
        EXPECT_EQ(QSize(viewer.player().ImageWidth(), viewer.player().ImageHeight()),
            QSize(kWidth, kHeight));
        return path;
    }

    QImage jpegtranOfOriginal(const QString &transform)
    {
        return Jpegtran(folder.file(QStringLiteral("original.jpg")), transform,
            folder.file(QStringLiteral("reference.jpg")));
    }

    ViewerFixture viewer;
    TempFolder folder;
    TempFolder cache;
};

} // namespace

TEST_F(PhotoSave, TurnsOnlyAreSavedBlockForBlockWithTheCameraData)
{
    const QString path = openCameraJpeg();
    // Net one clockwise turn, through undo and redo.
    viewer.trigger(ID_IMAGE_ROTATECW);
    viewer.trigger(ID_IMAGE_ROTATECW);
    viewer.trigger(ID_IMAGE_ROTATEACW);
    viewer.trigger(ID_EDIT_UNDOIMAGE);
    viewer.trigger(ID_EDIT_REDOIMAGE);
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_TRUE(viewer.dialogs().messages().empty())
        << viewer.dialogs().messageTexts().join(' ').toStdString();
    EXPECT_EQ(viewer.statusMessage(), kWithoutRecompression);
    EXPECT_FALSE(viewer.player().IsModified());

    // Upright is a quarter turn of the stored picture, and the user's turn makes a half.
    const QImage reference = jpegtranOfOriginal(QStringLiteral("-rotate 180"));
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(ImgLoadJpegBitmap(path), reference); // the same coefficients
    EXPECT_EQ(ExifText(path, "Exif.Image.Make"), "Tovicam");
    EXPECT_EQ(ExifText(path, "Exif.Photo.DateTimeOriginal"), "2024:05:17 10:11:12");
    EXPECT_EQ(ImgFileOrientation(path), 1);

    // A turn after the save counts from the saved file, not from the one first opened.
    viewer.trigger(ID_IMAGE_ROTATEACW);
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_EQ(viewer.statusMessage(), kWithoutRecompression);
    EXPECT_EQ(ImgLoadJpegBitmap(path), jpegtranOfOriginal(QStringLiteral("-rotate 90")));
    EXPECT_EQ(ExifText(path, "Exif.Image.Model"), "T-1000");
}

TEST_F(PhotoSave, AnyOtherEditIsEncodedAgainAndKeepsTheCameraData)
{
    const QString path = openCameraJpeg();
    viewer.trigger(ID_IMAGE_ROTATECW);
    viewer.trigger(ID_IMAGE_BRIGHTER);
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
    EXPECT_NE(viewer.statusMessage(), kWithoutRecompression);

    int width = 0, height = 0;
    const QImage saved = LoadImageFile(path, QStringLiteral(".jpg"), &width, &height);
    EXPECT_EQ(QSize(width, height), QSize(kHeight, kWidth));
    // The top-left block, turned to the top right and brightened, as the viewer shows it.
    const QPoint block(kHeight * 3 / 4, kWidth / 4);
    const QRgb shown = viewer.player().ShownImage().pixel(block);
    EXPECT_GT(qGreen(shown), qGreen(kBlocks[0]) + 5);
    EXPECT_TRUE(Near(saved.pixel(block), shown, 8));
    EXPECT_EQ(ExifText(path, "Exif.Image.Make"), "Tovicam");
    EXPECT_EQ(ExifText(path, "Exif.GPSInfo.GPSLatitudeRef"), "N");
    EXPECT_EQ(ExifText(path, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(ExifText(path, "Exif.Photo.PixelXDimension"), std::to_string(kHeight));
    EXPECT_NE(ImgLoadJpegBitmap(path), jpegtranOfOriginal(QStringLiteral("-rotate 180")));
}

TEST_F(PhotoSave, ATurnNeverCutsPixelsAndKeepsTheFilesQualityAndData)
{
    // 4:2:0 blocks are 16 × 16. Where the partial edge blocks would have to move to the left
    // or the top, the turned picture is encoded again at the file's own quality instead.
    const struct
    {
        int width, height, orientation; // as stored
        std::vector<int> turns;
        bool lossless;
    } cases[] = {
        {641, 481, 1, {ID_IMAGE_ROTATECW}, false},
        {641, 481, 1, {ID_IMAGE_ROTATECW, ID_IMAGE_ROTATECW}, false},
        {640, 480, 1, {ID_IMAGE_ROTATECW}, true},
        {640, 480, 1, {ID_IMAGE_ROTATEACW}, true},
        // Shown upright by a quarter turn, turned back by the user: the stored picture as it is.
        {641, 481, 6, {ID_IMAGE_ROTATEACW}, true},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", orientation "
                                        << c.orientation << ", " << c.turns.size() << " turns");
        viewer.dialogs().clear();
        // A smooth picture, so that a second encoding changes little.
        QImage stored(c.width, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                stored.setPixel(x, y,
                    qRgb(x * 255 / c.width, y * 255 / c.height,
                        60 + (x + y) * 120 / (c.width + c.height)));
        const RgbImage rgb = ToRgb(stored);
        const QString path = folder.file(QStringLiteral("photo%1.jpg").arg(++row));
        ASSERT_EQ(ImgSaveJpeg(path, rgb.data(), c.width, c.height, 90, 1, 0), 1);
        AddCameraMetadata(path, c.orientation);
        const std::vector<std::vector<int>> sourceTables = QuantisationTables(path);
        ASSERT_FALSE(sourceTables.empty());

        ASSERT_TRUE(viewer.open(path));
        const QImage upright = viewer.player().ShownImage().copy();
        for (const int turn : c.turns)
            viewer.trigger(turn);
        viewer.trigger(ID_FILE_SAVEIMAGE);
        EXPECT_TRUE(viewer.dialogs().messages().empty())
            << viewer.dialogs().messageTexts().join(' ').toStdString();
        EXPECT_FALSE(viewer.player().IsModified());
        if (c.lossless)
            EXPECT_EQ(viewer.statusMessage(), kWithoutRecompression);
        else
            EXPECT_EQ(
                viewer.statusMessage(), QStringLiteral("Saved with recompression at quality 90"));

        // Every pixel is there, turned as the user turned it.
        QTransform turned;
        for (const int turn : c.turns)
            turned.rotate(turn == ID_IMAGE_ROTATECW ? 90 : -90);
        const QImage expected = upright.transformed(turned);
        int width = 0, height = 0;
        const QImage saved = LoadImageFile(path, QStringLiteral(".jpg"), &width, &height);
        ASSERT_EQ(saved.size(), expected.size());
        EXPECT_EQ(QSize(width, height), expected.size());
        EXPECT_EQ(
            QSize(viewer.player().ImageWidth(), viewer.player().ImageHeight()), expected.size());
        long difference = 0;
        int largest = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x) {
                const QRgb a = saved.pixel(x, y), b = expected.pixel(x, y);
                const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                    + std::abs(qBlue(a) - qBlue(b));
                difference += d;
                largest = std::max(largest, d);
            }
        EXPECT_LT(double(difference) / (saved.width() * saved.height()), 3.0);
        EXPECT_LT(largest, 40);

        // Written at the quality the file had: the same tables as the source's (a lossless
        // quarter turn of the stored picture turns its tables too).
        std::vector<std::vector<int>> expectedTables = sourceTables;
        if (c.lossless && c.orientation == 1 && c.turns.size() % 2 == 1) {
            for (std::vector<int> &table : expectedTables)
                for (int down = 0; down < 8; ++down)
                    for (int across = down + 1; across < 8; ++across)
                        std::swap(table[std::size_t(down * 8 + across)],
                            table[std::size_t(across * 8 + down)]);
        }
        EXPECT_EQ(QuantisationTables(path), expectedTables);
        EXPECT_EQ(ImgJpegQuality(path), 90);
        // The camera data came along, its orientation that of the saved picture.
        EXPECT_EQ(ExifText(path, "Exif.Image.Make"), "Tovicam");
        EXPECT_EQ(ExifText(path, "Exif.Photo.DateTimeOriginal"), "2024:05:17 10:11:12");
        EXPECT_EQ(ExifText(path, "Exif.Image.Orientation"), "1");
        EXPECT_EQ(ImgFileOrientation(path), 1);
        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        EXPECT_TRUE(image->iccProfileDefined());
        EXPECT_NE(image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title")), image->xmpData().end());
    }
}

TEST_F(PhotoSave, AJpegTheTransformCannotReadIsEncodedAsAnyPicture)
{
    // Junk before the JPEG: the viewer reads it through its retry copy, the transform refuses it.
    const RgbImage picture = ToRgb(Upright());
    const QString clean = folder.file(QStringLiteral("clean.jpg"));
    ASSERT_EQ(ImgSaveJpeg(clean, picture.data(), kWidth, kHeight, 90, 1, 0), 1);
    const QString path
        = folder.write(QStringLiteral("junk.jpg"), QByteArray(124, 'x') + ReadAll(clean));
    ASSERT_TRUE(viewer.open(path));
    viewer.trigger(ID_IMAGE_ROTATECW);
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_TRUE(viewer.dialogs().messages().empty())
        << viewer.dialogs().messageTexts().join(' ').toStdString();
    EXPECT_NE(viewer.statusMessage(), kWithoutRecompression);
    int width = 0, height = 0;
    ASSERT_EQ(ImgJpegSize(path, &width, &height), 1);
    EXPECT_EQ(QSize(width, height), QSize(kHeight, kWidth));
}

TEST_F(PhotoSave, TheWindowStaysLiveWhileALargePictureIsSaved)
{
    // Encoding some megapixels and carrying the camera data over takes a while.
    const QString path = folder.file(QStringLiteral("large.png"));
    QImage large(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            large.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5 + x / 3) & 255, (x ^ y) & 255));
    ASSERT_TRUE(large.save(path, "PNG", 0));
    AddCameraMetadata(path, 1);
    ASSERT_TRUE(viewer.open(path));
    viewer.trigger(ID_IMAGE_BRIGHTER);
    const QImage shown = viewer.player().ShownImage().copy();

    // A timer of the window's thread counts its ticks while the command runs.
    bool saving = false;
    int ticksWhileSaving = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksWhileSaving += saving ? 1 : 0; });
    timer.start();
    ASSERT_TRUE(viewer.enabled(ID_FILE_SAVEIMAGE));
    saving = true;
    viewer.frame().Action(ID_FILE_SAVEIMAGE)->trigger();
    saving = false;
    timer.stop();
    EXPECT_GT(ticksWhileSaving, 0);

    EXPECT_TRUE(viewer.dialogs().messages().empty())
        << viewer.dialogs().messageTexts().join(' ').toStdString();
    EXPECT_FALSE(viewer.player().IsModified());
    int width = 0, height = 0;
    EXPECT_EQ(LoadImageFile(path, QStringLiteral(".png"), &width, &height), shown);
    EXPECT_EQ(ExifText(path, "Exif.Image.Make"), "Tovicam");
}
