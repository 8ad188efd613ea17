#pragma once

#include "base/mediakind.h"
#include "platform/colorref.h"

#include <QImage>
#include <QPoint>

struct Settings;

// What a thumbnail cell looks like, taken once per run (workers must not read the palette).
struct CellStyle
{
    int cellWidth = 80; // W: thumbnail width plus two borders
    int cellHeight = 80; // H
    int thumbWidth = 70;
    int thumbHeight = 70;
    COLORREF imageColor = 0;
    COLORREF videoColor = 0;
    COLORREF menuColor = 0;
    COLORREF btnHighlight = 0;
    COLORREF darkShadow = 0;
};

// The style from the settings and the system colours (user-interface thread).
CellStyle CurrentCellStyle(const Settings &settings);

// Where a picture goes in its cell.
struct FittedPicture
{
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

// Pictures larger than the thumbnail area shrink to fit by one ratio, smaller ones keep their
// size; evenMargins widens an odd leftover by one pixel so that both margins are equal.
FittedPicture FitThumbnail(int width, int height, const CellStyle &style, bool evenMargins);

// The two 40 × 40 default pictures, drawn on pure red, which the cells flood away.
QImage MakeFolderBitmap();
QImage MakeQuestionBitmap();
inline constexpr QRgb kPureRed = 0xFFFF0000;

// The file list's own icon of a kind of entry (folder, image, video, other file), drawn at any
// size on a transparent ground: for desktops without an icon theme.
QImage MakeEntryIcon(bool isDir, MediaKind kind, int size);

// Fills the 4-connected area of the target colour that holds start.
void FloodFill(QImage &image, const QPoint &start, QRgb target, QRgb replacement);

// A default cell: menu colour, raised edge, the picture centred with its red flooded away.
QImage MakeDefaultCell(const QImage &bitmap, const CellStyle &style);

// A picture's cell: card colour of the kind, raised edge, sunken frame, the picture stretched
// into its fitted place. width and height are the picture's own size (picture may be smaller,
// as a reduced decode gives it).
QImage MakePictureCell(
    const QImage &picture, int width, int height, MediaKind kind, const CellStyle &style);

// The thumbnail grid of the file list.
struct ThumbnailGrid
{
    bool valid = false; // false: the pane is too narrow and nothing is placed
    int columns = 0;
    int rows = 0;
    int margin = 0;
};

// paneWidth: the file list column's width; paneHeight: the browsing area's height.
ThumbnailGrid ComputeThumbnailGrid(int paneWidth, int paneHeight, int cellWidth, int cellHeight);
QPoint ThumbnailPosition(const ThumbnailGrid &grid, int index, int cellWidth, int cellHeight);
