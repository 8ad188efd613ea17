#include "panes/mainwnd/placement.h"
#include "platform/profile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(ClampPlacement, PullsBackLeftAndTopEdgesBeyondTheScreen)
{
    const QSize screen(1280, 800);
    const QSize icon(32, 32);
    const struct
    {
        WindowPlacement stored;
        WindowPlacement expected;
    } cases[] = {
        // On screen: unchanged.
        {{0, 1, 100, 50, 900, 650}, {0, 1, 100, 50, 900, 650}},
        // Stored on a larger screen: left edge beyond ours, right edge kept.
        {{0, 1, 2000, 50, 2800, 650}, {0, 1, 1248, 50, 2800, 650}},
        // Top edge beyond the bottom.
        {{0, 3, 10, 1000, 500, 1400}, {0, 3, 10, 768, 500, 1400}},
        // Exactly at the limit stays.
        {{2, 2, 1248, 768, 1600, 900}, {2, 2, 1248, 768, 1600, 900}},
        // Negative edges are not changed.
        {{0, 1, -300, -20, 400, 300}, {0, 1, -300, -20, 400, 300}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClampPlacement(c.stored, screen, icon), c.expected)
            << c.stored.x1 << "," << c.stored.y1;
}

TEST(Placement, RoundTripAndIncompleteIsIgnored)
{
    TempFolder folder;
    const QString ini = folder.file(QStringLiteral("profile.conf"));
    {
        ProfileStore profile(ini);
        WindowPlacement none;
        EXPECT_FALSE(ReadPlacement(profile, none));
        WritePlacement(profile, {2, 3, 10, 20, 810, 620});
    }
    {
        ProfileStore profile(ini);
        WindowPlacement read;
        ASSERT_TRUE(ReadPlacement(profile, read));
        EXPECT_EQ(read, (WindowPlacement {2, 3, 10, 20, 810, 620}));
        // One key at -1 (the missing marker) makes the whole placement incomplete.
        profile.WriteProfileInt(QStringLiteral("1"), QStringLiteral("y2"), -1);
        WindowPlacement again {9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(ReadPlacement(profile, again));
        EXPECT_EQ(again, (WindowPlacement {9, 9, 9, 9, 9, 9}));
    }
}
