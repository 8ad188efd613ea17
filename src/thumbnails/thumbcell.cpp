/*
 * Builds the parts of a thumbnail cell and places cells on the file list's grid. CurrentCellStyle
 * captures the settings and system colours once, so later steps work from a plain CellStyle value.
 * FitThumbnail gives a picture's size and offset in the cell, which MakePictureCell then draws
 * into. MakeDefaultCell stamps one of the red-ground bitmaps and floods the red around it into the
 * menu colour with FloodFill. ComputeThumbnailGrid and ThumbnailPosition share one spacing, 10
 * pixels across and 30 down, to turn a pane size and a list index into a cell's top-left corner.
 */
#include "thumbnails/thumbcell.h"

#include "base/settings.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

// The cell is the thumbnail area plus a border on each side: a width of 70 and a border of 5 give
// a cell 80 wide. System colours are read only here, so workers get them through the copied style.
CellStyle CurrentCellStyle(const Settings &settings)
{
    CellStyle style;
    style.thumbWidth = settings.thumbnail.width;
    style.thumbHeight = settings.thumbnail.height;
    style.cellWidth = settings.thumbnail.width + 2 * settings.thumbnail.border;
    style.cellHeight = settings.thumbnail.height + 2 * settings.thumbnail.border;
    style.imageColor = settings.thumbnail.imageColor;
    style.videoColor = settings.thumbnail.videoColor;
    style.menuColor = GetSysColor(COLOR_MENU);
    style.btnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    style.darkShadow = GetSysColor(COLOR_3DDKSHADOW);
    return style;
}

FittedPicture FitThumbnail(int width, int height, const CellStyle &style, bool evenMargins)
{
    FittedPicture fit;
    fit.width = width;
    fit.height = height;
    const int tw = style.thumbWidth;
    const int th = style.thumbHeight;
    // Only a picture larger than the area in either direction shrinks, and a zero or negative area
    // skips shrinking. The larger of the two ratios keeps both sides inside the area. Example: 140
    // × 70 in a 70 × 70 area gives ratios 2 and 1, so the fit is 70 × 35.
    if (tw > 0 && th > 0 && (width > tw || height > th)) {
        const double ratioX = static_cast<float>(static_cast<double>(width) / tw);
        const double ratioY = static_cast<double>(height) / th;
        const double ratio = std::max(ratioX, ratioY);
        fit.width = static_cast<int>(width / ratio);
        fit.height = static_cast<int>(height / ratio);
    }
    // The cell's margins are split in half later. An odd leftover gains one pixel on the picture,
    // which MakePictureCell stretches to cover. Continuing the example in an 80 × 80 cell: 80 − 35
    // = 45 is odd, so the height becomes 36, with x = 5 and y = 22.
    if (evenMargins) {
        if ((style.cellWidth - fit.width) % 2 != 0)
            ++fit.width;
        if ((style.cellHeight - fit.height) % 2 != 0)
            ++fit.height;
    }
    fit.x = (style.cellWidth - fit.width) / 2;
    fit.y = (style.cellHeight - fit.height) / 2;
    return fit;
}

namespace {

// A 40 × 40 pure-red ground, the colour MakeDefaultCell floods away around the drawing.
QImage RedCanvas()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(kPureRed);
    return image;
}

} // namespace

// Drawn without antialiasing: every background pixel stays pure red for the flood fill.
QImage MakeFolderBitmap()
{
    QImage image = RedCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor outline(128, 96, 0);
    const QColor back(230, 180, 30);
    const QColor front(255, 220, 70);
    painter.setPen(outline);
    // The back with its tab, then the front flap.
    painter.setBrush(back);
    QPolygon rear;
    rear << QPoint(4, 9) << QPoint(15, 9) << QPoint(18, 12) << QPoint(35, 12) << QPoint(35, 32)
         << QPoint(4, 32);
    painter.drawPolygon(rear);
    painter.setBrush(front);
    QPolygon flap;
    flap << QPoint(4, 17) << QPoint(36, 17) << QPoint(33, 32) << QPoint(4, 32);
    painter.drawPolygon(flap);
    // A light line along the top of the front flap.
    painter.setPen(QColor(255, 240, 160));
    painter.drawLine(6, 19, 33, 19);
    return image;
}

// The kind is looked at only when isDir is false. Any kind other than image or video draws the
// plain page.
QImage MakeEntryIcon(bool isDir, MediaKind kind, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-unit grid.
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(QColor(64, 64, 64), 1.2));
    if (isDir) {
        painter.setBrush(QColor(230, 180, 30));
        painter.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(12, 6), QPointF(15, 9),
            QPointF(30, 9), QPointF(30, 27), QPointF(2, 27)}));
        painter.setBrush(QColor(255, 220, 70));
        painter.drawPolygon(
            QPolygonF({QPointF(2, 13), QPointF(31, 13), QPointF(29, 27), QPointF(2, 27)}));
    } else if (kind == MediaKindImage) {
        painter.setBrush(QColor(160, 210, 245));
        painter.drawRect(QRectF(2, 5, 28, 22));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 200, 40));
        painter.drawEllipse(QPointF(22, 11), 3, 3);
        painter.setBrush(QColor(60, 140, 70));
        painter.drawPolygon(QPolygonF({QPointF(2.6, 26.4), QPointF(11, 13), QPointF(17, 21),
            QPointF(21, 17), QPointF(29.4, 26.4)}));
    } else if (kind == MediaKindVideo) {
        painter.setBrush(QColor(40, 40, 40));
        painter.drawRect(QRectF(2, 5, 28, 22));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 220, 220));
        for (int x = 4; x < 30; x += 5) {
            painter.drawRect(QRectF(x, 6.5, 2.5, 2.5));
            painter.drawRect(QRectF(x, 23, 2.5, 2.5));
        }
        painter.setBrush(QColor(233, 72, 47));
        painter.drawPolygon(QPolygonF({QPointF(12, 11), QPointF(12, 21), QPointF(21, 16)}));
    } else {
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF({QPointF(7, 2), QPointF(20, 2), QPointF(26, 8),
            QPointF(26, 30), QPointF(7, 30)}));
        painter.drawPolyline(QPolygonF({QPointF(20, 2), QPointF(20, 8), QPointF(26, 8)}));
    }
    return image;
}

QImage MakeQuestionBitmap()
{
    QImage image = RedCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A white page with a folded corner.
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(Qt::white);
    QPolygon page;
    page << QPoint(8, 3) << QPoint(25, 3) << QPoint(32, 10) << QPoint(32, 36) << QPoint(8, 36);
    painter.drawPolygon(page);
    painter.drawLine(25, 3, 25, 10);
    painter.drawLine(25, 10, 32, 10);
    // A blue question mark, built from blocks so that it stays crisp.
    const QColor blue(0, 0, 200);
    // With no pen the blocks get no outline to widen them, so each covers exactly its given
    // rectangle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRect(14, 11, 12, 3); // top bar
    painter.drawRect(12, 13, 3, 4); // left hook
    painter.drawRect(24, 13, 3, 7); // right side
    painter.drawRect(19, 19, 6, 3); // turn to the middle
    painter.drawRect(19, 21, 3, 5); // stem
    painter.drawRect(19, 29, 3, 3); // dot
    return image;
}

// Returns untouched when start is outside the image, or when target equals replacement. Refilled
// pixels would still match in that case, and their neighbours would be pushed again without end.
// Formats other than RGB32 and ARGB32 are converted first so each pixel is one QRgb in its scan
// line.
void FloodFill(QImage &image, const QPoint &start, QRgb target, QRgb replacement)
{
    if (!image.rect().contains(start) || target == replacement)
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    auto pixel
        = [&](int x, int y) -> QRgb & { return reinterpret_cast<QRgb *>(image.scanLine(y))[x]; };
    // Only the low 24 bits are compared, so alpha never stops the fill.
    auto same = [&](QRgb value) { return (value & 0xFFFFFF) == (target & 0xFFFFFF); };
    if (!same(pixel(start.x(), start.y())))
        return;
    // Span fill with an explicit stack: no recursion depth to run out of.
    std::vector<QPoint> stack {start};
    while (!stack.empty()) {
        const QPoint seed = stack.back();
        stack.pop_back();
        int y = seed.y();
        int left = seed.x();
        // A seed may already lie inside a span filled after it was pushed. It is skipped once it
        // no longer matches.
        if (!same(pixel(left, y)))
            continue;
        while (left > 0 && same(pixel(left - 1, y)))
            --left;
        int right = seed.x();
        while (right + 1 < width && same(pixel(right + 1, y)))
            ++right;
        for (int x = left; x <= right; ++x)
            pixel(x, y) = replacement;
        // Above and below the span, one seed is pushed per run of matching pixels, at its leftmost
        // pixel. When popped, that seed widens to cover the whole run.
        for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= height)
                continue;
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool match = same(pixel(x, ny));
                if (match && !inRun)
                    stack.emplace_back(x, ny);
                inRun = match;
            }
        }
    }
}

// Returns the null cell as it is when the cell size cannot be allocated.
QImage MakeDefaultCell(const QImage &bitmap, const CellStyle &style)
{
    QImage cell(style.cellWidth, style.cellHeight, QImage::Format_RGB32);
    if (cell.isNull())
        return cell;
    // Full alpha, so the ground filled here and the flood's replacement are the same pixel value.
    const QRgb menu = 0xFF000000 | ToQColor(style.menuColor).rgb();
    cell.fill(menu);
    const int x = (style.cellWidth - bitmap.width()) / 2;
    const int y = (style.cellHeight - bitmap.height()) / 2;
    {
        QPainter painter(&cell);
        Draw3dRect(
            painter, 0, 0, style.cellWidth, style.cellHeight, style.btnHighlight, style.darkShadow);
        painter.drawImage(x, y, bitmap);
    }
    // The seed is one pixel inside the bitmap's corner, which is red in both default bitmaps. Only
    // red connected to it turns to the menu colour. Example: an 80 × 80 cell and a 40 × 40 bitmap
    // put the bitmap at (20, 20) and the seed at (21, 21).
    FloodFill(cell, QPoint(x + 1, y + 1), kPureRed, menu);
    return cell;
}

// Returns a null image when the picture is null. The fit uses the width and height passed in, not
// the picture's, so a reduced decode lands where the full picture would and is stretched to that
// size.
QImage MakePictureCell(
    const QImage &picture, int width, int height, MediaKind kind, const CellStyle &style)
{
    QImage cell(style.cellWidth, style.cellHeight, QImage::Format_RGB32);
    if (cell.isNull() || picture.isNull())
        return QImage();
    const FittedPicture fit = FitThumbnail(width, height, style, true);
    cell.fill(ToQColor(kind == MediaKindImage ? style.imageColor : style.videoColor));
    QPainter painter(&cell);
    Draw3dRect(
        painter, 0, 0, style.cellWidth, style.cellHeight, style.btnHighlight, style.darkShadow);
    // A sunken frame one pixel outside the fitted picture on every side.
    Draw3dRect(painter, fit.x - 1, fit.y - 1, fit.width + 2, fit.height + 2, style.darkShadow,
        style.btnHighlight);
    if (fit.width > 0 && fit.height > 0) {
        // Smooth scaling averages the covered pixels, as a halftone stretch does.
        const QImage scaled = picture.size() == QSize(fit.width, fit.height)
            ? picture
            : picture.scaled(
                fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(fit.x, fit.y, scaled);
    }
    return cell;
}

ThumbnailGrid ComputeThumbnailGrid(int paneWidth, int paneHeight, int cellWidth, int cellHeight)
{
    ThumbnailGrid grid;
    // Guards the divisions below against a zero or negative divisor.
    if (cellWidth + 10 <= 0 || cellHeight + 30 <= 0)
        return grid;
    // Example: a 400 × 300 pane with 80 × 80 cells gives columns = 375 / 90 = 4, rows = 300 / 110
    // + 1 = 3, and margin = (400 − 360 − 10) / 2 = 15.
    grid.columns = (paneWidth - 25) / (cellWidth + 10);
    grid.rows = paneHeight / (cellHeight + 30) + 1;
    // Only a negative column count leaves the grid invalid. A count truncated to zero becomes a
    // single column.
    if (grid.columns < 0)
        return grid;
    if (grid.columns == 0)
        grid.columns = 1;
    grid.margin = static_cast<int>((paneWidth - (cellWidth + 10) * grid.columns - 10) * 0.5);
    grid.valid = true;
    return grid;
}

// Cells fill rows left to right, and the first row sits 10 pixels down. With the grid above, index
// 5 is row 1, column 1, at (105, 120). The max guards an invalid grid's zero columns.
QPoint ThumbnailPosition(const ThumbnailGrid &grid, int index, int cellWidth, int cellHeight)
{
    const int columns = std::max(1, grid.columns);
    const int row = index / columns;
    const int column = index % columns;
    return QPoint(column * (cellWidth + 10) + grid.margin, row * (cellHeight + 30) + 10);
}
