/*
 * Calls WMDrawClipboard directly with bitmaps made in memory, so no clipboard or window is needed.
 * Each test builds a state around its own Clip and capture rectangle, makes the call, then reads
 * the result from that same Clip and from the calls the host recorded. Together they fix which
 * format the Clip gets, how the rectangle is cut, what lies outside the screen image, and which
 * window calls follow in which order.
 */
#include "files/ClipboardIntake.h"

#include "image/AreaCut.h"

#include "image/Palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace qm {
namespace {

// Keeps the calls in the order they came, as text, so that a test can compare the whole sequence
// at once.
class RecordingHost : public ClipboardIntakeHost {
public:
    std::vector<std::string> events;
    void BringUp() override { events.push_back("BringUp"); }
    void HideHelp() override { events.push_back("HideHelp"); }
    void PresentClip(bool scroll) override { events.push_back(scroll ? "PresentClip scroll" : "PresentClip"); }
    void EndPictureEditing() override { events.push_back("EndPictureEditing"); }
};

// A screen image in which every pixel has its own colour.
Bitmap screenImage(int width, int height, PixelFormat format)
{
    // Channels advance by 4 a pixel, so sides up to 64 stay within a byte (63 * 4 = 252). Smaller
    // formats may store a nearby colour, which is why the tests compare with screen.pixel() and
    // not with this formula.
    Bitmap screen(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) screen.setPixel(x, y, rgb(unsigned(x * 4), unsigned(y * 4), 0x80));
    return screen;
}

TEST(WMDrawClipboard, AnEmptyPictureTakesTheClipboardBitmapsFormatCutToTheCaptureRect)
{
    for (const PixelFormat format : {PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit8}) {
        SCOPED_TRACE(int(format));
        const Bitmap screen = screenImage(64, 48, format);
        // Size and format both differ from the expected result, so a Clip left as it was cannot
        // pass.
        Bitmap clip(5, 5, PixelFormat::Bit1);
        const Rect captureRect{10, 5, 40, 25};
        // The 0 stands for a picture with nothing in it yet; the next test passes 3 for one
        // already started.
        ClipboardIntakeState state{clip, captureRect, 0, true};
        RecordingHost host;
        WMDrawClipboard(screen, state, host);
        ASSERT_EQ(clip.width(), 30);
        ASSERT_EQ(clip.height(), 20);
        EXPECT_EQ(clip.format(), format);
        EXPECT_EQ(clip.palette(), screen.palette());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(clip.pixel(x, y), screen.pixel(x + 10, y + 5)) << x << "," << y;
    }
}

TEST(WMDrawClipboard, AStartedPictureKeepsTheClipsFormat)
{
    const Bitmap screen = screenImage(64, 48, PixelFormat::Bit32);
    Bitmap clip(2, 2, PixelFormat::Bit8, halftonePalette256());
    // A copy, taken before the call, so that a palette replaced by the intake would be noticed.
    const std::vector<Color> palette = clip.palette();
    const Rect captureRect{0, 0, 16, 8};
    ClipboardIntakeState state{clip, captureRect, 3, true};
    RecordingHost host;
    WMDrawClipboard(screen, state, host);
    EXPECT_EQ(clip.width(), 16);
    EXPECT_EQ(clip.height(), 8);
    EXPECT_EQ(clip.format(), PixelFormat::Bit8);
    EXPECT_EQ(clip.palette(), palette);
    // The 32-bit screen colour has to go to the nearest entry of the Clip's own palette.
    EXPECT_EQ(clip.pixel(3, 2), palette[std::size_t(nearestPaletteIndex(palette, screen.pixel(3, 2)))]);
}

TEST(WMDrawClipboard, ACaptureRectBeyondTheClipboardBitmapLeavesWhite)
{
    const Bitmap screen = screenImage(20, 10, PixelFormat::Bit24);
    Bitmap clip;
    // The rectangle is 26 x 10 and starts 2 columns left of the screen image, so Clip column x
    // shows screen column x - 2 and Clip row y shows screen row y + 4. Screen column 19 is thus
    // Clip column 21, and screen row 9 is Clip row 5.
    const Rect captureRect{-2, 4, 24, 14};
    ClipboardIntakeState state{clip, captureRect, 0, true};
    RecordingHost host;
    WMDrawClipboard(screen, state, host);
    ASSERT_EQ(clip.width(), 26);
    ASSERT_EQ(clip.height(), 10);
    EXPECT_EQ(clip.pixel(0, 0), White);                      // left of the screen image
    EXPECT_EQ(clip.pixel(2, 0), screen.pixel(0, 4));
    EXPECT_EQ(clip.pixel(21, 5), screen.pixel(19, 9));
    EXPECT_EQ(clip.pixel(22, 5), White);                     // right of it
    EXPECT_EQ(clip.pixel(5, 6), White);                      // below it
}

// A settings file can hold any 32-bit edges: sides follow the screen capture's rule (32-bit
// differences, none when negative, at most the largest screen), with no overflow on the way.
TEST(WMDrawClipboard, ExtremeCaptureRectsGiveTheCapturesSides)
{
    const Bitmap screen = screenImage(20, 10, PixelFormat::Bit24);
    // First case: 100 - INT32_MIN is 2147483748, which wraps to -2147483548 and so gives width 0.
    // Third: INT32_MIN - INT32_MAX wraps to 1. Fourth: the height 40000 + 2 is over the limit and
    // becomes MaxClipSide.
    const struct { Rect rect; int width, height; } cases[] = {
        {{INT32_MIN, 0, 100, 5}, 0, 5},  // the width wraps negative: no pixels
        {{0, INT32_MIN, 5, INT32_MAX}, 5, 0},
        {{INT32_MAX, 0, INT32_MIN, 5}, 1, 5},  // wraps to one column, far off the screen image
        {{-3, -2, 4, 40000}, 7, MaxClipSide},
        {{INT32_MIN, INT32_MIN, INT32_MIN + 2, INT32_MIN + 3}, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
        Bitmap clip(4, 4, PixelFormat::Bit24);
        ClipboardIntakeState state{clip, c.rect, 0, true};
        RecordingHost host;
        WMDrawClipboard(screen, state, host);
        ASSERT_EQ(clip.width(), c.width);
        ASSERT_EQ(clip.height(), c.height);
        // With one side 0 there are no pixels to compare, though the other side keeps its length,
        // as in 0 x 5.
        if (clip.empty()) continue;
        // Twenty rows are enough: in the tall case the screen image fills Clip rows 2 to 11, and
        // the rows checked after them must be white.
        for (int y = 0; y < std::min(clip.height(), 20); ++y)
            for (int x = 0; x < clip.width(); ++x) {
                // Added in 64 bits, since an edge close to INT32_MAX plus an offset may not fit in
                // 32.
                const std::int64_t sx = std::int64_t(c.rect.left) + x, sy = std::int64_t(c.rect.top) + y;
                const bool onScreen = sx >= 0 && sy >= 0 && sx < 20 && sy < 10;
                ASSERT_EQ(clip.pixel(x, y), onScreen ? screen.pixel(int(sx), int(sy)) : White) << x << "," << y;
            }
    }
}

TEST(WMDrawClipboard, PopUpDecidesWhetherTheWindowComesUp)
{
    const struct {
        bool popUp;
        std::vector<std::string> events;
    } cases[] = {
        {true, {"BringUp", "HideHelp", "PresentClip scroll", "EndPictureEditing"}},
        // Hidden in the tray, the window stays hidden; the Clip is taken and shown all the same.
        {false, {"HideHelp", "PresentClip scroll", "EndPictureEditing"}},
    };
    for (const auto& c : cases) {
        Bitmap clip;
        const Rect captureRect{0, 0, 8, 8};
        ClipboardIntakeState state{clip, captureRect, 0, c.popUp};
        RecordingHost host;
        WMDrawClipboard(screenImage(8, 8, PixelFormat::Bit24), state, host);
        // Comparing the full list checks the order as well, and that no further call was made.
        EXPECT_EQ(host.events, c.events);
        EXPECT_EQ(clip.width(), 8);
    }
}

TEST(WMDrawClipboard, AClipboardWithoutBitmapChangesNothing)
{
    Bitmap clip(4, 4, PixelFormat::Bit24);
    // A colour other than the white of new pixels, so that a Clip cleared or replaced would show.
    clip.fill(rgb(9, 8, 7));
    const Bitmap before = clip;
    const Rect captureRect{0, 0, 2, 2};
    ClipboardIntakeState state{clip, captureRect, 0, true};
    RecordingHost host;
    // No bitmap at all and a bitmap without pixels count as the same thing. Even with pop-up on,
    // neither may bring the window up.
    WMDrawClipboard(std::nullopt, state, host);
    WMDrawClipboard(Bitmap(), state, host);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(clip.samePixels(before));
}

}  // namespace
}  // namespace qm
