/*
 * Pure size and history rules for the main frame, free of widgets.
 */
#include "panes/mainwnd/framerules.h"

#include <algorithm>

std::vector<int> SplitterLayout(const std::vector<SplitterPaneInfo> &panes, int available)
{
    std::vector<int> sizes(panes.size(), 0);
    int remaining = std::max(0, available);
    for (size_t i = 0; i + 1 < panes.size(); ++i) {
        int size = std::min(std::max(0, panes[i].ideal), remaining);
        // A pane that would get less than its minimum is hidden and leaves its space to the rest.
        // For example, panes {100,0} and {50,60} plus a last pane in 200 give 100, 0, 100.
        if (size < panes[i].minimum)
            size = 0;
        sizes[i] = size;
        remaining -= size;
    }
    if (!sizes.empty())
        sizes.back() = remaining;
    return sizes;
}

std::pair<int, int> TreeDragColumns(int fileColumn, int viewerColumn, int d)
{
    return {std::max(0, fileColumn + d), std::max(0, viewerColumn - d)};
}

void AddSearchEntry(QStringList &history, const QString &text)
{
    history.prepend(text);
    while (history.size() > kSearchHistorySize)
        history.removeLast();
}
