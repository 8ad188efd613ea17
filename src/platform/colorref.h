#pragma once

#include <QColor>

#include <cstdint>

class QPainter;
class QRect;

// Colours are kept as 0x00BBGGRR values, as the profile stores them.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

inline COLORREF FromQColor(const QColor &color)
{
    return RGB(color.red(), color.green(), color.blue());
}

// The system colours the panes ask for, read from the application palette when drawing.
enum SystemColor {
    COLOR_MENU,
    COLOR_BTNFACE,
    COLOR_WINDOW,
    COLOR_WINDOWTEXT,
    COLOR_MENUTEXT,
    COLOR_HIGHLIGHT,
    COLOR_HIGHLIGHTTEXT,
    COLOR_BTNHIGHLIGHT,
    COLOR_3DLIGHT,
    COLOR_BTNSHADOW,
    COLOR_3DDKSHADOW,
    COLOR_GRAYTEXT,
};

COLORREF GetSysColor(SystemColor index);

// A rectangle's edges in two colours: top and left in the first, bottom and right in the second.
void Draw3dRect(QPainter &painter, const QRect &rect, COLORREF topLeft, COLORREF bottomRight);
void Draw3dRect(
    QPainter &painter, int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
