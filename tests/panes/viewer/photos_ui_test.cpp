// Photographs saved from the viewer through the real commands: a JPEG that was only turned is
// turned block for block and keeps its camera data; any other edit is encoded again and keeps
// the data too.

#include "imaging/photofixture.h"
#include "viewerfixture.h"

#include "base/resource.h"
#include "imaging/codecs/metadata.h"
#include "imaging/imagefile.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kWithoutRecompression = QStringLiteral("Saved without recompression");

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

TEST_F(PhotoSave, PartialEdgeBlocksAreCutAndTheViewerShowsWhatTheFileHolds)
{
    // 4:2:0 blocks are 16 × 16: a height of 40 leaves a partial row that a turn puts on the left.
    const RgbImage picture = ToRgb(Upright().scaled(64, 40));
    const QString path = folder.file(QStringLiteral("odd.jpg"));
    ASSERT_EQ(ImgSaveJpeg(path, picture.data(), 64, 40, 90, 1, 0), 1);
    ASSERT_TRUE(viewer.open(path));
    viewer.trigger(ID_IMAGE_ROTATECW);
    EXPECT_EQ(viewer.player().ImageWidth(), 40);
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_TRUE(viewer.statusMessage().startsWith(kWithoutRecompression))
        << viewer.statusMessage().toStdString();
    EXPECT_NE(viewer.statusMessage(), kWithoutRecompression);
    int width = 0, height = 0;
    ASSERT_EQ(ImgJpegSize(path, &width, &height), 1);
    EXPECT_EQ(QSize(width, height), QSize(32, 64));
    EXPECT_EQ(QSize(viewer.player().ImageWidth(), viewer.player().ImageHeight()), QSize(32, 64));
    EXPECT_FALSE(viewer.player().IsModified());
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
