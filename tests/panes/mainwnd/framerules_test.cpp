#include "panes/mainwnd/framerules.h"

#include <gtest/gtest.h>

TEST(SplitterLayout, PanesKeepTheirSizeAndTheLastTakesTheRest)
{
    const struct
    {
        std::vector<SplitterPaneInfo> panes;
        int available;
        std::vector<int> sizes;
    } cases[] = {
        // the strip area closed: row 0 ideal 0, minimum 0
        {{{0, 0}, {300, 0}}, 500, {0, 500}},
        // tree 150, rest
        {{{150, 0}, {300, 0}}, 800, {150, 650}},
        // a pane below its minimum is hidden
        {{{40, 50}, {150, 0}}, 600, {0, 600}},
        // not enough room: the first gets what there is, the last nothing
        {{{300, 0}, {150, 0}}, 200, {200, 0}},
        // the path box row: 13 high, minimum 13
        {{{13, 13}, {300, 0}}, 400, {13, 387}},
        {{{13, 13}, {300, 0}}, 10, {0, 10}},
        {{{100, 0}, {50, 0}, {10, 0}}, 120, {100, 20, 0}},
        {{{100, 0}}, 70, {70}},
        {{}, 70, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitterLayout(c.panes, c.available), c.sizes);
}

TEST(TreeDragColumns, TheViewerKeepsItsWidthAndNothingGoesBelowZero)
{
    // The tree's divider moved 40 pixels right: d = press - release = -40.
    EXPECT_EQ(TreeDragColumns(300, 260, -40), std::make_pair(260, 300));
    EXPECT_EQ(TreeDragColumns(300, 340, 40), std::make_pair(340, 300));
    EXPECT_EQ(TreeDragColumns(30, 400, -40), std::make_pair(0, 440));
    EXPECT_EQ(TreeDragColumns(300, 20, 40), std::make_pair(340, 0));
}

TEST(AddSearchEntry, FifteenEntriesNewestFirstEqualTextsKept)
{
    QStringList history;
    AddSearchEntry(history, QStringLiteral("cat"));
    AddSearchEntry(history, QStringLiteral("cat"));
    EXPECT_EQ(history, QStringList({"cat", "cat"}));
    for (int i = 0; i < 14; ++i)
        AddSearchEntry(history, QString::number(i));
    ASSERT_EQ(history.size(), kSearchHistorySize);
    EXPECT_EQ(history.first(), QStringLiteral("13"));
    // The sixteenth entry pushed the oldest "cat" out; the newer one stays last.
    EXPECT_EQ(history.last(), QStringLiteral("cat"));
    EXPECT_EQ(history.count(QStringLiteral("cat")), 1);
}
