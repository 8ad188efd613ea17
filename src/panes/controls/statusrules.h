#pragma once

#include "platform/colorref.h"

#include <QFont>
#include <QLine>
#include <QPoint>
#include <QRect>

#include <vector>

// Colours and geometry of the colour status bar and the tool-tip windows, free of widgets.

// A value that asks for the default colour in SetTextColors and SetBackColors.
inline constexpr COLORREF kDefaultColor = 0xFFFFFFFF;

struct PaneColors
{
    COLORREF textDisabled = 0;
    COLORREF textEnabled = 0;
    COLORREF backDisabled = 0;
    COLORREF backEnabled = 0;
    QFont font;
    int format = 0; // left, top

    // A disabled value of kDefaultColor takes the default: the menu colour with halved channels
    // for the text, the menu colour for the background.
    void SetTextColors(COLORREF enabled, COLORREF disabled, COLORREF menu);
    void SetBackColors(COLORREF enabled, COLORREF disabled, COLORREF menu);
};

// The menu colour with each channel halved: the text of a disabled pane.
COLORREF DefaultDisabledTextColor(COLORREF menu);
// The record every pane starts with.
PaneColors DefaultPaneColors(COLORREF menu, COLORREF menuText, const QFont &font);

// Pane geometry: panes sit kPaneTop pixels below the top and end kPaneBottom above the bottom,
// kPaneGap apart; a fixed pane is its text width plus kPaneExtra wide; the first pane stretches;
// kGripWidth is kept free at the right while the size grip shows.
inline constexpr int kPaneTop = 2;
inline constexpr int kPaneBottom = 0;
inline constexpr int kPaneGap = 2;
inline constexpr int kPaneExtra = 4;
inline constexpr int kGripWidth = 16;
std::vector<QRect> StatusPaneRects(
    int width, int height, const std::vector<int> &textWidths, bool gripShown);

// The size grip: the lines from (w - i, h) to (w, h - i) for i = 1..17, each with its colour
// kind (1 highlight, 3 shadow); i mod 4 = 2 draws nothing.
struct GripLine
{
    QLine line;
    bool highlight = false;
};
std::vector<GripLine> SizeGripLines(int width, int height);

// The status bar's progress control.
inline constexpr QRect kProgressRect(QPoint(150, 2), QPoint(259, 17));
// Where the progress control shows in a bar of the given width: its own place, moved left and
// narrowed as needed to stay inside the first pane, clear of the panes that paint over it; over
// the start of the bar when the first pane has no room left.
QRect ProgressRect(const QRect &firstPane, int barWidth);

// Tool-tips: 15 pixels per line of text.
inline constexpr int kToolTipLineHeight = 15;
inline constexpr int kFileToolTipWidth = 100;
inline constexpr int kFrameToolTipShowTick = 1;
inline constexpr int kFileToolTipShowTick = 5;
inline constexpr int kToolTipTickMs = 100;
int ToolTipHeight(int lineCount);
// Where the file tool-tip goes for a mouse point in the file list: 16 pixels left and down,
// kept 120 pixels from the right of the file-list column and 40 above the bottom of the
// browsing area.
QPoint FileToolTipPosition(QPoint mouse, int fileColumnWidth, int browseHeight, int height);
