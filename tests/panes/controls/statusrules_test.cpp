#include "panes/controls/statusrules.h"

#include <gtest/gtest.h>

TEST(PaneColors, DefaultDisabledTextIsTheMenuColourWithHalvedChannels)
{
    EXPECT_EQ(DefaultDisabledTextColor(0x00C0C0C0), 0x00606060u);
    EXPECT_EQ(DefaultDisabledTextColor(0x00FF8001), 0x007F4000u);
    EXPECT_EQ(DefaultDisabledTextColor(0), 0u);

    const PaneColors colors = DefaultPaneColors(0x00C0C0C0, 0x00000000, QFont());
    EXPECT_EQ(colors.backEnabled, 0x00C0C0C0u);
    EXPECT_EQ(colors.backDisabled, 0x00C0C0C0u);
    EXPECT_EQ(colors.textEnabled, 0u);
    EXPECT_EQ(colors.textDisabled, 0x00606060u);
    EXPECT_EQ(colors.format, 0);
}

TEST(PaneColors, MinusOneAsDisabledTakesTheDefault)
{
    PaneColors colors;
    colors.SetTextColors(0x0000FF00, kDefaultColor, 0x00C0C0C0);
    EXPECT_EQ(colors.textEnabled, 0x0000FF00u);
    EXPECT_EQ(colors.textDisabled, 0x00606060u);
    colors.SetTextColors(0x0000FF00, 0x00000000, 0x00C0C0C0);
    EXPECT_EQ(colors.textDisabled, 0u);
    colors.SetBackColors(0x00000000, kDefaultColor, 0x00C0C0C0);
    EXPECT_EQ(colors.backEnabled, 0u);
    EXPECT_EQ(colors.backDisabled, 0x00C0C0C0u);
}

TEST(StatusPaneRects, FixedPanesFromTheRightFirstPaneStretches)
{
    const std::vector<int> widths = {0, 100, 120, 100, 110};
    const std::vector<QRect> rects = StatusPaneRects(800, 22, widths, true);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[4].right() + 1, 800 - kGripWidth);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(rects[i].width(), widths[i] + kPaneExtra) << i;
        EXPECT_EQ(rects[i].top(), kPaneTop);
        EXPECT_EQ(rects[i].bottom() + 1, 22 - kPaneBottom);
        EXPECT_EQ(rects[i].left(), rects[i - 1].right() + 1 + kPaneGap) << i;
    }
    EXPECT_EQ(rects[0].left(), 0);
    // Without the grip (maximised frame) the panes reach the right edge.
    EXPECT_EQ(StatusPaneRects(800, 22, widths, false)[4].right() + 1, 800);
    // A narrow bar leaves the first pane empty rather than negative.
    EXPECT_EQ(StatusPaneRects(100, 22, widths, true)[0].width(), 0);
}

TEST(SizeGripLines, HighlightShadowShadowGapRepeated)
{
    const std::vector<GripLine> lines = SizeGripLines(300, 20);
    // i = 1..17 without the four (i mod 4 = 2).
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0].line, QLine(299, 20, 300, 19));
    EXPECT_TRUE(lines[0].highlight); // i = 1
    EXPECT_FALSE(lines[1].highlight); // i = 3
    EXPECT_FALSE(lines[2].highlight); // i = 4
    EXPECT_TRUE(lines[3].highlight); // i = 5
    EXPECT_EQ(lines.back().line, QLine(283, 20, 300, 3)); // i = 17
}

TEST(ToolTipGeometry, FifteenPixelsPerLine)
{
    EXPECT_EQ(ToolTipHeight(3), 45);
    EXPECT_EQ(ToolTipHeight(1), 15);
    EXPECT_EQ(ToolTipHeight(0), 0);
}

TEST(ToolTipGeometry, FileToolTipKeptInsideTheListColumnAndBrowsingArea)
{
    const int height = ToolTipHeight(4);
    // Away from the edges: 16 left and 16 down of the mouse.
    EXPECT_EQ(FileToolTipPosition(QPoint(100, 100), 300, 500, height), QPoint(84, 116));
    // Near the right and bottom: 120 pixels from the column's right, 40 above the bottom.
    EXPECT_EQ(FileToolTipPosition(QPoint(290, 480), 300, 500, height),
        QPoint(300 - 120, 500 - height - 40));
}

TEST(ProgressRect, StaysInsideTheFirstPaneOrOverTheStartOfTheBar)
{
    struct Case
    {
        QRect firstPane;
        int barWidth;
        QRect expected;
    } cases[] = {
        {QRect(0, 2, 400, 18), 900, kProgressRect}, // room enough: its own place
        {QRect(0, 2, 200, 18), 700, QRect(QPoint(88, 2), QPoint(197, 17))}, // moved left
        {QRect(0, 2, 60, 18), 560, QRect(QPoint(2, 2), QPoint(57, 17))}, // and narrowed
        {QRect(0, 2, 10, 18), 400, QRect(2, 2, 110, 16)}, // no room: over the start
        {QRect(0, 2, 0, 18), 60, QRect(2, 2, 56, 16)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgressRect(c.firstPane, c.barWidth), c.expected)
            << c.firstPane.width() << " " << c.barWidth;
}
