#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Layout rules of the main frame's splitters and bars, free of widgets.

// One row or column of a static splitter: the size asked for and the smallest it may show.
struct SplitterPaneInfo
{
    int ideal = 0;
    int minimum = 0;
};

// Sizes of the panes for the space available (handles already taken off): every pane but the
// last gets its ideal size as far as space remains, a pane below its minimum is hidden (0), and
// the last pane takes what is left.
std::vector<int> SplitterLayout(const std::vector<SplitterPaneInfo> &panes, int available);

// After the tree divider was dragged by d = press x - release x: the new ideal widths of the
// file-list column and the viewer, neither below 0.
std::pair<int, int> TreeDragColumns(int fileColumn, int viewerColumn, int d);

// The search box's history: the text goes first (equal texts are kept twice), at most
// kSearchHistorySize entries, the oldest dropped.
inline constexpr int kSearchHistorySize = 15;
void AddSearchEntry(QStringList &history, const QString &text);

// Tool-bar art is 16 x 15 pixels per button.
inline constexpr int kButtonImageWidth = 16;
inline constexpr int kButtonImageHeight = 15;

// Smallest frame the user can drag.
inline constexpr int kMinFrameWidth = 400;
inline constexpr int kMinFrameHeight = 300;
