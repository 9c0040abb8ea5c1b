// The capture command and the Print Screen handler with a fake window, screen and clipboard.
#include "capture/CaptureCommand.h"
#include "capture/CaptureType.h"

#include "core/CommandError.h"
#include "platform/FakeClipboard.h"
#include "platform/FakeScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// A window whose clock moves 10 ms each time it handles events, and which notes what it is asked.
class FakeWindow : public CaptureHost {
public:
    void hideHelp() override { log.push_back("hideHelp"); }
    bool windowShown() const override { return shown; }
    void hideWindow() override
    {
        log.push_back("hide");
        shown = false;
    }
    Clock::time_point now() const override { return clock; }
    // The clock moves a fixed 10 ms whatever the deadline is, so waits end on multiples of 10. The
    // check fails a caller that asks to wait for a time already reached, and the loop in the
    // caller ends only because the clock moves here.
    void processEventsUntil(Clock::time_point deadline) override
    {
        log.push_back("events");
        EXPECT_GT(deadline, clock);
        clock += 10ms;
        if (duringWait) {
            // The hook is taken out and cleared before it runs. A hook that captures may come back
            // into this method, and would otherwise start itself again without end.
            auto once = std::move(duringWait);
            duringWait = nullptr;
            once();
        }
    }
    bool exiting() const override { return exitChosen; }
    void bringUp() override
    {
        log.push_back("bringUp");
        shown = true;
    }
    void presentClip() override { log.push_back("present"); }
    void endPictureEditing() override { log.push_back("endEditing"); }
    void stitch() override { log.push_back("stitch"); }
    void screenUnchanged() override { log.push_back("unchanged"); }

    // Counts whole entries that equal the text, so "hide" does not count "hideHelp".
    int count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }

    bool shown = true;
    bool exitChosen = false;
    Clock::time_point clock{};
    std::vector<std::string> log;
    // Runs once, in the next round of events and after the clock has moved. Tests use it to make
    // something happen in the middle of a delay.
    std::function<void()> duringWait;
};

// A screen that notes each grab, with the window's clock, in the window's log.
class LoggingScreen : public FakeScreen {
public:
    LoggingScreen(FakeWindow& window, int w, int h) : FakeScreen(w, h), window_(window) {}
    void grab(int x, int y, int width, int height, Bitmap& target) override
    {
        window_.log.push_back("grab");
        // Noted before a failure can be thrown, so refused grabs stand in the log and in grabTimes
        // too.
        grabTimes.push_back(window_.clock);
        // Like the portal when it is refused: the error comes before the target is touched.
        if (failingGrabs > 0) {
            --failingGrabs;
            throw CommandError("The desktop refused the screenshot");
        }
        FakeScreen::grab(x, y, width, height, target);
    }
    std::vector<CaptureHost::Clock::time_point> grabTimes;
    int failingGrabs = 0;

private:
    // Held by reference, so the window must outlive this screen. The fixture keeps to that by
    // declaring the window first.
    FakeWindow& window_;
};

class CaptureClickTest : public ::testing::Test {
protected:
    // Built anew for each call but bound to the fixture's own objects, which is why tests can read
    // the outcome from clip, screenImage, palette and clipboard afterwards.
    CaptureState state() { return {window, screen, clipboard, clip, screenImage, palette}; }
    void capture() { CaptureClick(state(), settings); }

    // Every pixel of the Clip is the screen's pixel at the CaptureRect's position, black off the screen.
    void expectClipShowsScreenAt(const Rect& r)
    {
        // The sizes come first because a failed ASSERT leaves this helper at once, before the loop
        // compares pixels of a Clip of the wrong size.
        ASSERT_EQ(clip.width(), r.width());
        ASSERT_EQ(clip.height(), r.height());
        for (int y = 0; y < clip.height(); ++y)
            for (int x = 0; x < clip.width(); ++x) {
                const Color onScreen = screen.pixels.pixel(r.left + x, r.top + y);
                // The fake screen answers InvalidColor for a position outside it, and there the
                // Clip must be black.
                ASSERT_EQ(clip.pixel(x, y), onScreen == InvalidColor ? Black : onScreen) << x << "," << y;
            }
    }

    FakeWindow window;
    LoggingScreen screen{window, 64, 48};
    FakeClipboard clipboard;
    Bitmap clip{0, 0, PixelFormat::Bit24};
    Bitmap screenImage;
    PaletteBuffer palette;
    // The rectangle lies wholly inside the 64 by 48 screen, and the delay of 500 ms makes 50
    // rounds of 10 ms. Tests change single fields from here.
    CaptureSettings settings{.captureRect = {0, 0, 40, 30}, .captureType = 1, .delay = 500, .popUp = false};
};

TEST_F(CaptureClickTest, ShownWindowHidesForTheDelayThenComesBackWithoutPopUp)
{
    capture();
    // Hidden, then 50 rounds of events of 10 ms each before the grab.
    ASSERT_GE(window.log.size(), 4u);
    EXPECT_EQ(window.log[0], "hideHelp");
    EXPECT_EQ(window.log[1], "hide");
    EXPECT_EQ(window.count("events"), 50);
    ASSERT_EQ(screen.grabTimes.size(), 1u);
    EXPECT_EQ(screen.grabTimes[0], CaptureHost::Clock::time_point{} + 500ms);
    // The order matters to the user: the window is back before the Clip is presented, and picture
    // editing ends last.
    const std::vector<std::string> tail(window.log.end() - 4, window.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"grab", "bringUp", "present", "endEditing"}));
    EXPECT_TRUE(window.shown);
    // The whole screen is grabbed although the CaptureRect is only 40 by 30; the Clip is then cut
    // out of that screen image.
    EXPECT_EQ(screen.grabbedAreas.back(), (Rect{0, 0, 64, 48}));
    expectClipShowsScreenAt(settings.captureRect);
    EXPECT_EQ(clip.format(), PixelFormat::Bit24);
    ASSERT_TRUE(clipboard.content);
    EXPECT_TRUE(clipboard.content->samePixels(clip));
    EXPECT_EQ(screenImage.width(), 64);
    EXPECT_EQ(screenImage.height(), 48);
}

// New pixels go into the program's format: what a loaded or pasted picture left in the Clip
// does not reduce them.
TEST_F(CaptureClickTest, TheClipTakesTheProgramsFormatWhateverItHeld)
{
    for (const PixelFormat program : {PixelFormat::Bit24, PixelFormat::Device, PixelFormat::Bit32}) {
        SCOPED_TRACE(int(program));
        // A small 8-bit Clip with its own two colours stands for the leftover picture. Its format,
        // size and palette must all be gone after the capture.
        clip = Bitmap(5, 5, PixelFormat::Bit8, {Black, White});
        settings.clipFormat = program;
        capture();
        EXPECT_EQ(clip.format(), program);
        EXPECT_TRUE(clip.palette().empty());
        expectClipShowsScreenAt(settings.captureRect);
    }
}

// Exit chosen while the capture waits: no more waiting, no grab, no window, no join.
TEST_F(CaptureClickTest, ExitDuringTheDelayEndsTheCaptureAtOnce)
{
    for (const bool autoStitch : {false, true}) {
        SCOPED_TRACE(autoStitch);
        window.log.clear();
        window.shown = true;
        window.exitChosen = false;
        settings.delay = 10000;
        settings.popUp = true;
        settings.autoStitch = autoStitch;
        // The delay of 10000 ms would take 1000 rounds, but exit is chosen in the first one, so
        // the log below holds a single "events" and nothing after it.
        window.duringWait = [this] { window.exitChosen = true; };
        HotKeyPressed(PrintScreenHotKeyId, state(), settings);
        EXPECT_EQ(window.log, (std::vector<std::string>{"hideHelp", "hide", "events"}));
        EXPECT_FALSE(window.shown);
        EXPECT_TRUE(clip.empty());
        EXPECT_FALSE(clipboard.content);
    }
}

// A window that is already hidden needs no time to vanish from the screen, so the delay of 500 ms
// is skipped. The popUp setting then decides alone whether the window appears; the earlier test
// shows that a window hidden by the capture returns even without it.
TEST_F(CaptureClickTest, TrayCaptureGrabsAtOnceAndPopsUpOnlyWhenTicked)
{
    for (bool popUp : {false, true}) {
        SCOPED_TRACE(popUp);
        window.shown = false;
        window.log.clear();
        settings.popUp = popUp;
        capture();
        EXPECT_EQ(window.count("events"), 0);
        EXPECT_EQ(window.count("hide"), 0);
        EXPECT_EQ(window.count("bringUp"), popUp ? 1 : 0);
        EXPECT_EQ(window.shown, popUp);
        EXPECT_EQ(window.count("present"), 1);
        EXPECT_EQ(window.count("endEditing"), 1);
        ASSERT_TRUE(clipboard.content);
        EXPECT_TRUE(clipboard.content->samePixels(clip));
    }
}

TEST_F(CaptureClickTest, DelayIsKeptWithinItsBounds)
{
    struct Case {
        int delay;
        std::chrono::milliseconds waited;
    };
    // 0 and -7 still wait for one round. 25 ends at 30, the first multiple of 10 that is not
    // before it, and 20000 is cut to 10000.
    for (const Case& c : {Case{0, 10ms}, Case{-7, 10ms}, Case{25, 30ms}, Case{20000, 10000ms}}) {
        SCOPED_TRACE(c.delay);
        // The delay applies only to a shown window. The clock goes back to its start, so that the
        // time of the grab is also the length of the wait.
        window.shown = true;
        window.clock = {};
        screen.grabTimes.clear();
        settings.delay = c.delay;
        capture();
        ASSERT_EQ(screen.grabTimes.size(), 1u);
        EXPECT_EQ(screen.grabTimes[0] - CaptureHost::Clock::time_point{}, c.waited);
    }
}

TEST_F(CaptureClickTest, CaptureDuringTheWaitGrabsAtOnceAndTheFirstGrabsAgainLater)
{
    // The inner capture runs in the first round, at 10 ms, and finds the window already hidden, so
    // it grabs without a delay. The outer one then goes on waiting for its own deadline at 500 ms
    // and does all its work again, hence two presents and two puts.
    window.duringWait = [this] { capture(); };
    capture();
    ASSERT_EQ(screen.grabTimes.size(), 2u);
    EXPECT_EQ(screen.grabTimes[0], CaptureHost::Clock::time_point{} + 10ms);
    EXPECT_EQ(screen.grabTimes[1], CaptureHost::Clock::time_point{} + 500ms);
    EXPECT_EQ(window.count("present"), 2);
    EXPECT_EQ(clipboard.putCount, 2);
}

TEST_F(CaptureClickTest, ClipCoversTheCaptureRectWithBlackOffTheScreen)
{
    const Rect rects[] = {
        {0, 0, 40, 30},      // top-left corner of the screen
        {10, 5, 64, 48},     // up to the bottom-right corner
        {-6, -4, 10, 12},    // over the top-left edge
        {50, 40, 80, 70},    // over the bottom-right edge
        {100, 100, 120, 110},// wholly off the screen
        {-20, 10, -5, 20},   // wholly off, to the left
    };
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        clip.resize(5, 5);  // old pixels must not show through
        clip.fill(rgb(1, 2, 3));
        settings.captureRect = r;
        capture();
        expectClipShowsScreenAt(r);
    }
}

TEST_F(CaptureClickTest, CaptureRectWithoutAreaGivesAnEmptyClip)
{
    // No width, no height, both sides reversed, and a width of 4294967295, which does not fit a
    // signed 32-bit number and must not turn into a small valid one.
    for (const Rect& r : {Rect{10, 10, 10, 20}, Rect{10, 10, 20, 10}, Rect{30, 30, 10, 10},
                          Rect{INT32_MIN, 0, INT32_MAX, 5}}) {
        settings.captureRect = r;
        capture();
        EXPECT_TRUE(clip.empty());
        EXPECT_EQ(window.count("present"), 1) << "the empty Clip is presented like any other";
        // Cleared each time, so that the count of one present belongs to this rectangle alone.
        window.log.clear();
    }
}

TEST_F(CaptureClickTest, HugeCaptureRectIsCutToTheLargestScreen)
{
    // A width of 1073741824 is cut to 32767 while the height of 2 stays. Column 63 is the last one
    // on the screen, so column 64 is already black.
    settings.captureRect = {0, 0, 1 << 30, 2};
    capture();
    EXPECT_EQ(clip.width(), 32767);
    EXPECT_EQ(clip.height(), 2);
    EXPECT_EQ(clip.pixel(63, 1), screen.pixels.pixel(63, 1));
    EXPECT_EQ(clip.pixel(64, 1), Black);
}

TEST_F(CaptureClickTest, RefusingClipboardEndsTheCommandAfterTheWindowCameBack)
{
    clipboard.refuse = true;
    // Caught by hand rather than with EXPECT_THROW, because the text of the error is checked as
    // well.
    try {
        capture();
        FAIL() << "the clipboard's error must reach the window";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Cannot open clipboard");
    }
    // The window is brought back before the clipboard is tried, so a refusal cannot leave it
    // hidden. Presenting and the end of editing come after the clipboard and are skipped.
    EXPECT_EQ(window.count("bringUp"), 1);
    EXPECT_EQ(window.count("present"), 0);
    EXPECT_EQ(window.count("endEditing"), 0);
    expectClipShowsScreenAt(settings.captureRect);  // the Clip holds the new image all the same
}

TEST_F(CaptureClickTest, ScreenImageIsReplacedByEveryGrab)
{
    for (int type : {0, 1, 2, 3, 4, -1}) {
        SCOPED_TRACE(type);
        settings.captureType = type;
        // A screen image of the wrong size and format, which each type must replace rather than
        // draw into. The fill differs by type, with -1 giving 255 in the first channel, so pixels
        // from an earlier round cannot pass.
        screenImage = Bitmap(3, 3, PixelFormat::Bit8);
        screen.pixels.fill(rgb(type & 0xFF, 7, 9));
        capture();
        EXPECT_EQ(screenImage.format(), PixelFormat::Device);
        EXPECT_EQ(screenImage.width(), 64);
        EXPECT_EQ(screenImage.pixel(63, 47), rgb(type & 0xFF, 7, 9));
        EXPECT_EQ(clip.pixel(0, 0), rgb(type & 0xFF, 7, 9));
    }
}

TEST_F(CaptureClickTest, CaptureAfterAFailedGrabTakesTheWholeScreenAgain)
{
    screen.paintPositionPattern();
    // Types 0 and 1 grab through the desktop window, the others through the screen copy.
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        settings.captureType = type;
        capture();  // a screen image of the screen's size to be kept for the next grab
        // Only the next grab fails, so the capture after it meets a working screen and whatever
        // state the failure left behind. That state must not keep it from filling the whole 64 by
        // 48 image.
        screen.failingGrabs = 1;
        EXPECT_THROW(capture(), CommandError);
        EXPECT_TRUE(window.shown);  // back after the failed capture too
        capture();
        EXPECT_EQ(screenImage.width(), 64);
        EXPECT_EQ(screenImage.height(), 48);
        expectClipShowsScreenAt(settings.captureRect);
    }
}

TEST(CaptureTypeTable, EveryCaptureType)
{
    struct Case {
        int type;
        CaptureTypeInfo info;
    };
    // Types 0 to 3 have rows of their own. 4, -1 and INT32_MIN share one answer, so an odd number
    // from the settings is handled like type 4.
    const Case cases[] = {
        {0, {GrabMethod::DesktopWindow, true, false, true}},
        {1, {GrabMethod::ScreenArea, true, false, true}},
        {2, {GrabMethod::ScreenArea, false, true, false}},
        {3, {GrabMethod::ScreenArea, true, false, false}},
        {4, {GrabMethod::DesktopWindow, false, false, false}},
        {-1, {GrabMethod::DesktopWindow, false, false, false}},
        {INT32_MIN, {GrabMethod::DesktopWindow, false, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(captureTypeInfo(c.type), c.info) << c.type;
}

// --- palette displays ---

class PaletteCaptureTest : public CaptureClickTest {
protected:
    // The display's nature is told twice, to the screen and to the settings, and the two must
    // agree. Clip and clipFormat are 8-bit because only such a Clip can show which palette it was
    // given.
    void SetUp() override
    {
        screen.makePaletteBased(systemColours);
        settings.paletteDevice = true;
        settings.displayColorCount = 256;
        settings.clipFormat = PixelFormat::Bit8;
        clip = Bitmap(0, 0, PixelFormat::Bit8);
    }
    const std::vector<Color> systemColours{Black, White, rgb(255, 0, 0), rgb(0, 0, 255)};
};

TEST_F(PaletteCaptureTest, FirstClipKeepsThePaletteLeftFromBefore)
{
    const std::vector<Color> earlier{rgb(9, 9, 9), rgb(200, 200, 200)};
    palette.entries = earlier;
    // With a join count of 0 the buffer is used as it stands: the Clip takes the two earlier
    // colours, not the four of the display.
    settings.joinCount = 0;
    capture();
    EXPECT_EQ(palette.entries, earlier) << "no join yet: the buffer is not refreshed";
    EXPECT_EQ(clip.palette(), earlier);
}

// The other types give the Clip the palette a new 8-bit bitmap has, never the one the Clip had
// (a loaded GIF's, say).
TEST_F(PaletteCaptureTest, LaterClipsTakeTheSystemPaletteForTypesZeroAndOne)
{
    struct Case {
        int type;
        bool clipGetsIt;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}, Case{7, false}}) {
        SCOPED_TRACE(c.type);
        const std::vector<Color> before{rgb(1, 1, 1)};
        // The one-colour palette would show if the Clip kept its own, and the emptied buffer shows
        // that the capture refills it. The buffer is refreshed for each type here, but only 0 and
        // 1 pass it on to the Clip.
        clip = Bitmap(2, 2, PixelFormat::Bit8, before);
        palette = {};
        settings.captureType = c.type;
        settings.joinCount = 3;
        capture();
        EXPECT_EQ(palette.version, PaletteBuffer::Version);
        EXPECT_EQ(palette.entries, systemColours);
        EXPECT_EQ(clip.format(), PixelFormat::Bit8);
        EXPECT_EQ(clip.palette(), c.clipGetsIt ? systemColours : Bitmap(0, 0, PixelFormat::Bit8).palette());
        EXPECT_EQ(clip.width(), 40);
    }
}

TEST_F(CaptureClickTest, FewColoursWithoutPaletteClearTheBuffer)
{
    FakeScreen sixteen(64, 48, 4);
    palette.entries = {rgb(5, 5, 5)};
    settings.displayColorCount = 16;
    // Above 0, since the first Clip leaves the buffer as it is and the old entry would then stay.
    // The state is built by hand here to put the 4-bit screen in place of the fixture's.
    settings.joinCount = 1;
    CaptureClick({window, sixteen, clipboard, clip, screenImage, palette}, settings);
    EXPECT_EQ(palette.version, 0);
    EXPECT_TRUE(palette.entries.empty());
}

// --- the Print Screen key ---

TEST_F(CaptureClickTest, PrintScreenCapturesAndWithAutoStitches)
{
    struct Case {
        int id;
        bool autoStitch;
        int captures;
        int stitches;
    };
    // Only id 101 does anything. 102 and 0 are ignored, and auto-stitching does not change that
    // for 102.
    for (const Case& c : {Case{101, false, 1, 0}, Case{101, true, 1, 1}, Case{102, true, 0, 0}, Case{0, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.id << " auto " << c.autoStitch);
        window.log.clear();
        settings.autoStitch = c.autoStitch;
        HotKeyPressed(c.id, state(), settings);
        EXPECT_EQ(window.count("grab"), c.captures);
        EXPECT_EQ(window.count("stitch"), c.stitches);
        if (c.stitches) {
            EXPECT_EQ(window.log.back(), "stitch") << "the stitch comes after the capture";
        }
    }
}

TEST_F(CaptureClickTest, RefusingClipboardStopsAutoStitch)
{
    clipboard.refuse = true;
    settings.autoStitch = true;
    // The error from the capture passes through HotKeyPressed(), so the stitch after it is never
    // reached and no old picture is joined again.
    EXPECT_THROW(HotKeyPressed(PrintScreenHotKeyId, state(), settings), CommandError);
    EXPECT_EQ(window.count("stitch"), 0);
}

}  // namespace
}  // namespace qm
