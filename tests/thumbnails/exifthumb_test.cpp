#include "support/environment.h"
#include "support/test_support.h"
#include "thumbnails/exifthumb.h"
#include "thumbnails/sharedthumbs.h"
#include "thumbnails/thumbbuild.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

namespace {

QByteArray JpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// A camera's JPEG: the main picture, and in its EXIF data the orientation and a thumbnail.
QByteArray CameraJpeg(
    const QImage &main, const QImage &thumbnail, int orientation, bool damaged = false)
{
    const QByteArray small = JpegBytes(thumbnail);
    QByteArray tiff(56, '\0');
    auto *p = reinterpret_cast<uchar *>(tiff.data());
    p[0] = 'I';
    p[1] = 'I';
    qToLittleEndian<quint16>(42, p + 2);
    qToLittleEndian<quint32>(8, p + 4);
    // IFD0: the orientation; then IFD1 at 26.
    qToLittleEndian<quint16>(1, p + 8);
    qToLittleEndian<quint16>(0x0112, p + 10);
    qToLittleEndian<quint16>(3, p + 12);
    qToLittleEndian<quint32>(1, p + 14);
    qToLittleEndian<quint16>(quint16(orientation), p + 18);
    qToLittleEndian<quint32>(26, p + 22);
    // IFD1: where the thumbnail is and how long.
    qToLittleEndian<quint16>(2, p + 26);
    const quint16 tags[2] = {0x0201, 0x0202};
    // Damaged: a length past the end of the segment.
    const quint32 values[2] = {56, damaged ? 0x7FFFFFF0u : quint32(small.size())};
    for (int i = 0; i < 2; ++i) {
        uchar *entry = p + 28 + i * 12;
        qToLittleEndian<quint16>(tags[i], entry);
        qToLittleEndian<quint16>(4, entry + 2);
        qToLittleEndian<quint32>(1, entry + 4);
        qToLittleEndian<quint32>(values[i], entry + 8);
    }
    tiff += small;
    QByteArray app1("\xFF\xE1", 2);
    const quint16 length = quint16(2 + 6 + tiff.size());
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += QByteArray("Exif\0\0", 6);
    app1 += tiff;
    QByteArray jpeg = JpegBytes(main);
    jpeg.insert(2, app1);
    return jpeg;
}

// The strongest channel of a pixel: 'r', 'g' or 'b'.
char Dominant(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (r > g + 60 && r > b + 60)
        return 'r';
    if (g > r + 60 && g > b + 60)
        return 'g';
    if (b > r + 60 && b > g + 60)
        return 'b';
    return '?';
}

struct ExifCase
{
    const char *name;
    int orientation;
    int area; // the cell's picture area, square
    // Colours at the top left, top right, bottom left and bottom right of the centre.
    const char *colours;
    int width, height; // the picture's own size reported
    bool fromExif; // no entry in the shared cache: the thumbnail is read again as fast
    bool damaged = false;
};

class ExifThumbnailTest : public ::testing::TestWithParam<ExifCase>
{
protected:
    ExifThumbnailTest()
        : cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache.path()))
    { }
    TempFolder cache;
    TempFolder folder;
    ScopedEnvironment cacheHome;
};

} // namespace

// The main picture red, its thumbnail green on the left and blue on the right: the cell shows
// the thumbnail, upright, where it covers the cell; the picture itself where it is too small.
TEST_P(ExifThumbnailTest, TheCellUsesTheCamerasThumbnailWhereItIsLargeEnough)
{
    const ExifCase &c = GetParam();
    QImage main(1600, 1200, QImage::Format_RGB32);
    main.fill(QColor(255, 0, 0));
    QImage thumbnail(160, 120, QImage::Format_RGB32);
    thumbnail.fill(QColor(0, 255, 0));
    for (int y = 0; y < 120; ++y)
        for (int x = 80; x < 160; ++x)
            thumbnail.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = folder.write(
        QStringLiteral("camera.jpg"), CameraJpeg(main, thumbnail, c.orientation, c.damaged));

    CellStyle style;
    style.thumbWidth = style.thumbHeight = c.area;
    style.cellWidth = style.cellHeight = c.area + 10;
    ThumbnailJob job;
    job.index = 0;
    job.picturePath = path;
    job.extension = QStringLiteral(".jpg");
    job.kind = MediaKindImage;
    const ThumbnailCell cell = BuildThumbnailCell(job, style, true);
    ASSERT_TRUE(cell.success);
    EXPECT_EQ(cell.width, c.width);
    EXPECT_EQ(cell.height, c.height);
    const QPoint centre(style.cellWidth / 2, style.cellHeight / 2);
    const QPoint moves[4] = {{-15, -10}, {15, -10}, {-15, 10}, {15, 10}};
    std::string seen;
    for (const QPoint &move : moves)
        seen += Dominant(cell.cell.pixel(centre + move));
    EXPECT_EQ(seen, c.colours);
    const int entries = QDir(SharedThumbnailFolder(128)).entryList(QDir::Files).size()
        + QDir(SharedThumbnailFolder(256)).entryList(QDir::Files).size();
    EXPECT_EQ(entries, c.fromExif ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifThumbnailTest,
    ::testing::Values(ExifCase {"upright", 1, 70, "gbgb", 1600, 1200, true},
        ExifCase {"turned", 6, 70, "ggbb", 1200, 1600, true},
        ExifCase {"tooSmall", 1, 180, "rrrr", 1600, 1200, false},
        ExifCase {"damaged", 1, 70, "rrrr", 1600, 1200, false, true}),
    [](const auto &row) { return std::string(row.param.name); });
