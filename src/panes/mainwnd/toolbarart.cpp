/*
 * Paints the toolbar's button images and slider backdrops in code with QPainter. ToolBarIcon picks
 * one picture per command id through drawButton, draws it on a transparent pixmap of
 * kButtonImageWidth by kButtonImageHeight and caches the icon by id; an id without a picture gets
 * a plain outlined rectangle. The small helpers draw shared shapes (triangle, folder, picture,
 * arrows) at fixed pixel coordinates and each sets the pen and brush it needs, so a case that
 * draws after a helper sets them again. PlayButtonIcon and ToolBarBackdrop build the play/pause
 * pair and the backdrops of the volume, rate and frame count controls.
 */
#include "panes/mainwnd/toolbarart.h"

#include "base/resource.h"
#include "panes/mainwnd/framerules.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

const QColor kInk(0x20, 0x20, 0x20);
const QColor kBlue(0x20, 0x50, 0xB0);
const QColor kGreen(0x10, 0x80, 0x20);
const QColor kRed(0xB0, 0x20, 0x20);
const QColor kYellow(0xF0, 0xC8, 0x30);
const QColor kFolder(0xE8, 0xB8, 0x40);

// The tip sits at mid-height on the side it points to, h/2 rounding down: triangle(p, 4, 2, 8, 10,
// true, ...) gives (4,2), (12,7), (4,12). Pen and brush take the same color so the outline matches
// the fill.
void triangle(QPainter &p, int x, int y, int w, int h, bool right, const QColor &color)
{
    QPolygon shape;
    if (right)
        shape << QPoint(x, y) << QPoint(x + w, y + h / 2) << QPoint(x, y + h);
    else
        shape << QPoint(x + w, y) << QPoint(x, y + h / 2) << QPoint(x + w, y + h);
    p.setPen(color);
    p.setBrush(color);
    p.drawPolygon(shape);
}

// A 2-pixel shaft from y 3 to 13 under a head whose tip is at (8, 1); the head is drawn with a
// 1-pixel pen.
void arrowUp(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color, 2));
    p.drawLine(8, 3, 8, 13);
    p.setBrush(color);
    p.setPen(color);
    p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(3, 6), QPoint(13, 6)}));
}

// Body from y 4 and a small tab above it on the left.
void folder(QPainter &p)
{
    p.setPen(kInk);
    p.setBrush(kFolder);
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
}

void floppy(QPainter &p)
{
    p.setPen(kInk);
    p.setBrush(kBlue);
    p.drawRect(1, 1, 13, 12);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 4);
    p.drawRect(3, 8, 9, 5);
}

// A sky frame at (x, y), a green hill from its bottom-left over its centre to its bottom-right,
// and a 3-pixel sun at its top right, hill and sun without a pen. picture(p, 1, 1, 9, 8) draws the
// hill through (2,9), (5,5), (10,9) and the sun at (6,2).
void picture(QPainter &p, int x, int y, int w, int h)
{
    p.setPen(kInk);
    p.setBrush(QColor(0xA0, 0xD0, 0xF0));
    p.drawRect(x, y, w, h);
    p.setBrush(kGreen);
    p.setPen(Qt::NoPen);
    p.drawPolygon(
        QPolygon({QPoint(x + 1, y + h), QPoint(x + w / 2, y + h / 2), QPoint(x + w, y + h)}));
    p.setBrush(kYellow);
    p.drawEllipse(x + w - 4, y + 1, 3, 3);
}

// Qt measures arcs in sixteenths of a degree, counterclockwise from 3 o'clock; 90*16 starts at the
// top and clockwise negates the span, so 270 clockwise gives -4320 and ends at 9 o'clock. The head
// stays near the top, on the right for clockwise and on the left otherwise.
void rotateArrow(QPainter &p, int spanDegrees, bool clockwise)
{
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    const int start = 90 * 16;
    const int span = (clockwise ? -spanDegrees : spanDegrees) * 16;
    p.drawArc(QRect(2, 2, 11, 11), start, span);
    const int head = clockwise ? 11 : 4;
    p.setPen(kBlue);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygon({QPoint(head - 3, 0), QPoint(head + 3, 2), QPoint(head - 2, 5)}));
}

// An 11-pixel bold character centred on the whole button image.
void letter(QPainter &p, const QString &text, const QColor &color)
{
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRect(0, 0, kButtonImageWidth, kButtonImageHeight), Qt::AlignCenter, text);
}

void drawButton(QPainter &p, int id)
{
    switch (id) {
    case ID_UP_ONE_LEVEL:
        folder(p);
        arrowUp(p, kGreen);
        break;
    case ID_FILE_OPENMEDIA:
        folder(p);
        break;
    case ID_FILE_SAVEIMAGE:
        floppy(p);
        break;
    case ID_FILE_PREFERENCES:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(0xC0, 0xC0, 0xC0));
        p.drawEllipse(3, 3, 9, 9);
        p.drawLine(7, 0, 7, 14);
        p.drawLine(0, 7, 15, 7);
        p.setBrush(Qt::white);
        p.drawEllipse(5, 5, 4, 4);
        break;
    case ID_EDIT_COPYIMAGE:
        picture(p, 1, 1, 9, 8);
        picture(p, 5, 5, 9, 8);
        break;
    case ID_EDIT_PASTEIMAGE:
        p.setPen(kInk);
        p.setBrush(QColor(0xC0, 0x90, 0x50));
        p.drawRect(1, 2, 10, 12);
        picture(p, 6, 6, 8, 7);
        break;
    case ID_WALLPAPER:
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 1, 13, 10);
        picture(p, 2, 2, 11, 8);
        p.setPen(kInk);
        p.drawLine(5, 13, 10, 13);
        break;
    case ID_SCAN:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(0xD0, 0xF0, 0xFF));
        p.drawEllipse(1, 1, 8, 8);
        p.drawLine(8, 8, 14, 13);
        break;
    case ID_FILE_PREVIOUS:
        triangle(p, 3, 2, 8, 10, false, kBlue);
        break;
    case ID_FILE_NEXT:
        triangle(p, 4, 2, 8, 10, true, kBlue);
        break;
    case ID_SLIDESHOW:
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 1, 13, 12);
        triangle(p, 5, 4, 6, 6, true, kGreen);
        break;
    case ID_HELP_FINDER:
        letter(p, QStringLiteral("?"), kBlue);
        break;
    case ID_VIEW_THUMBNAILS:
        picture(p, 1, 1, 6, 5);
        picture(p, 8, 1, 6, 5);
        picture(p, 1, 8, 6, 5);
        picture(p, 8, 8, 6, 5);
        break;
    case ID_VIEW_LARGEICONS:
        p.setPen(kInk);
        p.setBrush(kBlue);
        p.drawRect(1, 1, 5, 5);
        p.drawRect(9, 1, 5, 5);
        p.drawRect(1, 8, 5, 5);
        p.drawRect(9, 8, 5, 5);
        break;
    case ID_VIEW_SMALLICONS:
        p.setPen(kInk);
        // Rows at y 1, 5 and 9, each with two columns of a dot and a short line.
        for (int y = 1; y < 13; y += 4) {
            p.fillRect(1, y, 2, 2, kBlue);
            p.drawLine(4, y + 1, 7, y + 1);
            p.fillRect(9, y, 2, 2, kBlue);
            p.drawLine(12, y + 1, 14, y + 1);
        }
        break;
    case ID_VIEW_DETAIL:
        p.setPen(kInk);
        // Four rows at y 2, 5, 8 and 11.
        for (int y = 2; y < 14; y += 3) {
            p.fillRect(1, y, 2, 2, kBlue);
            p.drawLine(4, y + 1, 14, y + 1);
        }
        break;
    case ID_IMAGE_ROTATEACW:
        rotateArrow(p, 270, false);
        break;
    case ID_IMAGE_ROTATE180:
        rotateArrow(p, 180, true);
        break;
    case ID_IMAGE_ROTATECW:
        rotateArrow(p, 270, true);
        break;
    case ID_IMAGE_CROP:
        // Two overlapping L shapes, the corners of the crop.
        p.setPen(QPen(kInk, 2));
        p.drawLine(4, 0, 4, 11);
        p.drawLine(4, 11, 15, 11);
        p.drawLine(0, 4, 11, 4);
        p.drawLine(11, 4, 11, 15);
        break;
    case ID_IMAGE_RESIZE:
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 1, 13, 12);
        p.drawRect(1, 6, 7, 7);
        // An arrow from the small square's corner to the top right, its head two short strokes.
        p.drawLine(8, 6, 12, 2);
        p.drawLine(12, 2, 9, 2);
        p.drawLine(12, 2, 12, 5);
        break;
    case ID_IMAGE_SHARPEN:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygon({QPoint(7, 1), QPoint(14, 13), QPoint(1, 13)}));
        break;
    case ID_IMAGE_BLUR:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x40, 0x40, 120));
        p.drawEllipse(1, 1, 13, 13);
        p.setBrush(QColor(0x40, 0x40, 0x40, 160));
        p.drawEllipse(4, 4, 7, 7);
        break;
    case ID_IMAGE_BRIGHTER:
        p.setPen(kYellow.darker(130));
        p.setBrush(kYellow);
        p.drawEllipse(4, 4, 7, 7);
        // Eight short rays around (8, 7), each from six sevenths of its offset to the full offset:
        // for (5,-5), (30,-30)/7 rounds to (4,-4), a stroke from (12,3) to (13,2).
        for (int i = 0; i < 8; ++i) {
            const QPoint c(8, 7);
            static const QPoint rays[]
                = {{0, -7}, {5, -5}, {7, 0}, {5, 5}, {0, 7}, {-5, 5}, {-7, 0}, {-5, -5}};
            p.drawLine(c + rays[i] * 6 / 7, c + rays[i]);
        }
        break;
    case ID_IMAGE_DARKER:
        p.setPen(kInk);
        p.setBrush(QColor(0x40, 0x40, 0x60));
        p.drawEllipse(2, 1, 12, 12);
        p.setBrush(QColor(0xE0, 0xE0, 0xE0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(6, 0, 10, 10);
        break;
    case ID_IMAGE_MORECONTRAST:
    case ID_IMAGE_LESSCONTRAST: {
        // The same two halves; more contrast paints them black and white, less paints two greys.
        const bool more = id == ID_IMAGE_MORECONTRAST;
        p.setPen(kInk);
        p.setBrush(more ? Qt::black : QColor(0x80, 0x80, 0x80));
        p.drawRect(1, 1, 6, 12);
        p.setBrush(more ? Qt::white : QColor(0xB0, 0xB0, 0xB0));
        p.drawRect(7, 1, 6, 12);
        break;
    }
    case ID_IMAGE_GREYSCALE:
        // Four 3-pixel strips of grey with value 40, 100, 160 and 220.
        for (int i = 0; i < 4; ++i)
            p.fillRect(1 + i * 3, 1, 3, 13, QColor::fromHsv(0, 0, 40 + i * 60));
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 1, 12, 12);
        break;
    case ID_EDIT_UNDOIMAGE:
    case ID_EDIT_REDOIMAGE: {
        // Undo's arc runs from 3 o'clock over the top to 9 o'clock with the head at the left;
        // redo's runs from 9 o'clock over the top to 3 o'clock with the head at the right.
        const bool undo = id == ID_EDIT_UNDOIMAGE;
        p.setPen(QPen(kBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRect(3, 4, 10, 9), undo ? 0 : 180 * 16, undo ? 180 * 16 : -180 * 16);
        triangle(p, undo ? 0 : 10, 6, 5, 6, false, kBlue);
        break;
    }
    case ID_VIDEO_BEGIN:
        p.fillRect(2, 2, 2, 11, kInk);
        triangle(p, 5, 2, 8, 11, false, kInk);
        break;
    case ID_VIDEO_END:
        triangle(p, 2, 2, 8, 11, true, kInk);
        p.fillRect(11, 2, 2, 11, kInk);
        break;
    case ID_VIDEO_PREVIOUSKEYFRAME_BAR:
        triangle(p, 1, 3, 6, 9, false, kInk);
        triangle(p, 7, 3, 6, 9, false, kInk);
        break;
    case ID_VIDEO_NEXTKEYFRAME_BAR:
        triangle(p, 2, 3, 6, 9, true, kInk);
        triangle(p, 8, 3, 6, 9, true, kInk);
        break;
    case ID_VIDEO_PLAYPAUSE:
        triangle(p, 1, 2, 7, 11, true, kGreen);
        p.fillRect(10, 2, 2, 11, kInk);
        p.fillRect(13, 2, 2, 11, kInk);
        break;
    case ID_VIDEO_LOOP:
        p.setPen(QPen(kBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(2, 3, 11, 8, 3, 3);
        triangle(p, 8, 0, 4, 6, true, kBlue);
        break;
    case ID_VIDEO_FULLSCREEN:
        p.setPen(kInk);
        p.setBrush(Qt::black);
        p.drawRect(1, 2, 13, 10);
        p.setPen(Qt::white);
        p.drawLine(3, 4, 6, 4);
        p.drawLine(3, 4, 3, 6);
        p.drawLine(12, 10, 9, 10);
        p.drawLine(12, 10, 12, 8);
        break;
    case ID_KEYFRAME_COVER:
        picture(p, 1, 2, 13, 10);
        p.setPen(kRed);
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 1, 15, 12);
        break;
    case ID_KEYFRAME_ADD:
    case ID_KEYFRAME_REMOVE: {
        // A piece of film with a plus or a minus.
        p.setPen(kInk);
        p.setBrush(QColor(0x50, 0x50, 0x50));
        p.drawRect(0, 2, 10, 11);
        // Sprocket holes at y 3, 6, 9 and 12 on both edges.
        for (int y = 3; y < 13; y += 3) {
            p.fillRect(1, y, 1, 1, Qt::white);
            p.fillRect(8, y, 1, 1, Qt::white);
        }
        // Both signs share the horizontal bar; only add gets the vertical one, making a plus.
        const QColor sign = id == ID_KEYFRAME_ADD ? kGreen : kRed;
        p.fillRect(9, 7, 6, 2, sign);
        if (id == ID_KEYFRAME_ADD)
            p.fillRect(11, 5, 2, 6, sign);
        break;
    }
    default:
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawRect(2, 2, 11, 10);
        break;
    }
}

} // namespace

QIcon ToolBarIcon(int commandId)
{
    // Each id is painted once; later calls return the cached icon.
    static QHash<int, QIcon> cache;
    const auto it = cache.constFind(commandId);
    if (it != cache.cend())
        return it.value();
    QPixmap pixmap(kButtonImageWidth, kButtonImageHeight);
    // Filled transparent so only the drawn shapes show.
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block so it has finished with the pixmap before the icon is
        // made from it.
        QPainter painter(&pixmap);
        drawButton(painter, commandId);
    }
    QIcon icon(pixmap);
    cache.insert(commandId, icon);
    return icon;
}

QIcon PlayButtonIcon(bool playing)
{
    // Both icons are built once, on the first call: index 0 is the play triangle, index 1 the
    // pause bars.
    static const QIcon icons[2] = {
        [] {
            QPixmap pixmap(kButtonImageWidth, kButtonImageHeight);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            triangle(p, 3, 2, 9, 11, true, kGreen);
            return QIcon(pixmap);
        }(),
        [] {
            QPixmap pixmap(kButtonImageWidth, kButtonImageHeight);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.fillRect(4, 2, 3, 11, kInk);
            p.fillRect(9, 2, 3, 11, kInk);
            return QIcon(pixmap);
        }(),
    };
    // While playing, the button shows pause.
    return icons[playing ? 1 : 0];
}

QPixmap ToolBarBackdrop(int bitmapId)
{
    // The frame count backdrop is 55 pixels wide, the others 60, all 22 high; an unknown id gives
    // a blank pixmap 60 wide.
    const int width = bitmapId == IDB_FRAMECOUNT_BACKDROP ? 55 : 60;
    QPixmap pixmap(width, 22);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (bitmapId) {
    case IDB_VOLUME_BACKDROP:
        // A loudspeaker before the slider.
        p.setPen(kInk);
        p.setBrush(QColor(0x60, 0x60, 0x60));
        p.drawRect(1, 8, 4, 6);
        p.drawPolygon(QPolygon({QPoint(5, 8), QPoint(10, 4), QPoint(10, 18), QPoint(5, 14)}));
        p.setBrush(Qt::NoBrush);
        // An arc from -60 to +60 degrees, a sound wave right of the speaker.
        p.drawArc(QRect(8, 6, 6, 10), -60 * 16, 120 * 16);
        break;
    case IDB_RATE_BACKDROP:
        // A small dial before the slider.
        p.setPen(kInk);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(1, 5, 11, 11);
        p.drawLine(6, 10, 9, 7);
        break;
    case IDB_FRAMECOUNT_BACKDROP:
        // A film frame before the count, an inset field for the number.
        p.setPen(kInk);
        p.setBrush(QColor(0x50, 0x50, 0x50));
        p.drawRect(1, 5, 10, 12);
        p.setBrush(Qt::white);
        // The white field from x 14 to 42 behind the number.
        p.drawRect(14, 4, 28, 17);
        break;
    default:
        break;
    }
    return pixmap;
}
