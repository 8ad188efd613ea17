/*
 * Turns clicks on a column header into sort orders and compares two items under an order,
 * reversing CompareItems when descending while a ".." folder entry stays first.
 */
#include "listing/sortorder.h"

SortOrder OrderAfterColumnClick(const SortOrder &current, int column)
{
    if (column == current.criterion)
        return {column, !current.descending};
    return {column, false};
}

int CompareInOrder(const FileItem &a, const FileItem &b, const SortOrder &order)
{
    // Ascending uses CompareItems as it is, with no test of its own for "..".
    if (!order.descending)
        return CompareItems(a, b, order.criterion);
    const bool parentA = a.isDir && a.name == QLatin1String("..");
    const bool parentB = b.isDir && b.name == QLatin1String("..");
    if (parentA != parentB)
        return parentA ? -1 : 1;
    return -CompareItems(a, b, order.criterion);
}
