/*
 * Maps the program's system colour indices to roles of the application palette and draws
 * two-colour bevelled rectangle edges with QPainter, converting between COLORREF values and QColor
 * at each call.
 */
#include "platform/colorref.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

// The palette is read on every call, so a palette change shows at the next paint. Roles default to
// Window in the Active group; COLOR_GRAYTEXT alone uses the Disabled group, taking the disabled
// WindowText.
COLORREF GetSysColor(SystemColor index)
{
    const QPalette palette = QGuiApplication::palette();
    QPalette::ColorRole role = QPalette::Window;
    QPalette::ColorGroup group = QPalette::Active;
    switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE:
        role = index == COLOR_MENU ? QPalette::Window : QPalette::Button;
        break;
    case COLOR_WINDOW:
        role = QPalette::Base;
        break;
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
        role = QPalette::WindowText;
        break;
    case COLOR_HIGHLIGHT:
        role = QPalette::Highlight;
        break;
    case COLOR_HIGHLIGHTTEXT:
        role = QPalette::HighlightedText;
        break;
    case COLOR_BTNHIGHLIGHT:
        role = QPalette::Light;
        break;
    case COLOR_3DLIGHT:
        role = QPalette::Midlight;
        break;
    case COLOR_BTNSHADOW:
        role = QPalette::Dark;
        break;
    case COLOR_3DDKSHADOW:
        role = QPalette::Shadow;
        break;
    case COLOR_GRAYTEXT:
        role = QPalette::WindowText;
        group = QPalette::Disabled;
        break;
    }
    return FromQColor(palette.color(group, role));
}

void Draw3dRect(
    QPainter &painter, int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    // Zero or negative sizes draw nothing. For cx = 3, cy = 2 at (0,0), the top bar is 2×1 and the
    // left bar 1×1, so the top-right and bottom-left pixels come from the right and bottom bars in
    // the bottom-right colour.
    if (cx <= 0 || cy <= 0)
        return;
    // Same pixels as the filled one-pixel bars of the classic drawing helper.
    painter.fillRect(x, y, cx - 1, 1, ToQColor(topLeft));
    painter.fillRect(x, y, 1, cy - 1, ToQColor(topLeft));
    painter.fillRect(x + cx - 1, y, 1, cy, ToQColor(bottomRight));
    painter.fillRect(x, y + cy - 1, cx, 1, ToQColor(bottomRight));
}

void Draw3dRect(QPainter &painter, const QRect &rect, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(painter, rect.x(), rect.y(), rect.width(), rect.height(), topLeft, bottomRight);
}
