#include "panes/position/positionrules.h"

#include <gtest/gtest.h>

namespace {

struct XCase
{
    std::int64_t frame;
    std::int64_t count;
    int width;
    int x;
};

TEST(TimeLine, LineAndTickPositions)
{
    const XCase cases[] = {
        {50, 100, 203, 101},
        {100, 100, 203, 201}, // the end
        {0, 100, 203, 1},
        {1, 3, 100, 33}, // truncates: 97 / 3 = 32.3
        // Long videos: the product does not overflow 32 bits.
        {3'000'000, 3'600'000, 1603, 1334},
        {10, 0, 203, 1}, // no frames: the line stays at the left
    };
    for (const XCase &c : cases)
        EXPECT_EQ(TimeLineX(c.frame, c.count, c.width), c.x)
            << c.frame << " of " << c.count << " in " << c.width;
}

TEST(TimeLine, ClickPositionBecomesAFrame)
{
    EXPECT_EQ(TimeLineFrameAt(100, 100, 203), 50);
    EXPECT_EQ(TimeLineFrameAt(0, 100, 203), 0);
    EXPECT_EQ(TimeLineFrameAt(101, 250, 203), 126); // 250 × 101 / 200 = 126.25
    // Beyond the right edge the frame passes N; the player clamps it.
    EXPECT_EQ(TimeLineFrameAt(250, 100, 203), 125);
    EXPECT_EQ(TimeLineFrameAt(-10, 100, 203), -5);
    // A strip too narrow to divide by, or a video without frames.
    EXPECT_EQ(TimeLineFrameAt(5, 100, 3), 0);
    EXPECT_EQ(TimeLineFrameAt(5, 0, 203), 0);
}

TEST(TimeLine, PositionTextInBothForms)
{
    const std::int64_t tenSeconds = 100'000'000; // 100 ns units
    EXPECT_EQ(PositionText(125, 250, tenSeconds, true), QStringLiteral("00:00:05 / 00:00:10"));
    EXPECT_EQ(PositionText(124, 250, tenSeconds, true), QStringLiteral("00:00:04 / 00:00:10"));
    EXPECT_EQ(PositionText(125, 250, tenSeconds, false), QStringLiteral("126/251"));
    EXPECT_EQ(PositionText(0, 0, 0, false), QStringLiteral("1/1"));
    EXPECT_EQ(PositionText(0, 0, 0, true), QStringLiteral("00:00:00 / 00:00:00"));
    // Hours and minutes: 2 h 3 min 4 s long, at its end.
    const std::int64_t longVideo = (2 * 3600 + 3 * 60 + 4) * std::int64_t(10'000'000);
    EXPECT_EQ(PositionText(184'600, 184'600, longVideo, true),
        QStringLiteral("02:03:04 / 02:03:04"));
}

TEST(TimeLine, TicksReachAQuarterOrAThirdOfTheHeight)
{
    const TimeLineTick key = KeyFrameTick(50, 100, 203, 25);
    EXPECT_EQ(key.x, 101);
    EXPECT_EQ(key.top, 12 - 6);
    EXPECT_EQ(key.bottom, 12 + 6);
    const TimeLineTick cover = CoverTick(100, 100, 203, 25);
    EXPECT_EQ(cover.x, 201);
    EXPECT_EQ(cover.top, 12 - 8);
    EXPECT_EQ(cover.bottom, 12 + 8);
}

TEST(TimeLine, TheMarkIsThreeByTwoUnderTheTicksTop)
{
    const TimeLineTick key = KeyFrameTick(50, 100, 203, 25);
    EXPECT_EQ(key.Mark(), QRect(101, 7, 3, 2));
    const TimeLineTick cover = CoverTick(0, 100, 203, 40);
    EXPECT_EQ(cover.top, 20 - 13);
    EXPECT_EQ(cover.Mark(), QRect(1, 8, 3, 2));
}

TEST(TimeLine, EndOfTheVideo)
{
    EXPECT_EQ(EndOfVideoAction(250, 250, true, true), EndAction::Restart);
    EXPECT_EQ(EndOfVideoAction(250, 250, true, false), EndAction::Pause);
    EXPECT_EQ(EndOfVideoAction(250, 250, false, false), EndAction::None);
    EXPECT_EQ(EndOfVideoAction(249, 250, true, false), EndAction::None);
}

TEST(KeyFrameJumps, NextAndPrevious)
{
    const std::vector<std::int64_t> frames = {100, 200, 300};
    EXPECT_EQ(NextKeyFrameIndex(frames, 203), 2);
    EXPECT_EQ(NextKeyFrameIndex(frames, 0), 0);
    EXPECT_EQ(NextKeyFrameIndex(frames, 300), -1); // nothing after the last
    int shown = -1;
    // Just after 200 (203 − 200 < 5) goes one further back, to 100, showing 200.
    EXPECT_EQ(PreviousKeyFrameIndex(frames, 203, &shown), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PreviousKeyFrameIndex(frames, 210, &shown), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PreviousKeyFrameIndex(frames, 102, &shown), 0); // the first has none before it
    EXPECT_EQ(PreviousKeyFrameIndex(frames, 100), -1);
    EXPECT_EQ(NextKeyFrameIndex({}, 10), -1);
    EXPECT_EQ(PreviousKeyFrameIndex({}, 10), -1);
    // Items stand in file order, which need not be sorted: the walk is in list order.
    EXPECT_EQ(NextKeyFrameIndex({300, 100, 200}, 150), 0);
}

} // namespace
