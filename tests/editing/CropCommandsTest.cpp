/*
 * Exercises the crop commands on plain variables that stand for the window's state, with
 * FakeEditingHost logging what the commands ask of the window. Tests place the two corners of the
 * crop mark by simulated presses, or set the mark directly, then crop and undo. They check the
 * resulting pixels, the flags and the exact order of the host calls. The Clip's bitmap doubles as
 * the undo copy, which is why many tests look at both bitmaps.
 */
#include "editing/CropCommands.h"

#include "FakeEditingHost.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

using Calls = std::vector<std::string>;

// Every pixel of the Picture has its own colour, made from its position.
Color colourAt(int x, int y) { return rgb(unsigned(x) * 20, unsigned(y) * 20, 7); }

Bitmap numbered(int width, int height, PixelFormat format = PixelFormat::Bit24)
{
    Bitmap b(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.setPixel(x, y, colourAt(x, y));
    return b;
}

// The window's state right after a join of a 10 x 8 Picture: no Clip shown, the Clip's bitmap
// holding the last joined Clip, the crop mark laid over the Picture, unset and hidden, and the
// view scrolled to (3, 2).
struct AfterJoin : ::testing::Test {
    FakeEditingHost host;
    Bitmap picture = numbered(10, 8);
    Bitmap clip = Bitmap(4, 3, PixelFormat::Bit24);
    // The values are left, top, width, height, set and visible.
    CropMark mark{0, 0, 10, 8, false, false};
    // Held relative to the view, not the Picture: the corner commands add the scroll position
    // back.
    Point pressPoint;
    Point scroll{3, 2};
    bool clipAvailable = true;  // a Clip flashed away with F still counts as available
    bool pictureUnsaved = false;
    bool clipVisible = false;
    bool pictureVisible = true;

    void pressPicture(int x, int y) { FullImageMouseDown(pressPoint, x, y, clipVisible, scroll); }
    void upperLeft() { UpperLeft1Click(host, mark, pressPoint, clipVisible, scroll, picture); }
    void lowerRight() { LowerRight1Click(host, mark, pressPoint, clipVisible, scroll, picture); }
    void crop() { Crop1Click(host, picture, clip, mark, clipAvailable, pictureUnsaved, clipVisible); }
    void undo() { UndoCrop1Click(host, picture, clip, mark, pictureUnsaved, clipVisible, pictureVisible); }

    // Takes Picture positions; the right and bottom ones lie just outside the mark. From an unset
    // mark, (2, 1, 7, 5) ends as left 2, top 1, width 5, height 4.
    void markCorners(int left, int top, int right, int bottom)
    {
        pressPicture(left, top);
        upperLeft();
        pressPicture(right, bottom);
        lowerRight();
        // Drops the calls made while marking, so that a test sees only those of the command it
        // runs next.
        host.calls.clear();
    }
};

void expectPictureReplaced(const AfterJoin& t, const Calls& calls)
{
    EXPECT_EQ(t.host.calls, calls);
    EXPECT_TRUE(t.pictureUnsaved);
    // Unset, hidden, and laid over the whole new Picture.
    EXPECT_EQ(t.mark, (CropMark{0, 0, t.picture.width(), t.picture.height(), false, false}));
    // The host keeps the mark it was last given, so this fails if the command changes the mark
    // after reporting it.
    EXPECT_EQ(t.host.shownMark, t.mark);
}

}  // namespace

TEST_F(AfterJoin, PressesRecordViewPositions)
{
    pressPicture(4, 5);
    // Picture position (4, 5) less the scroll position (3, 2).
    EXPECT_EQ(pressPoint, (Point{1, 3}));

    const CropMark onMark{2, 3, 5, 4, true, true};
    FCropMarkMouseDown(pressPoint, 1, 2, clipVisible, onMark, scroll);
    EXPECT_EQ(pressPoint, (Point{0, 3}));  // Picture position (3, 5) seen from the view at (3, 2)

    // With the Clip shown, neither handler may record a press, so the point from above must
    // survive both.
    clipVisible = true;
    pressPicture(9, 9);
    FCropMarkMouseDown(pressPoint, 4, 4, clipVisible, onMark, scroll);
    EXPECT_EQ(pressPoint, (Point{0, 3}));
}

TEST_F(AfterJoin, FirstCornerSpansToTheOppositeCornerOfThePicture)
{
    pressPicture(4, 3);
    upperLeft();
    // The press is at (4, 3) in the Picture, and the unset mark ends at (10, 8), which leaves 6 x
    // 5.
    EXPECT_EQ(mark, (CropMark{4, 3, 6, 5, true, true}));
    EXPECT_EQ(host.calls, Calls{"mark"});
    EXPECT_EQ(host.shownMark, mark);

    // Starts again from an unset mark but keeps the press point, so the same position now serves
    // as the lower-right corner.
    mark = {0, 0, 10, 8, false, false};
    lowerRight();
    EXPECT_EQ(mark, (CropMark{0, 0, 4, 3, true, true}));
}

TEST_F(AfterJoin, ACornerPastTheOtherHidesTheMarkOverThePictureButLeavesItSet)
{
    markCorners(2, 2, 6, 5);
    // The mark spans (2, 2) to (6, 5). A left edge at 7 would make the width 6 - 7 = -1, which
    // counts as empty.
    pressPicture(7, 3);
    upperLeft();
    EXPECT_EQ(mark, (CropMark{0, 0, 10, 8, true, false}));
    EXPECT_EQ(host.shownMark, mark);
}

TEST_F(AfterJoin, CornersAreNotPlacedWhileTheClipIsShown)
{
    pressPicture(4, 3);
    // The press itself was recorded while the Picture was shown; only the corner commands are
    // being held back here.
    clipVisible = true;
    upperLeft();
    lowerRight();
    EXPECT_EQ(mark, (CropMark{0, 0, 10, 8, false, false}));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(AfterJoin, CropThenUndoRestoresSizeAndContent)
{
    const Bitmap uncut = picture;
    markCorners(2, 1, 7, 5);
    crop();

    ASSERT_EQ(picture.width(), 5);
    ASSERT_EQ(picture.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(picture.pixel(x, y), colourAt(x + 2, y + 1)) << x << "," << y;
    // The crop moves the uncut Picture into the Clip's bitmap for undo, so the Clip that was there
    // is no longer available.
    EXPECT_TRUE(clip.samePixels(uncut));
    EXPECT_FALSE(clipAvailable);
    expectPictureReplaced(*this, {"picture", "clip", "scroll 0,0", "refresh", "mark"});

    // Cleared so that undo has to set the flag itself.
    pictureUnsaved = false;
    host.calls.clear();
    undo();
    EXPECT_TRUE(picture.samePixels(uncut));
    EXPECT_TRUE(clip.samePixels(uncut));
    // There is no "clip" call here, unlike after a crop, because undo leaves the Clip's bitmap as
    // it is.
    expectPictureReplaced(*this, {"picture", "scroll 0,0", "refresh", "mark"});

    // Undo can be repeated and gives the same Picture.
    undo();
    EXPECT_TRUE(picture.samePixels(uncut));
}

TEST_F(AfterJoin, ASecondCropReplacesTheUndoCopy)
{
    markCorners(1, 1, 9, 7);
    crop();
    const Bitmap firstCut = picture;
    pressPoint = {0, 0};  // scroll is back at (0, 0) after a crop
    scroll = {0, 0};
    // With no scroll, the press points are Picture positions. The second mark is therefore (0, 0)
    // with 3 x 2 pixels, inside the 8 x 6 result of the first crop.
    upperLeft();
    pressPoint = {3, 2};
    lowerRight();
    crop();
    EXPECT_EQ(picture.pixel(0, 0), colourAt(1, 1));
    EXPECT_EQ(picture.width(), 3);

    // Undo goes back one crop only: it gives the first cut, not the 10 x 8 Picture.
    undo();
    EXPECT_TRUE(picture.samePixels(firstCut));
}

TEST_F(AfterJoin, UndoRightAfterAJoinGivesTheLastJoinedClip)
{
    // Undo does not ask where the Clip's bitmap came from. The numbered content makes it
    // recognisable once it has become the Picture.
    clip = numbered(4, 3);
    undo();
    EXPECT_TRUE(picture.samePixels(clip));
    expectPictureReplaced(*this, {"picture", "scroll 0,0", "refresh", "mark"});
}

TEST_F(AfterJoin, CropKeepsPixelFormatAndPalette)
{
    std::vector<Color> palette;
    for (unsigned i = 0; i < 256; ++i) palette.push_back(rgb(i, i / 3, 255 - i));
    picture = Bitmap(6, 4, PixelFormat::Bit8, palette);
    // Writes palette indices directly, each one unique, so that a crop which went through colours
    // and picked other indices would be noticed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) picture.row(y)[x] = std::uint8_t(y * 6 + x);
    mark = {2, 1, 3, 2, true, true};
    crop();
    EXPECT_EQ(picture.format(), PixelFormat::Bit8);
    EXPECT_EQ(picture.palette(), palette);
    // The cut starts at column 2 of row 1, where the index is 1 * 6 + 2 = 8. Its last pixel is
    // column 4 of row 2, index 2 * 6 + 4 = 16.
    EXPECT_EQ(picture.row(0)[0], 8);
    EXPECT_EQ(picture.row(1)[2], 16);
}

TEST_F(AfterJoin, CropOfAMarkReachingPastThePictureFillsTheRestWhite)
{
    // A Picture turned after the mark was laid over it leaves the mark reaching past it.
    mark = {6, 4, 6, 6, true, true};
    crop();
    ASSERT_EQ(picture.width(), 6);
    ASSERT_EQ(picture.height(), 6);
    // The mark ends at (12, 10) but the Picture at (10, 8), so only the first 4 columns and 4 rows
    // have a source. (3, 3) is the last pixel that does.
    EXPECT_EQ(picture.pixel(3, 3), colourAt(9, 7));
    EXPECT_EQ(picture.pixel(4, 0), White);
    EXPECT_EQ(picture.pixel(0, 4), White);
}

TEST_F(AfterJoin, GuardsLeaveEverythingAsItWas)
{
    struct Case {
        const char* what;
        CropMark mark;
        Bitmap clip;
        bool clipVisible;
        bool pictureVisible;
        bool crops;
    };
    const CropMark shown{2, 2, 4, 4, true, true};
    // Each row breaks a single condition and meets the others, so a missing guard shows up under
    // its own name.
    const Case cases[] = {
        {"crop with the mark hidden", {2, 2, 4, 4, true, false}, Bitmap(), false, true, true},
        {"crop with the Clip shown", shown, Bitmap(), true, true, true},
        {"crop with a mark of width 0", {2, 2, 0, 4, true, true}, Bitmap(), false, true, true},
        {"crop with a mark of height below 0", {2, 2, 4, -2, true, true}, Bitmap(), false, true, true},
        {"undo with no undo copy", shown, Bitmap(), false, true, false},
        {"undo with the Picture hidden", shown, Bitmap(1, 1, PixelFormat::Bit24), false, false, false},
        {"undo with the Clip shown", shown, Bitmap(1, 1, PixelFormat::Bit24), true, true, false},
    };
    const Bitmap original = picture;
    // The cases share one fixture without restoring the Picture, the flags or the call log, as
    // none of them may change. A failing row can therefore make later rows fail too.
    for (const Case& c : cases) {
        mark = c.mark;
        clip = c.clip;
        clipVisible = c.clipVisible;
        pictureVisible = c.pictureVisible;
        const Bitmap clipBefore = clip;
        if (c.crops) crop();
        else undo();
        EXPECT_TRUE(picture.samePixels(original)) << c.what;
        EXPECT_TRUE(clip.samePixels(clipBefore)) << c.what;
        EXPECT_EQ(mark, c.mark) << c.what;
        EXPECT_TRUE(clipAvailable) << c.what;
        EXPECT_FALSE(pictureUnsaved) << c.what;
        EXPECT_TRUE(host.calls.empty()) << c.what;
    }
}
