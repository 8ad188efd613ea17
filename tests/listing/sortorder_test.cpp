#include "listing/sortorder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

FileItem File(const char *name, quint64 size, qint64 modified, qint64 taken = -1)
{
    FileItem item;
    item.name = item.label = QString::fromLatin1(name);
    item.size = size;
    item.modified = modified;
    item.taken = taken;
    item.kind = MediaKindImage;
    return item;
}

FileItem Parent()
{
    FileItem item;
    item.name = item.label = QStringLiteral("..");
    item.isDir = true;
    item.modified = 50;
    return item;
}

// The names after a stable sort, as the list sorts.
QStringList Sorted(std::vector<FileItem> items, const SortOrder &order)
{
    std::stable_sort(items.begin(), items.end(),
        [&order](const FileItem &a, const FileItem &b) { return CompareInOrder(a, b, order) < 0; });
    QStringList names;
    for (const FileItem &item : items)
        names << item.name;
    return names;
}

} // namespace

TEST(SortOrder, AColumnClickSortsAscendingAndASecondClickTurnsTheOrder)
{
    struct Row
    {
        SortOrder before;
        int column;
        SortOrder after;
    } rows[] = {
        {{SortByName, false}, SortByName, {SortByName, true}},
        {{SortByName, true}, SortByName, {SortByName, false}},
        {{SortByName, true}, SortBySize, {SortBySize, false}},
        {{SortByModified, false}, SortByModified, {SortByModified, true}},
        {{SortByDateTaken, true}, SortByType, {SortByType, false}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message()
            << row.before.criterion << " " << row.before.descending << " clicked " << row.column);
        EXPECT_EQ(OrderAfterColumnClick(row.before, row.column), row.after);
    }
}

TEST(SortOrder, EachCriterionBothWaysWithTheParentFirstAndTiesInPlace)
{
    // Listed in name order, as a folder is read.
    const std::vector<FileItem> items = {Parent(), File("a.jpg", 300, 100, 900),
        File("b.jpg", 100, 300, 0), File("c.jpg", 300, 200, -1), File("d.jpg", 200, 400, 150)};
    struct Row
    {
        SortOrder order;
        QStringList expected;
    } rows[] = {
        {{SortByName, false}, {"..", "a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {{SortByName, true}, {"..", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}},
        // Equal sizes (a, c) keep their order in both directions.
        {{SortBySize, true}, {"..", "a.jpg", "c.jpg", "d.jpg", "b.jpg"}},
        {{SortByModified, true}, {"..", "d.jpg", "b.jpg", "c.jpg", "a.jpg"}},
        // Date taken: b states none and c is not read yet, so their file times count (300, 200);
        // ".." has its own time (50) and sorts by it ascending.
        {{SortByDateTaken, false}, {"..", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}},
        {{SortByDateTaken, true}, {"..", "a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.order.criterion << " " << row.order.descending);
        EXPECT_EQ(Sorted(items, row.order), row.expected);
    }
}
