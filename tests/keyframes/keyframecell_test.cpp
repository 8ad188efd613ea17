/*
 * Checks how key frame cells of a strip are sized, placed and drawn: cell size and item spacing
 * from a height and aspect ratio, item corners and film holes, and the pixels of a rendered cell
 * in the film and grey frame styles. It also covers the helpers for insert position, labels,
 * selection bars, scrolling, tool tips and saved image names. Rendered cells are drawn from
 * pictures saved as uniform grey JPEGs, so a grey pixel marks the picture and every other pixel is
 * compared with a system colour.
 */
#include "imaging/codecs/imglib.h"
#include "keyframes/keyframecell.h"
#include "platform/colorref.h"
#include "support/test_support.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

TEST(KeyFrameCell, CellSizes)
{
    // The picture width is height × ratio cut to an integer, plus 20: 65 × 4/3 ≈ 86.7 gives 86 +
    // 20 = 106, and 65 × 16/9 ≈ 115.6 gives 115 + 20 = 135. The height is 65 + 20 = 85, and
    // 640/480 equals 4/3, so it gives 106 again.
    EXPECT_EQ(KeyFrameCellSize(65, 4.0f / 3.0f), QSize(106, 85));
    EXPECT_EQ(KeyFrameCellSize(65, 16.0f / 9.0f), QSize(135, 85));
    EXPECT_EQ(KeyFrameCellSize(65, 640.0f / 480.0f), QSize(106, 85));
    EXPECT_EQ(KeyFrameItemSpacing(65, 4.0f / 3.0f, false), 106);
    // Passing true adds 10 to the spacing, so 106 becomes 116.
    EXPECT_EQ(KeyFrameItemSpacing(65, 4.0f / 3.0f, true), 116);
}

TEST(KeyFrameCell, PicturesStandSideBySideFromTheLeftEdge)
{
    struct Row
    {
        int spacing;
        int inset;
    };
    for (const Row row : {Row {106, 8}, Row {116, 8}, Row {135, 0}, Row {106, 20}}) {
        for (int i = 0; i < 4; ++i) {
            const QPoint corner = KeyFrameItemPosition(i, row.spacing, row.inset);
            // The inset is subtracted from every left corner, so item i sits at x = i × spacing −
            // inset: spacing 106, inset 8 and i = 2 give x = 204. Every row sits at y 5.
            EXPECT_EQ(corner.x() + row.inset, i * row.spacing) << row.spacing << " " << i;
            EXPECT_EQ(corner.y(), 5);
        }
    }
}

TEST(KeyFrameCell, FilmStripHoles)
{
    // Ten holes run along the top at y 3 and ten along the bottom at y 79, each 5×3. The x steps
    // are i × 10.6 rounded down (10.6 → 10, 21.2 → 21, 31.8 → 31), 10.6 being the width of 106
    // split over ten holes.
    const std::vector<QRect> holes = FilmStripHoles(106, 65);
    ASSERT_EQ(holes.size(), 20u);
    const int xs[] = {0, 10, 21, 31, 42, 53, 63, 74, 84, 95};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(holes[size_t(i)], QRect(xs[i], 3, 5, 3)) << i;
        EXPECT_EQ(holes[size_t(i + 10)], QRect(xs[i], 79, 5, 3)) << i;
    }
}

// A picture as the grabber writes it: uniform mid grey, so that every cell pixel is known.
QString WritePicture(const TempFolder &folder, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    const QString path = folder.file(QStringLiteral("pic%1x%2.jpg").arg(width).arg(height));
    int w = 0;
    int h = 0;
    const RgbImage rgb = ImgBitmapToRgb(image, &w, &h);
    EXPECT_TRUE(ImgSaveJpeg(path, rgb.data(), w, h, 95, 0, 0));
    return path;
}

bool IsGrey(QRgb pixel)
{
    // JPEG changes values slightly, so a picture pixel counts as grey when each channel is within
    // 11 of 128.
    return qAbs(qRed(pixel) - 128) < 12 && qAbs(qGreen(pixel) - 128) < 12
        && qAbs(qBlue(pixel) - 128) < 12;
}

TEST(KeyFrameCell, FilmStripCell)
{
    TempFolder folder;
    const QImage cell = RenderKeyFrameCellImage(WritePicture(folder, 200, 150), 65, 4.0f / 3.0f, false);
    ASSERT_EQ(cell.size(), QSize(106, 85));
    const QRgb menu = ToQColor(GetSysColor(COLOR_MENU)).rgb();
    // Holes in the menu colour, film black between them and round the picture.
    EXPECT_EQ(cell.pixel(0, 3), menu);
    // (0,3) to (4,5) is the first 5×3 hole, and (95,80) lies inside the last bottom hole. The
    // pixels just outside them, (5,3), (94,80) and rows 2 and 6, are black film.
    EXPECT_EQ(cell.pixel(4, 5), menu);
    EXPECT_EQ(cell.pixel(5, 3), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel(95, 80), menu);
    EXPECT_EQ(cell.pixel(94, 80), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel(0, 2), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel(0, 6), qRgb(0, 0, 0));
    // The picture 86 × 65 at (10, 10); the sunken edge one pixel round it.
    EXPECT_TRUE(IsGrey(cell.pixel(10, 10)));
    EXPECT_TRUE(IsGrey(cell.pixel(95, 74)));
    // The shadow colour marks the top left of the sunken edge and the light colour its bottom
    // right, one pixel beyond the picture's last pixel (95,74); (97,40) is black film past that
    // edge.
    EXPECT_EQ(cell.pixel(9, 9), ToQColor(GetSysColor(COLOR_BTNSHADOW)).rgb());
    EXPECT_EQ(cell.pixel(96, 75), ToQColor(GetSysColor(COLOR_3DLIGHT)).rgb());
    EXPECT_EQ(cell.pixel(97, 40), qRgb(0, 0, 0));
}

TEST(KeyFrameCell, GreyFrameAndWidePictures)
{
    TempFolder folder;
    const QImage cell = RenderKeyFrameCellImage(WritePicture(folder, 266, 150), 65, 16.0f / 9.0f, true);
    ASSERT_EQ(cell.size(), QSize(135, 85));
    // In the grey style the outer edge is raised: highlight at the top left corner and dark shadow
    // at the bottom right.
    EXPECT_EQ(cell.pixel(0, 0), ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)).rgb());
    EXPECT_EQ(cell.pixel(134, 84), ToQColor(GetSysColor(COLOR_3DDKSHADOW)).rgb());
    EXPECT_EQ(cell.pixel(3, 3), ToQColor(GetSysColor(COLOR_MENU)).rgb());
    EXPECT_TRUE(IsGrey(cell.pixel(10, 10)));
    EXPECT_TRUE(IsGrey(cell.pixel(124, 74)));

    // A small picture is enlarged to the cell's height.
    const QImage small = RenderKeyFrameCellImage(WritePicture(folder, 40, 30), 65, 4.0f / 3.0f, false);
    ASSERT_FALSE(small.isNull());
    // (94,73) falls near the far corner of the 86×65 picture area, so it is grey only if the 40×30
    // picture was scaled up to fill it.
    EXPECT_TRUE(IsGrey(small.pixel(94, 73)));
}

TEST(KeyFrameCell, UnreadablePictures)
{
    TempFolder folder;
    // A missing file, 300 bytes of 'x' and the first 40 bytes of a real JPEG each give a null
    // image instead of a cell.
    const QString damaged = folder.write(QStringLiteral("bad.jpg"), QByteArray(300, 'x'));
    QByteArray truncated = ReadAll(WritePicture(folder, 200, 150));
    truncated.truncate(40);
    const QString cut = folder.write(QStringLiteral("cut.jpg"), truncated);
    for (const QString &path : {folder.file(QStringLiteral("missing.jpg")), damaged, cut})
        EXPECT_TRUE(RenderKeyFrameCellImage(path, 65, 4.0f / 3.0f, false).isNull()) << qPrintable(path);
}

TEST(KeyFrameStrip, FindInsertPosition)
{
    const std::vector<std::int64_t> frames = {100, 200, 300};
    // The result is the index that keeps the list ascending, −1 when the frame is already present,
    // 0 for an empty list; values past 32 bits still compare correctly.
    EXPECT_EQ(FindInsertPosition(frames, 50), 0);
    EXPECT_EQ(FindInsertPosition(frames, 150), 1);
    EXPECT_EQ(FindInsertPosition(frames, 200), -1);
    EXPECT_EQ(FindInsertPosition(frames, 301), 3);
    EXPECT_EQ(FindInsertPosition({}, 7), 0);
    EXPECT_EQ(FindInsertPosition({-5}, std::int64_t(1) << 40), 1);
}

TEST(KeyFrameStrip, LabelTexts)
{
    // The label is the one-based number, a slash and a space, then the text, so index 11 shows
    // "12/ ".
    EXPECT_EQ(KeyFrameLabelText(0, QStringLiteral("...")), QStringLiteral("1/ ..."));
    EXPECT_EQ(KeyFrameLabelText(11, QString()), QStringLiteral("12/ "));

    const QFontMetrics metrics(QFont(QStringLiteral("Sans"), 9));
    const QString longLabel = QStringLiteral("a label far wider than any picture of the strip");
    // Fitting keeps a prefix of the text and appends three dots within the width. Text that fits
    // comes back unchanged, and at a width of 1 one character is still kept before the dots.
    const QString fitted = FitTextWithEllipsis(metrics, longLabel, 80);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("...")));
    EXPECT_LE(metrics.horizontalAdvance(fitted), 80);
    EXPECT_TRUE(longLabel.startsWith(fitted.chopped(3)));
    EXPECT_EQ(FitTextWithEllipsis(metrics, QStringLiteral("short"), 80), QStringLiteral("short"));
    EXPECT_EQ(FitTextWithEllipsis(metrics, QStringLiteral("WWWW"), 1), QStringLiteral("W..."));
    EXPECT_EQ(FitTextWithEllipsis(metrics, QString(), 1), QString());
    // A very long label is cut before it is measured, and still ends in dots.
    EXPECT_EQ(FitTextWithEllipsis(metrics, QString(5000, QLatin1Char('x')), 100000).size(), 5000);
    EXPECT_EQ(FitTextWithEllipsis(metrics, QString(5000, QLatin1Char('x')), 60).right(3),
        QStringLiteral("..."));
}

TEST(KeyFrameStrip, LabelAndSelectionFrames)
{
    const QRect icon(100, 5, 122, 89);
    const QRect label(100, 94, 122, 20);
    // The text rectangle is the label narrowed by 12 on each side (100 + 12 = 112, 122 − 24 = 98);
    // the frame rectangle starts one pixel higher and is 15 tall.
    EXPECT_EQ(KeyFrameLabelTextRect(icon, label), QRect(112, 94, 98, 20));
    EXPECT_EQ(KeyFrameLabelFrameRect(icon, label), QRect(112, 93, 98, 15));
    // Film: 5 thick, 5 further in; grey frame: 10 thick on the edge.
    const std::vector<QRect> film = KeyFrameSelectionBars(icon, false);
    ASSERT_EQ(film.size(), 4u);
    // Film bars start 14 in from the icon's left edge and 8 down (114, 13) and are 89 − 16 = 73
    // tall; the right bar sits at 114 + 94 − 5 = 203.
    EXPECT_EQ(film[0], QRect(114, 13, 5, 73));
    EXPECT_EQ(film[1], QRect(114, 13, 94, 5));
    EXPECT_EQ(film[2], QRect(203, 13, 5, 73));
    EXPECT_EQ(film[3], QRect(114, 81, 94, 5));
    const std::vector<QRect> grey = KeyFrameSelectionBars(icon, true);
    EXPECT_EQ(grey[0], QRect(109, 8, 10, 83));
    EXPECT_EQ(grey[2], QRect(203, 8, 10, 83));
}

TEST(KeyFrameStrip, RemovalScrollAndToolTip)
{
    EXPECT_EQ(RemovalScrollTarget(20, 2, 5), -1);
    EXPECT_EQ(RemovalScrollTarget(10, 7, 5), 4);
    // The tool tip starts 14 right of the icon at y 127, and its height is 15 times the second
    // argument: 2 gives 30, 1 gives 15.
    EXPECT_EQ(KeyFrameToolTipRect(QRect(10, 5, 122, 89), 2), QRect(24, 127, 100, 30));
    EXPECT_EQ(KeyFrameToolTipRect(QRect(10, 5, 151, 89), 1), QRect(24, 127, 127, 15));
}

TEST(KeyFrameStrip, SavedImageNames)
{
    QStringList names;
    for (std::int64_t frame : {0, 250, 500})
        names << KeyFrameImageName(QStringLiteral("/pics/frames.bmp"), frame);
    EXPECT_EQ(names,
        QStringList({QStringLiteral("/pics/frames0.bmp"), QStringLiteral("/pics/frames250.bmp"),
            QStringLiteral("/pics/frames500.bmp")}));
    // The frame number goes between the base name and the extension. The dot in the folder name
    // "a.b" is not taken as an extension, so a last part without a dot simply gets the number
    // appended.
    EXPECT_EQ(KeyFrameImageName(QStringLiteral("/a.b/frames"), 7), QStringLiteral("/a.b/frames7"));
}

} // namespace
