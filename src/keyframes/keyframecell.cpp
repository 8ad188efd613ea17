/*
 * Computes the key-frame strip's geometry and paints its cells. The cell and hole sizes feed
 * RenderKeyFrameCellImage, which decodes a JPEG at the cell's height and draws it inside a
 * film-strip or grey frame. The label, selection-bar and tool-tip rectangles come from an item's
 * icon and label rectangles by fixed pixel offsets. The functions keep no state between calls.
 */
#include "keyframes/keyframecell.h"

#include "imaging/codecs/imglib.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

int KeyFrameCellWidth(int height, float aspect)
{
    // The extra 20 is a 10-pixel border on each side: height 90 and aspect 4/3 give 120 + 20 =
    // 140.
    return static_cast<int>(static_cast<float>(height) * aspect + 20.0f);
}

QSize KeyFrameCellSize(int height, float aspect)
{
    return QSize(KeyFrameCellWidth(height, aspect), height + 20);
}

std::vector<QRect> FilmStripHoles(int width, int height)
{
    const int holeWidth = width / 20;
    std::vector<QRect> holes;
    for (int row = 0; row < 2; ++row) {
        const int top = row == 0 ? 3 : height + 14;
        for (int i = 0; i < 10; ++i) {
            // Width 140 gives holes 7 wide at x = 0, 14, 28 … 126; the top row covers y 3–5 and
            // the bottom row H + 14 to H + 16 of a cell H + 20 high.
            const int x = static_cast<int>(i * width * 0.1);
            holes.emplace_back(x, top, holeWidth, 3);
        }
    }
    return holes;
}

QImage RenderKeyFrameCellImage(
    const QString &picturePath, int height, float aspect, bool greyBorder)
{
    int w = 0;
    int h = 0;
    if (!ImgJpegSize(picturePath, &w, &h) || w <= 0 || h <= 0 || height <= 0)
        return QImage();
    // A 640 × 480 JPEG at height 90 gives s ≈ 5.33 and 120 × 90, which fills a 140 × 110 cell less
    // its 10-pixel border when the picture's aspect matches the video's.
    const double s = double(h) / height;
    const int scaledWidth = static_cast<int>(w / s);
    const int scaledHeight = static_cast<int>(h / s);
    if (scaledWidth < 1 || scaledHeight < 1)
        return QImage();
    int fullWidth = 0;
    int fullHeight = 0;
    // The DCT-scaled decode is enough: the picture is only shrunk from here.
    RgbImage picture = ImgLoadScaled(picturePath, scaledWidth, scaledHeight, &fullWidth, &fullHeight);
    if (picture.isNull())
        return QImage();
    RgbImage scaled(scaledWidth, scaledHeight);
    // The decoder may return less than was asked for; then the picture is enlarged by resampling
    // instead of shrunk.
    const bool shrink = scaledWidth <= picture.width && scaledHeight <= picture.height;
    const int done = shrink
        ? ImgShrink(picture.data(), picture.width, picture.height, scaled.data(), scaledWidth,
              scaledHeight)
        : ImgResample(picture.data(), picture.width, picture.height, scaled.data(), scaledWidth,
              scaledHeight);
    if (!done)
        return QImage();

    const QSize size = KeyFrameCellSize(height, aspect);
    QImage cell(size, QImage::Format_RGB32);
    QPainter painter(&cell);
    const COLORREF menu = GetSysColor(COLOR_MENU);
    if (greyBorder) {
        painter.fillRect(cell.rect(), ToQColor(menu));
        Draw3dRect(painter, 0, 0, size.width(), size.height(), GetSysColor(COLOR_BTNHIGHLIGHT),
            GetSysColor(COLOR_3DDKSHADOW));
    } else {
        painter.fillRect(cell.rect(), Qt::black);
        for (const QRect &hole : FilmStripHoles(size.width(), height))
            painter.fillRect(hole, ToQColor(menu));
    }
    // The edge is centred in the cell, one pixel outside the picture: for 120 × 90 in 140 × 110 it
    // starts at (9, 9), round the picture drawn at (10, 10).
    Draw3dRect(painter, (size.width() - scaledWidth) / 2 - 1, (size.height() - scaledHeight) / 2 - 1,
        scaledWidth + 2, scaledHeight + 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
    ImgDrawRgb(painter, scaled.data(), scaledWidth, scaledHeight, 10, 10, scaledWidth, scaledHeight);
    return cell;
}

int FindInsertPosition(const std::vector<std::int64_t> &frames, std::int64_t frame)
{
    // The scan relies on ascending order: with 10, 20, 30, frame 25 gives 2, frame 20 gives −1 and
    // frame 40 gives 3.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == frame)
            return -1;
        if (frames[i] > frame)
            return static_cast<int>(i);
    }
    return static_cast<int>(frames.size());
}

int KeyFrameItemSpacing(int height, float aspect, bool greyBorder)
{
    return KeyFrameCellWidth(height, aspect) + (greyBorder ? 10 : 0);
}

QPoint KeyFrameItemPosition(int index, int spacing, int inset)
{
    return QPoint(index * spacing - inset, 5);
}

QString KeyFrameLabelText(int index, const QString &label)
{
    return QStringLiteral("%1/ ").arg(index + 1) + label;
}

QString FitTextWithEllipsis(const QFontMetrics &metrics, const QString &text, int width, int margin)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width)
        return text;
    // The whole text did not fit, so one character goes before the loop starts; the loop stops at
    // one character even when it and the dots still overflow.
    QString rest = text.left(259);
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    rest.chop(1);
    while (rest.size() > 1 && metrics.horizontalAdvance(rest) + dots + margin > width)
        rest.chop(1);
    return rest + QStringLiteral("...");
}

QRect KeyFrameLabelTextRect(const QRect &icon, const QRect &label)
{
    // QRect built from two points takes inclusive corners, hence the −1s; the text spans the icon
    // less 12 pixels on each side.
    return QRect(QPoint(icon.left() + 12, label.top()),
        QPoint(icon.left() + icon.width() - 12 - 1, label.top() + label.height() - 1));
}

QRect KeyFrameLabelFrameRect(const QRect &icon, const QRect &label)
{
    // The frame starts one row above the label and is 15 rows tall, whatever the label's height.
    return QRect(QPoint(icon.left() + 12, label.top() - 1),
        QPoint(icon.left() + icon.width() - 12 - 1, label.top() + 14 - 1));
}

std::vector<QRect> KeyFrameSelectionBars(const QRect &icon, bool greyBorder)
{
    // With greyBorder and an icon at left 0 that is 150 wide, l = 9 and r = 141, so the left bar
    // covers x 9–18 and the right bar x 131–140.
    const int t = greyBorder ? 10 : 5;
    const int m = greyBorder ? 0 : 5;
    // Right and bottom are exclusive, as the rectangles are filled.
    const int l = icon.left() + m + 9;
    const int r = icon.left() + icon.width() - m - 9;
    const int top = icon.top() + m + 3;
    const int bottom = icon.top() + icon.height() - m - 3;
    auto bar = [](int x1, int y1, int x2, int y2) { return QRect(x1, y1, x2 - x1, y2 - y1); };
    return {bar(l, top, l + t, bottom), bar(l, top, r, top + t), bar(r - t, top, r, bottom),
        bar(l, bottom - t, r, bottom)};
}

int RemovalScrollTarget(int count, int first, int fit)
{
    // count 20, first 5, fit 10 gives −1, because 15 > 10; count 12, first 8, fit 10 gives 1.
    return count - first > fit ? -1 : count - fit - 1;
}

QRect KeyFrameToolTipRect(const QRect &icon, int lineCount)
{
    const int width = std::max(icon.width() - 24, 100);
    return QRect(icon.left() + 14, icon.top() + icon.height() + 33, width, 15 * lineCount);
}

QString KeyFrameImageName(const QString &chosenPath, std::int64_t frame)
{
    const qsizetype slash = chosenPath.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = chosenPath.lastIndexOf(QLatin1Char('.'));
    // When the only dot is in the folder part, or there is none, the number goes at the end:
    // /a.b/frames and 250 give /a.b/frames250.
    if (dot <= slash)
        dot = chosenPath.size();
    return chosenPath.left(dot) + QString::number(frame) + chosenPath.mid(dot);
}
