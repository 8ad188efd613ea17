/*
 * Checks that ClampPlacement pulls an off-screen top-left corner back so 32 by 32 stays visible on
 * a 1280 by 800 screen (1280 - 32 = 1248, 800 - 32 = 768). A corner already on screen leaves the
 * placement unchanged.
 */
#include "mainwnd/placement.h"

#include <gtest/gtest.h>

TEST(ClampPlacement, LeftAndTopEdgesBeyondTheScreenArePulledBack)
{
    WindowPlacement stored;
    stored.x1 = 2500;
    stored.y1 = 1500;
    stored.x2 = 3300;
    stored.y2 = 2100;
    const WindowPlacement clamped = ClampPlacement(stored, QSize(1280, 800), QSize(32, 32));
    EXPECT_EQ(clamped.x1, 1280 - 32);
    EXPECT_EQ(clamped.y1, 800 - 32);
    // The right and bottom edges are kept as stored.
    EXPECT_EQ(clamped.x2, 3300);
    EXPECT_EQ(clamped.y2, 2100);

    WindowPlacement onScreen = stored;
    onScreen.x1 = 100;
    onScreen.y1 = 50;
    EXPECT_EQ(ClampPlacement(onScreen, QSize(1280, 800), QSize(32, 32)), onScreen);
}
