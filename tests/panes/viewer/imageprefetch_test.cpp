/*
 * Checks the picture read-ahead: pictures named in a request are read in the background, held
 * until taken once, and a picture larger than the area comes with a reduced display copy. Request
 * starts the reading, WaitIdle waits for it to finish, and Take hands over one held picture and
 * drops it. A file changed since it was read, a request in another folder, Clear and an unreadable
 * file all leave nothing to take.
 */
#include "panes/viewer/imageprefetch.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Writes a solid-colour PNG of the given size; a failed save is reported, but the path is still
// returned.
QString WritePicture(const TempFolder &folder, const QString &name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 10));
    const QString path = folder.file(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Room of 400 × 300 with a border of 5 and automatic fitting, used by every test.
PrefetchArea Area()
{
    PrefetchArea area;
    area.availableWidth = 400;
    area.availableHeight = 300;
    area.border = 5;
    area.autoResize = true;
    return area;
}

} // namespace

TEST(ImagePrefetch, NeighboursAreReadAheadWithTheirReducedCopy)
{
    TempFolder folder;
    const QString big = WritePicture(folder, QStringLiteral("big.png"), 2000, 1500);
    const QString small = WritePicture(folder, QStringLiteral("small.png"), 100, 50);
    ImagePrefetch prefetch;
    prefetch.Request({big, small}, Area());
    prefetch.WaitIdle();
    EXPECT_EQ(prefetch.HeldCount(), 2);

    DecodedImage image;
    ASSERT_TRUE(prefetch.Take(big, image));
    EXPECT_EQ(image.width, 2000);
    EXPECT_EQ(image.height, 1500);
    // 390 is 400 less twice the border; 1500 × 390 / 2000 = 292.5, expected as 292.
    EXPECT_EQ(image.displayCopy.size(), QSize(390, 292));
    EXPECT_EQ(image.displayCopy.pixel(100, 100), qRgb(200, 40, 10));
    // Taken pictures leave; an enlarged picture needs no reduced copy.
    EXPECT_FALSE(prefetch.Take(big, image));
    ASSERT_TRUE(prefetch.Take(small, image));
    EXPECT_TRUE(image.displayCopy.isNull());
}

TEST(ImagePrefetch, ChangedFilesAndOtherFoldersAreNotServed)
{
    TempFolder folder;
    TempFolder other;
    const QString a = WritePicture(folder, QStringLiteral("a.png"), 64, 48);
    const QString b = WritePicture(folder, QStringLiteral("b.png"), 64, 48);
    const QString c = WritePicture(other, QStringLiteral("c.png"), 64, 48);
    ImagePrefetch prefetch;
    prefetch.Request({a, b}, Area());
    prefetch.WaitIdle();
    // The file changed after it was read: it is read again by the viewer.
    WritePicture(folder, QStringLiteral("a.png"), 80, 48);
    DecodedImage image;
    EXPECT_FALSE(prefetch.Take(a, image));
    // A request in another folder drops what was held.
    prefetch.Request({c}, Area());
    prefetch.WaitIdle();
    EXPECT_EQ(prefetch.HeldCount(), 1);
    EXPECT_FALSE(prefetch.Take(b, image));
    EXPECT_TRUE(prefetch.Take(c, image));
    // Clear right after a request, with no wait, still leaves nothing held.
    prefetch.Request({c}, Area());
    prefetch.Clear();
    EXPECT_EQ(prefetch.HeldCount(), 0);
}

TEST(ImagePrefetch, UnreadableFilesGiveNothing)
{
    TempFolder folder;
    const QString empty = folder.write(QStringLiteral("empty.jpg"), QByteArray());
    const QString junk = folder.write(QStringLiteral("junk.png"), QByteArray("not a picture"));
    ImagePrefetch prefetch;
    prefetch.Request({empty, junk}, Area());
    prefetch.WaitIdle();
    DecodedImage image;
    EXPECT_FALSE(prefetch.Take(empty, image));
    EXPECT_FALSE(prefetch.Take(junk, image));
}
