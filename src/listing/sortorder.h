#pragma once

#include "listing/filelisting.h"

// How the file list is ordered: a criterion (SortCriterion) and its direction.
struct SortOrder
{
    int criterion = SortByName;
    bool descending = false;

    bool operator==(const SortOrder &) const = default;
};

// A click on a detail column's header: another column sorts by it ascending, the column the
// list is sorted by already turns the direction round.
SortOrder OrderAfterColumnClick(const SortOrder &current, int column);

// Negative, zero or positive for the order. The parent entry ".." leads in both directions;
// descending reverses the criterion's comparison, so that ties keep their order.
int CompareInOrder(const FileItem &a, const FileItem &b, const SortOrder &order);

// Whether the order needs the dates photographs were taken.
inline bool NeedsDateTaken(const SortOrder &order)
{
    return order.criterion == SortByDateTaken;
}
