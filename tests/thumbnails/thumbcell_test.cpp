/*
 * Tests the pixel layout of thumbnail cells. FitThumbnail sizes a picture into the 70 × 70 area of
 * an 80 × 80 cell and centres it there. MakePictureCell draws the card, the raised edge and the
 * sunken frame, and the tests read their places back from pixels. MakeDefaultCell floods a
 * bitmap's pure-red background away. FloodFill stays within one connected area.
 * ComputeThumbnailGrid and ThumbnailPosition place cells in columns and rows.
 */
#include "thumbnails/thumbcell.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// An 80-pixel cell with a 70-pixel picture area leaves 5 pixels on each side, which is where the x
// and y of full-size fits below come from.
CellStyle Style70()
{
    CellStyle style;
    style.cellWidth = 80;
    style.cellHeight = 80;
    style.thumbWidth = 70;
    style.thumbHeight = 70;
    style.imageColor = 0x00C0FFFF;
    style.videoColor = 0x00FFE4FF;
    style.menuColor = 0x00C0C0C0;
    style.btnHighlight = 0x00FFFFFF;
    style.darkShadow = 0x00000000;
    return style;
}

// The colour is made opaque so it can be compared with pixels that are also ORed with 0xFF000000.
QRgb Rgb(COLORREF c)
{
    return ToQColor(c).rgb() | 0xFF000000;
}

// The extent of the pixels that are not the card colour, inside the raised edge.
QRect NonCardArea(const QImage &cell, QRgb card)
{
    QRect area;
    // Starting at 1 and stopping one short of the end skips the one-pixel raised edge, which is
    // not the card colour.
    for (int y = 1; y < cell.height() - 1; ++y)
        for (int x = 1; x < cell.width() - 1; ++x)
            if ((cell.pixel(x, y) | 0xFF000000) != card)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

TEST(FitThumbnail, Examples)
{
    const CellStyle style = Style70();
    // The cases follow centring at (80 − size) / 2 with integer division. For 700 × 350 the scale
    // is 10, giving 70 × 35 at (5, 22), since 45 / 2 gives 22; with even set, 35 becomes 36 and y
    // is 44 / 2 = 22. 40 × 30 is not enlarged and sits at (20, 25). 1 × 1 is made even to 2 × 2,
    // placed at 78 / 2 = 39.
    struct
    {
        int w, h;
        bool even;
        int fw, fh, x, y;
    } cases[] = {
        {700, 350, false, 70, 35, 5, 22},
        {700, 350, true, 70, 36, 5, 22},
        {40, 30, true, 40, 30, 20, 25},
        {70, 70, true, 70, 70, 5, 5},
        {350, 700, true, 36, 70, 22, 5},
        {71, 10, true, 70, 10, 5, 35}, // 71/70 shrinks: 10/1.0142 truncates to 9, then even
        {1, 1, true, 2, 2, 39, 39},
    };
    for (const auto &c : cases) {
        const FittedPicture fit = FitThumbnail(c.w, c.h, style, c.even);
        EXPECT_EQ(fit.width, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(fit.height, c.fh) << c.w << "x" << c.h;
        EXPECT_EQ(fit.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(fit.y, c.y) << c.w << "x" << c.h;
    }
}

TEST(PictureCell, WidePictureReadBackFromPixels)
{
    const CellStyle style = Style70();
    QImage picture(700, 350, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    const QImage cell = MakePictureCell(picture, 700, 350, MediaKindImage, style);
    ASSERT_EQ(cell.size(), QSize(80, 80));
    // Sunken frame 72 × 38 at (4, 21) around the picture 70 × 36 at (5, 22).
    EXPECT_EQ(NonCardArea(cell, Rgb(style.imageColor)), QRect(4, 21, 72, 38));
    // These are the picture's corners: 5 + 70 − 1 = 74 and 22 + 36 − 1 = 57.
    EXPECT_EQ(cell.pixel(5, 22) | 0xFF000000, qRgb(10, 200, 30));
    EXPECT_EQ(cell.pixel(74, 57) | 0xFF000000, qRgb(10, 200, 30));
    // The frame lies one pixel outside the picture, dark at the top-left and light at the
    // bottom-right.
    EXPECT_EQ(cell.pixel(4, 21) | 0xFF000000, Rgb(style.darkShadow)); // frame top-left
    EXPECT_EQ(cell.pixel(75, 58) | 0xFF000000, Rgb(style.btnHighlight)); // frame bottom-right
    // Raised edge over the whole cell.
    EXPECT_EQ(cell.pixel(0, 0) | 0xFF000000, Rgb(style.btnHighlight));
    EXPECT_EQ(cell.pixel(79, 79) | 0xFF000000, Rgb(style.darkShadow));
    // (40, 10) lies above the frame, on the bare card.
    EXPECT_EQ(cell.pixel(40, 10) | 0xFF000000, Rgb(style.imageColor));
}

TEST(PictureCell, SmallPictureKeepsItsSizeOnTheVideoCard)
{
    const CellStyle style = Style70();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    const QImage cell = MakePictureCell(picture, 40, 30, MediaKindVideo, style);
    // The 40 × 30 picture sits at (20, 25), and a frame one pixel wide around it gives (19, 24) at
    // 42 × 32.
    EXPECT_EQ(NonCardArea(cell, Rgb(style.videoColor)), QRect(19, 24, 42, 32));
    EXPECT_EQ(cell.pixel(20, 25) | 0xFF000000, qRgb(200, 10, 10));
    // These are the picture's far corners: 20 + 40 − 1 = 59 and 25 + 30 − 1 = 54.
    EXPECT_EQ(cell.pixel(59, 54) | 0xFF000000, qRgb(200, 10, 10));
}

TEST(PictureCell, ReducedDecodeIsStretchedToTheFittedSize)
{
    // A picture decoded at 1/8 of 700 × 350 still fills the 70 × 36 place.
    const CellStyle style = Style70();
    QImage reduced(88, 44, QImage::Format_RGB32);
    reduced.fill(QColor(0, 0, 255));
    // The fit is taken from the full size passed in (700 × 350), not from the image's 88 × 44, so
    // the same frame appears as in the wide test.
    const QImage cell = MakePictureCell(reduced, 700, 350, MediaKindImage, style);
    EXPECT_EQ(NonCardArea(cell, Rgb(style.imageColor)), QRect(4, 21, 72, 38));
}

TEST(DefaultCells, RedIsFloodedAwayAndThePictureStays)
{
    const CellStyle style = Style70();
    for (const QImage &bitmap : {MakeFolderBitmap(), MakeQuestionBitmap()}) {
        // Both bitmaps are 40 × 40 with pure red at (1, 1), the background that MakeDefaultCell
        // must flood.
        ASSERT_EQ(bitmap.size(), QSize(40, 40));
        EXPECT_EQ(bitmap.pixel(1, 1) | 0xFF000000, kPureRed);
        const QImage cell = MakeDefaultCell(bitmap, style);
        int red = 0;
        int other = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                const QRgb pixel = cell.pixel(x, y) | 0xFF000000;
                red += pixel == kPureRed;
                // This counts the pixels that are none of the three frame and card colours, which
                // is what is left of the drawing itself.
                other += pixel != Rgb(style.menuColor) && pixel != Rgb(style.btnHighlight)
                    && pixel != Rgb(style.darkShadow);
            }
        }
        EXPECT_EQ(red, 0);
        EXPECT_GT(other, 200); // the folder or the page is still there
        EXPECT_EQ(cell.pixel(0, 0) | 0xFF000000, Rgb(style.btnHighlight));
        // (21, 21) must show the menu colour, the colour that the red background was flooded with.
        EXPECT_EQ(cell.pixel(21, 21) | 0xFF000000, Rgb(style.menuColor));
    }
}

TEST(FloodFill, FillsOnlyTheConnectedArea)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(kPureRed);
    for (int y = 0; y < 10; ++y)
        image.setPixel(5, y, qRgb(0, 0, 0)); // a wall
    // The full black column at x = 5 separates the two halves, so the fill from (1, 1) reaches (4,
    // 9) but not (6, 0).
    FloodFill(image, QPoint(1, 1), kPureRed, qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(4, 9) | 0xFF000000, qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(6, 0) | 0xFF000000, kPureRed);
    // A seed outside the image must change nothing and must not crash.
    FloodFill(image, QPoint(50, 50), kPureRed, qRgb(1, 2, 3)); // outside: nothing
}

TEST(ThumbnailGrid, FourColumnsIn400Pixels)
{
    // With a width of 400 and 80-pixel cells there are 4 columns, a margin of 15 and a step of 90
    // across, as the xs below show. Rows step by 110 from y = 10, and their count is 300 / 110 + 1
    // = 3.
    const ThumbnailGrid grid = ComputeThumbnailGrid(400, 300, 80, 80);
    ASSERT_TRUE(grid.valid);
    EXPECT_EQ(grid.columns, 4);
    EXPECT_EQ(grid.margin, 15);
    EXPECT_EQ(grid.rows, 300 / 110 + 1);
    const int xs[] = {15, 105, 195, 285};
    // i % 4 picks the column and i / 4 picks the row, so the eight positions fill two rows of
    // four.
    for (int i = 0; i < 8; ++i) {
        const QPoint at = ThumbnailPosition(grid, i, 80, 80);
        EXPECT_EQ(at.x(), xs[i % 4]) << i;
        EXPECT_EQ(at.y(), 10 + (i / 4) * 110) << i;
    }
}

TEST(ThumbnailGrid, NarrowPanesGetOneColumn)
{
    // Every width up to 115 still gives a valid grid of one column, and a width of 205 gives the
    // second column.
    for (int width : {0, 20, 60, 114}) {
        const ThumbnailGrid grid = ComputeThumbnailGrid(width, 300, 80, 80);
        ASSERT_TRUE(grid.valid) << width;
        EXPECT_EQ(grid.columns, 1) << width;
    }
    EXPECT_EQ(ComputeThumbnailGrid(115, 300, 80, 80).columns, 1);
    EXPECT_EQ(ComputeThumbnailGrid(205, 300, 80, 80).columns, 2);
    // Only a width so negative that the division is below zero stops the arrangement.
    EXPECT_FALSE(ComputeThumbnailGrid(-100, 300, 80, 80).valid);
}
