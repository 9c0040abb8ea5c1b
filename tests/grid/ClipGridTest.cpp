/*
 * Checks the arithmetic that places clips on a grid, the counters that name the current cell, and
 * the rectangles used for capture. The counters feed the placement: planPresentClip reads the
 * column and row from GridCounters and the steps from GridLayout, then yields a clip position, a
 * range and a scroll position. Everything here works on plain numbers, without a window.
 */
#include "stitch/ClipGrid.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qm;

TEST(GridLayout, CellPositions)
{
    // Each axis adds a correction per step along the other axis. In the second case x is 2 * 400 +
    // 1 * -3 = 797 and y is 1 * 300 + 2 * 2 = 304.
    const struct { GridLayout layout; int c, r; Point expected; } cases[] = {
        {{400, 300, 0, 0}, 2, 1, {800, 300}},
        {{400, 300, -3, 2}, 2, 1, {797, 304}},
        {{400, 300, 0, 0}, 0, 0, {0, 0}},
        {{-640, 300, 5, 0}, 3, 2, {-1910, 600}},
        // 32-bit signed arithmetic wraps rather than widening.
        {{INT_MAX, 1, 0, 0}, 2, 0, {-2, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.layout.cellPosition(c.c, c.r), c.expected) << c.c << "," << c.r;
}

TEST(GridCounters, ClampAtNinetyNine)
{
    GridCounters g;
    // With row length 0 a join does not wrap, so the column count meets its upper limit instead.
    g.setHrzP(0);
    g.setHCnt(99);
    g.setVCnt(99);
    g.advanceAfterJoin();
    EXPECT_EQ(g.hCnt(), 99);
    g.newRow();
    EXPECT_EQ(g.vCnt(), 99);
    g.setHCnt(-5);
    EXPECT_EQ(g.hCnt(), 0);
}

TEST(GridCounters, NewRowLearnsTheRowLength)
{
    GridCounters g;
    g.loadHrzP(3);  // a fixed row length
    EXPECT_FALSE(g.freeRowLength());
    g.setHCnt(4);
    g.setVCnt(1);
    // The 4 cells counted so far replace the loaded length of 3.
    g.newRow();
    EXPECT_EQ(g.hrzP(), 4);
    EXPECT_EQ(g.hCnt(), 0);
    EXPECT_EQ(g.vCnt(), 2);
    EXPECT_TRUE(g.freeRowLength());
    std::int32_t joins = 7;
    g.resetCounters(joins);
    EXPECT_EQ(joins, 0);
    EXPECT_EQ(g.hrzP(), 0);  // freed by NewRow, so the reset frees it again
    EXPECT_EQ(g.vCnt(), 0);

    GridCounters empty;
    empty.newRow();  // with HCnt 0 the row length becomes 0: rows never wrap by themselves
    EXPECT_EQ(empty.hrzP(), 0);
    EXPECT_TRUE(empty.freeRowLength());
}

TEST(GridCounters, ResetKeepsAFixedRowLength)
{
    GridCounters g;
    g.setHrzP(5);
    g.setHCnt(3);
    std::int32_t joins = 2;
    g.resetCounters(joins);
    EXPECT_EQ(g.hrzP(), 5);
    EXPECT_EQ(g.hCnt(), 0);
    g.setHrzP(0);  // typing 0 frees the row length
    EXPECT_TRUE(g.freeRowLength());
}

TEST(GridCounters, JoinsWrapAtTheRowLength)
{
    GridCounters g;
    g.setHrzP(3);
    g.setHCnt(2);
    // The count goes from 2 to 3, which equals the row length, so it returns to 0 and the row
    // advances.
    g.advanceAfterJoin();
    EXPECT_EQ(g.hCnt(), 0);
    EXPECT_EQ(g.vCnt(), 1);
    g.setHrzP(0);
    for (int i = 0; i < 150; ++i) g.advanceAfterJoin();
    EXPECT_EQ(g.hCnt(), 99);
    EXPECT_EQ(g.vCnt(), 1);
}

TEST(PresentClip, PlacesAtTheCellAndScrollsToIt)
{
    GridLayout layout;
    GridCounters g;
    g.setHCnt(1);
    PresentPlan p = planPresentClip(layout, g, 640, 480, 640, 480, 120, 40, false);
    EXPECT_EQ(p.clip, (Point{400, 0}));
    EXPECT_EQ(p.rangeWidth, 1280);
    EXPECT_EQ(p.rangeHeight, 960);
    EXPECT_EQ(p.scrollX, 120);  // not asked to scroll: the view stays
    EXPECT_EQ(p.scrollY, 40);

    g.setHCnt(0);
    g.setVCnt(2);
    layout.vertStep = 300;
    layout.horzErr = 10;
    p = planPresentClip(layout, g, 0, 0, 10, 10, 500, 500, true);
    EXPECT_EQ(p.clip, (Point{20, 600}));
    EXPECT_EQ(p.scrollX, 0);
    // Scrolling keeps 25 pixels in front of the clip but stops at 0: 600 - 25 = 575, whereas 20 -
    // 25 would be negative.
    EXPECT_EQ(p.scrollY, 575);
}

TEST(CaptureRectRules, FromWindowAndFullScreen)
{
    // The left edge is clamped before the width is added, so the right edge is 0 + 500, not -10 +
    // 500.
    EXPECT_EQ(captureRectFromWindow(-10, 20, 500, 300, 1024, 768), (Rect{0, 20, 500, 320}));
    EXPECT_EQ(captureRectFromWindow(800, 0, 500, 300, 1024, 768), (Rect{800, 0, 1024, 300}));
    EXPECT_EQ(fullScreenRect(1920, 1080), (Rect{0, 0, 1920, 1080}));
}

TEST(CaptureRectRules, WindowPlacedOverTheCaptureRect)
{
    EXPECT_EQ(placeOverCaptureRect({100, 50, 900, 650}, 1024, 768), (WindowPlacement{100, 50, 800, 600}));
    // The size is cut at the screen edge: 1024 - 500 = 524 and 768 - 400 = 368.
    EXPECT_EQ(placeOverCaptureRect({500, 400, 1600, 1200}, 1024, 768), (WindowPlacement{500, 400, 524, 368}));
}
