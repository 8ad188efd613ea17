// The file list's order: criterion, direction and the dates photographs were taken.

#include "panes/browser/fileview.h"

#include "base/application.h"
#include "base/settings.h"

SortOrder CFileView::CurrentSortOrder() const
{
    const Settings &options = AppSettings();
    return {options.environment.sortCriterion, options.environment.sortDescending != 0};
}

void CFileView::SetSortOrder(const SortOrder &order)
{
    Settings &options = AppSettings();
    options.environment.sortCriterion = order.criterion;
    options.environment.sortDescending = order.descending ? 1 : 0;
    if (GetItemCount() == 0)
        return;
    QString current;
    const bool hadCurrent = GetFileItem(m_currentItem) != nullptr;
    if (hadCurrent)
        current = GetFileItem(m_currentItem)->name;
    SortList();
    if (hadCurrent) {
        m_currentItem = FindItemByName(current);
        if (m_currentItem >= 0) {
            SetItemState(m_currentItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            EnsureVisible(m_currentItem);
        }
    }
    viewport()->update();
}

void CFileView::RequestDatesTaken()
{
    if (m_datesTaken.Busy())
        return; // the end of that run asks again for what is still missing
    QStringList paths;
    for (int i = 0; i < GetItemCount(); ++i) {
        FileItem *item = GetFileItem(i);
        if (!item || item->taken >= 0)
            continue;
        // Only photographs state when they were taken.
        if (item->isDir || item->kind != MediaKindImage) {
            item->taken = 0;
            continue;
        }
        paths << WithSeparator(item->folder) + item->name;
    }
    if (!paths.isEmpty())
        m_datesTaken.Read(paths);
}

void CFileView::OnDatesTaken(const QHash<QString, qint64> &dates)
{
    bool changed = false;
    for (int i = 0; i < GetItemCount(); ++i) {
        FileItem *item = GetFileItem(i);
        if (!item || item->taken >= 0)
            continue;
        const auto found = dates.constFind(WithSeparator(item->folder) + item->name);
        if (found == dates.cend())
            continue;
        item->taken = found.value();
        changed = true;
    }
    if (!NeedsDateTaken(CurrentSortOrder()))
        return;
    // The list may have changed meanwhile: entries listed since are read by the next run, which
    // the sort starts.
    if (!changed) {
        RequestDatesTaken();
        return;
    }
    const bool hadCurrent = GetFileItem(m_currentItem) != nullptr;
    SortList();
    if (hadCurrent)
        EnsureVisible(m_currentItem);
    viewport()->update();
}
