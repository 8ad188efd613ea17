/*
 * Computes the colour status bar's pane colours and rectangles, the progress control's place, the
 * size-grip lines and the tool-tip's size and position as plain values, so the widgets only draw
 * what these functions return. Colour defaults come from the menu colour the caller passes in;
 * geometry comes from the bar's size and the pane text widths.
 */
#include "panes/controls/statusrules.h"

#include <algorithm>

COLORREF DefaultDisabledTextColor(COLORREF menu)
{
    // Each channel is shifted right by one: a menu colour of 192, 192, 192 gives 96, 96, 96.
    return RGB(GetRValue(menu) >> 1, GetGValue(menu) >> 1, GetBValue(menu) >> 1);
}

void PaneColors::SetTextColors(COLORREF enabled, COLORREF disabled, COLORREF menu)
{
    textEnabled = enabled;
    textDisabled = disabled == kDefaultColor ? DefaultDisabledTextColor(menu) : disabled;
}

void PaneColors::SetBackColors(COLORREF enabled, COLORREF disabled, COLORREF menu)
{
    backEnabled = enabled;
    backDisabled = disabled == kDefaultColor ? menu : disabled;
}

PaneColors DefaultPaneColors(COLORREF menu, COLORREF menuText, const QFont &font)
{
    PaneColors colors;
    colors.backEnabled = menu;
    colors.backDisabled = menu;
    colors.textEnabled = menuText;
    colors.textDisabled = DefaultDisabledTextColor(menu);
    colors.font = font;
    colors.format = 0;
    return colors;
}

std::vector<QRect> StatusPaneRects(
    int width, int height, const std::vector<int> &textWidths, bool gripShown)
{
    std::vector<QRect> rects(textWidths.size());
    if (textWidths.empty())
        return rects;
    const int top = kPaneTop;
    const int paneHeight = std::max(0, height - kPaneTop - kPaneBottom);
    // Example: width 500, height 20, text widths {0, 40, 60} and the grip shown. Right starts at
    // 484 and every pane is 18 high. Pane 2 spans 420 to 484, pane 1 spans 374 to 418, and pane 0
    // gets 0 to 372.
    int right = width - (gripShown ? kGripWidth : 0);
    // Fixed panes from the right, then the first pane takes what is left.
    for (size_t i = textWidths.size() - 1; i >= 1; --i) {
        const int paneWidth = std::max(0, textWidths[i]) + kPaneExtra;
        rects[i] = QRect(right - paneWidth, top, paneWidth, paneHeight);
        right -= paneWidth + kPaneGap;
    }
    // Crowded fixed panes can push right below 0; the first pane then gets width 0 instead of a
    // negative one.
    rects[0] = QRect(0, top, std::max(0, right), paneHeight);
    return rects;
}

QRect ProgressRect(const QRect &firstPane, int barWidth)
{
    constexpr int kMargin = 2;
    constexpr int kNarrowest = 24;
    QRect place = kProgressRect;
    const int right = firstPane.right() - kMargin;
    if (place.right() > right)
        place.moveRight(right);
    if (place.left() < firstPane.left() + kMargin)
        place.setLeft(firstPane.left() + kMargin);
    // A first pane too narrow for 24 pixels puts the control at the bar's start. Its width is the
    // bar width less both margins, kept between 24 and the control's own 110 pixels.
    if (place.width() < kNarrowest)
        place = QRect(kMargin, kProgressRect.top(),
            std::max(kNarrowest, std::min(kProgressRect.width(), barWidth - 2 * kMargin)),
            kProgressRect.height());
    return place;
}

std::vector<GripLine> SizeGripLines(int width, int height)
{
    std::vector<GripLine> lines;
    // Of the 17 diagonals, 2, 6, 10 and 14 are skipped, which leaves 13 lines; the highlight ones
    // are 1, 5, 9, 13 and 17.
    for (int i = 1; i <= 17; ++i) {
        if (i % 4 == 2)
            continue;
        lines.push_back({QLine(width - i, height, width, height - i), i % 4 == 1});
    }
    return lines;
}

int ToolTipHeight(int lineCount)
{
    return kToolTipLineHeight * std::max(0, lineCount);
}

QPoint FileToolTipPosition(QPoint mouse, int fileColumnWidth, int browseHeight, int height)
{
    int x = mouse.x() - 16;
    int y = mouse.y() + 16;
    // Example: a mouse at 300, 100 in a 350-pixel column gives x = min(284, 230) = 230.
    x = std::min(x, fileColumnWidth - 120);
    y = std::min(y, browseHeight - height - 40);
    return QPoint(x, y);
}
