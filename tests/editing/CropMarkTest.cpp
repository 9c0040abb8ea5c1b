/*
 * Checks the arithmetic of the crop mark without a window: reading it as a rectangle, laying a
 * rectangle over the Picture, and nudging one corner by a pixel. The mark stores a position and a
 * size, while rectangles hold two corners, so much of what is checked is the conversion between
 * them and its behaviour at zero or negative sizes. The larger tests are tables of marks before
 * and after a call.
 */
#include "editing/CropMark.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Set and visible default to true, so table rows mention the flags only where they matter.
CropMark mark(int left, int top, int width, int height, bool set = true, bool visible = true)
{
    return {left, top, width, height, set, visible};
}

// Includes all six fields, so comparing texts compares whole marks and a failure prints both
// readably.
std::string text(const CropMark& m)
{
    return std::to_string(m.left) + "," + std::to_string(m.top) + " " + std::to_string(m.width) + "x" +
           std::to_string(m.height) + (m.set ? " set" : " unset") + (m.visible ? " shown" : " hidden");
}

}  // namespace

TEST(CropMark, ReadsAsARectangleFromItsCorners)
{
    EXPECT_EQ(ReadCropRect(mark(2, 3, 4, 5)), (Rect{2, 3, 6, 8}));
    // A negative width is not swapped or cut off: 2 + -4 gives a right edge of -2.
    EXPECT_EQ(ReadCropRect(mark(2, 3, -4, 0)), (Rect{2, 3, -2, 3}));
}

TEST(CropMark, ApplyShowsANonEmptyRectangleAndHidesAnEmptyOneOverThePicture)
{
    struct Case {
        Rect rect;
        CropMark before;
        CropMark after;
    };
    // The starting flags differ from row to row because the result must depend on the rectangle
    // alone. The first one, (2, 3) to (6, 8), gives 4 x 5.
    const Case cases[] = {
        {{2, 3, 6, 8}, mark(0, 0, 10, 8, false, false), mark(2, 3, 4, 5, true, true)},
        // Empty either way: hidden, laid over the 10 x 8 Picture, yet set.
        {{7, 3, 6, 8}, mark(0, 0, 10, 8, false, true), mark(0, 0, 10, 8, true, false)},
        {{2, 8, 6, 8}, mark(1, 1, 2, 2, true, true), mark(0, 0, 10, 8, true, false)},
        {{2, 9, 6, 8}, mark(1, 1, 2, 2, false, false), mark(0, 0, 10, 8, true, false)},
    };
    for (const Case& c : cases) {
        CropMark m = c.before;
        ApplyCropRect(m, c.rect, 10, 8);
        EXPECT_EQ(text(m), text(c.after)) << c.rect.left << "," << c.rect.top << "-" << c.rect.right << ","
                                          << c.rect.bottom;
    }
}

TEST(CropMark, NudgesMoveOneCornerAndStayOnThePicture)
{
    // Picture 10 x 8. Visibility and the set state must come through every nudge untouched.
    struct Case {
        const char* what;
        CropMark before;
        // Kinds 1 to 4 move the upper-left corner and 5 to 8 the lower-right one, each in the
        // order right, left, down, up.
        int kind;
        CropMark after;
    };
    // Moving the upper-left corner changes position and size together, so the opposite edge stays:
    // left 2 and width 4 become 3 and 3, still ending at 6.
    const Case cases[] = {
        {"1 upper-left right", mark(2, 2, 4, 4), 1, mark(3, 2, 3, 4)},
        {"2 upper-left left", mark(2, 2, 4, 4), 2, mark(1, 2, 5, 4)},
        {"3 upper-left down", mark(2, 2, 4, 4), 3, mark(2, 3, 4, 3)},
        {"4 upper-left up", mark(2, 2, 4, 4), 4, mark(2, 1, 4, 5)},
        {"5 lower-right right", mark(2, 2, 4, 4), 5, mark(2, 2, 5, 4)},
        {"6 lower-right left", mark(2, 2, 4, 4), 6, mark(2, 2, 3, 4)},
        {"7 lower-right down", mark(2, 2, 4, 4), 7, mark(2, 2, 4, 5)},
        {"8 lower-right up", mark(2, 2, 4, 4), 8, mark(2, 2, 4, 3)},
        {"other kinds only clamp", mark(2, 2, 4, 4, false, false), 9, mark(2, 2, 4, 4, false, false)},
        {"kind 0 clamps an oversized mark", mark(-1, -2, 30, 30), 0, mark(0, 0, 10, 8)},
        // At the left edge the left edge stays and the width still grows: the right edge moves.
        {"2 on the left edge", mark(0, 2, 4, 4), 2, mark(0, 2, 5, 4)},
        {"2 on the left edge, right edge on the Picture's", mark(0, 2, 10, 4), 2, mark(0, 2, 10, 4)},
        {"4 on the top edge", mark(2, 0, 4, 4), 4, mark(2, 0, 4, 5)},
        {"4 on the top edge, bottom edge on the Picture's", mark(2, 0, 4, 8), 4, mark(2, 0, 4, 8)},
        {"5 on the right edge", mark(2, 2, 8, 4), 5, mark(2, 2, 8, 4)},
        {"7 on the bottom edge", mark(2, 2, 4, 6), 7, mark(2, 2, 4, 6)},
        // No lower limit: the mark shrinks to nothing and below, and still counts as visible.
        {"6 at width 0", mark(2, 2, 0, 4), 6, mark(2, 2, -1, 4)},
        {"8 at height 0", mark(2, 2, 4, 0, false, true), 8, mark(2, 2, 4, -1, false, true)},
        {"1 past the right edge", mark(9, 2, 1, 4), 1, mark(10, 2, 0, 4)},
    };
    for (const Case& c : cases) {
        CropMark m = c.before;
        NudgeCropMark(m, c.kind, 10, 8);
        EXPECT_EQ(text(m), text(c.after)) << c.what;
    }
}
