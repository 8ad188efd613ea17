/*
 * Tests SaveBitmapAsJpeg and SaveBitmapAsBmp with a 40 × 30 picture split into four coloured
 * quarters. The BMP must hold the pixels exactly at 24 bits and the JPEG within lossy reach. Both
 * return nonzero on success and zero when refusing a missing folder, a size larger than the
 * bitmap, or an empty bitmap.
 */
#include "imaging/bitmapsave.h"
#include "support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage Quarters()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y,
                x < 20 ? (y < 15 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                       : (y < 15 ? qRgb(0, 255, 0) : qRgb(255, 255, 255)));
    return image;
}

TEST(BitmapSave, JpegAndBmpHoldThePicture)
{
    TempFolder folder;
    const QImage picture = Quarters();
    ASSERT_NE(SaveBitmapAsJpeg(picture, 40, 30, folder.file("a.jpg")), 0);
    ASSERT_NE(SaveBitmapAsBmp(picture, 40, 30, folder.file("a.bmp")), 0);

    const QImage bmp(folder.file("a.bmp"), "BMP");
    ASSERT_EQ(bmp.size(), QSize(40, 30));
    const QByteArray bytes = ReadAll(folder.file("a.bmp"));
    ASSERT_GT(bytes.size(), 30);
    // Offset 28 of a BMP file holds the bit count from its info header, so 24 means three bytes
    // per pixel with no alpha.
    EXPECT_EQ(bytes[28], 24); // bits per pixel
    // Converting back to RGB32 makes the comparison exact, since a 24-bit BMP loses nothing.
    EXPECT_EQ(bmp.convertToFormat(QImage::Format_RGB32), picture);

    const QImage jpeg(folder.file("a.jpg"), "JPEG");
    ASSERT_EQ(jpeg.size(), QSize(40, 30));
    // Lossy: the middle of each quarter keeps its colour.
    for (const auto &[x, y] :
        {std::pair {8, 6}, std::pair {30, 6}, std::pair {8, 22}, std::pair {30, 22}}) {
        const QColor want = picture.pixelColor(x, y), got = jpeg.pixelColor(x, y);
        EXPECT_NEAR(got.red(), want.red(), 24) << x << "," << y;
        EXPECT_NEAR(got.green(), want.green(), 24) << x << "," << y;
        EXPECT_NEAR(got.blue(), want.blue(), 24) << x << "," << y;
    }
}

TEST(BitmapSave, RefusesWhatItCannotWrite)
{
    TempFolder folder;
    const QImage picture = Quarters();
    EXPECT_EQ(SaveBitmapAsJpeg(picture, 40, 30, folder.file("missing/a.jpg")), 0);
    EXPECT_EQ(SaveBitmapAsBmp(picture, 40, 30, folder.file("missing/a.bmp")), 0);
    // A size larger than the bitmap, or none at all.
    EXPECT_EQ(SaveBitmapAsJpeg(picture, 41, 30, folder.file("b.jpg")), 0);
    EXPECT_EQ(SaveBitmapAsBmp(QImage(), 0, 0, folder.file("b.bmp")), 0);
    // A smaller size writes the top-left part.
    ASSERT_NE(SaveBitmapAsBmp(picture, 20, 15, folder.file("c.bmp")), 0);
    EXPECT_EQ(QImage(folder.file("c.bmp"), "BMP").convertToFormat(QImage::Format_RGB32),
        picture.copy(0, 0, 20, 15));
}

} // namespace
