#pragma once

// The arithmetic and pictures of the key-frame strip: cell sizes, the film-strip look, where
// items stand, the label texts and frames. No widgets: the strip calls these and paints.

#include "platform/colorref.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QFontMetrics;

// A cell is W × (H + 20) with W = trunc(H × aspect + 20); aspect is the video's width / height
// as a float.
int KeyFrameCellWidth(int height, float aspect);
QSize KeyFrameCellSize(int height, float aspect);

// The film-strip holes of a cell of width W and picture height H: ten across the top, then ten
// across the bottom. Each is W / 20 wide and 3 high, at x = trunc(i × W × 0.1).
std::vector<QRect> FilmStripHoles(int width, int height);

// The cell of a key-frame picture: a black film strip with holes in the menu colour (or, with
// greyBorder, a raised grey frame), a sunken edge round the picture, and the picture scaled to
// height H drawn at (10, 10). A null image when the picture cannot be read.
QImage RenderKeyFrameCellImage(const QString &picturePath, int height, float aspect, bool greyBorder);

// Where a key frame at frame f goes in a strip of frames in ascending order: the index of the
// first greater frame (the count when none is), -1 when f is there already.
int FindInsertPosition(const std::vector<std::int64_t> &frames, std::int64_t frame);

// The distance from one item to the next: the cell width, 10 more with the grey frame.
int KeyFrameItemSpacing(int height, float aspect, bool greyBorder);
// The top-left corner of item i in a list that draws an item's picture `inset` pixels right of
// that corner: the pictures stand `spacing` apart from the strip's left edge on, 5 pixels down,
// so that the first one is whole when the strip is scrolled to its start.
QPoint KeyFrameItemPosition(int index, int spacing, int inset);

// The text under item i (0-based): "i + 1/ " and the label.
QString KeyFrameLabelText(int index, const QString &label);
// The text itself when it fits width (with margin); otherwise cut from the end until the rest
// and "..." fit, keeping at least the first character. Texts are cut to 259 characters first.
QString FitTextWithEllipsis(
    const QFontMetrics &metrics, const QString &text, int width, int margin = 0);

// The label's text and frame rectangles of an item from its icon and label rectangles.
QRect KeyFrameLabelTextRect(const QRect &icon, const QRect &label);
QRect KeyFrameLabelFrameRect(const QRect &icon, const QRect &label);
// The four bars of the selection frame inside the icon: left, top, right, bottom.
std::vector<QRect> KeyFrameSelectionBars(const QRect &icon, bool greyBorder);

// After a removal: the item to scroll to, or -1 (n items left, first: the index of the first
// removed one, fit: how many items the pane shows).
int RemovalScrollTarget(int count, int first, int fit);

// The key-frame tool-tip's place under an item's picture: at (icon.left + 14, icon.bottom + 33),
// max(icon width − 24, 100) wide, 15 pixels per line high.
QRect KeyFrameToolTipRect(const QRect &icon, int lineCount);

// The file a selected key frame is saved to: the chosen path with the frame number put before
// its extension (frames.bmp and frame 250 give frames250.bmp).
QString KeyFrameImageName(const QString &chosenPath, std::int64_t frame);
