#include "StitchFixture.h"
#include "core/CommandError.h"
#include "stitch/PictureStatus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using test::cut;
using test::noiseBitmap;

class StitchTest : public ::testing::Test, public test::StitchFixture {};

TEST_F(StitchTest, WithoutAShownClipOnlyTheHelpGoes)
{
    // A Clip that is not shown ends the command early: the help is hidden, but no status is
    // written and the Picture keeps its initial width of 0.
    host.clipVisible = false;
    stitch();
    EXPECT_FALSE(host.helpVisible);
    EXPECT_EQ(joinCount, 0);
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(picture.width(), 0);
}

// The first clip, Auto off, or a limit of 0: the Clip is joined where it stands.
TEST_F(StitchTest, JoinsWithoutSearchWhenTheSearchIsOff)
{
    struct Case {
        const char* what;
        std::int32_t joinsBefore;
        bool autoC;
        int aErrors;
    };
    // Each case turns the search off for one reason only. The first has Auto on and a limit of 50,
    // so just the join count of 0 can prevent it.
    for (const Case c : {Case{"first clip", 0, true, 50}, Case{"Auto off", 1, false, 50},
                         Case{"limit 0", 1, true, 0}, Case{"limit below 0", 1, true, -2}}) {
        test::StitchFixture f;
        f.picture = noiseBitmap(640, 480, 1);
        f.joinCount = c.joinsBefore;
        f.settings.autoC = c.autoC;
        f.settings.aErrors = c.aErrors;
        f.presentAt(noiseBitmap(640, 480, 2), {397, 2});  // nothing fits here
        f.stitch();
        // A search would leave traces in three places: its opening status, one status per tested
        // position, and a question, since two unrelated noise images cannot match within 50
        // errors.
        EXPECT_EQ(std::count(f.host.statuses.begin(), f.host.statuses.end(), "Finding best fit"), 0) << c.what;
        EXPECT_EQ(f.host.testingStatuses(), 0) << c.what;
        EXPECT_TRUE(f.prompter.questions.empty()) << c.what;
        EXPECT_EQ(f.picture.pixel(397, 2), f.clip.pixel(0, 0)) << c.what;
        EXPECT_EQ(f.joinCount, c.joinsBefore + 1) << c.what;
    }
}

TEST_F(StitchTest, FirstJoinMakesThePictureAndItsStatus)
{
    // With joinCount at 0 the old Picture must be discarded; if it were kept, the size would stay
    // 900 x 900 instead of becoming 640 x 480.
    picture = noiseBitmap(900, 900, 5);  // a Picture left over from before a counter reset
    present(noiseBitmap(640, 480, 1));
    settings.paletteDevice = true;
    const std::vector<Color> palette{Black, White, 0x00123456u};
    // The settings get a pointer to this local vector, so it has to outlive the stitch() call.
    settings.paletteBuffer = &palette;
    stitch();
    EXPECT_EQ(picture.width(), 640);
    EXPECT_EQ(picture.height(), 480);
    EXPECT_TRUE(test::sameColors(picture, clip));
    EXPECT_EQ(picture.palette(), palette);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Joining clip with picture", "Not Saved"}));
    EXPECT_EQ(host.labels, (std::vector<std::string>{"W:640", "H:480", "K:300"}));
    EXPECT_EQ(host.rangeWidth, 640);
    EXPECT_EQ(host.rangeHeight, 480);
    EXPECT_EQ(host.cropMark, (Point{640, 480}));
    EXPECT_FALSE(host.clipVisible);
    EXPECT_TRUE(host.pictureVisible);
    EXPECT_TRUE(host.pictureMenu);
    EXPECT_TRUE(pictureUnsaved);
    EXPECT_FALSE(clipAvailable);
    EXPECT_EQ(joinCount, 1);
    EXPECT_EQ(counters.hCnt(), 1);
}

// The Picture grows with white to wherever the Clip reaches.
TEST_F(StitchTest, GrowsToCoverTheClip)
{
    const Bitmap first = noiseBitmap(640, 480, 1);
    present(first);
    stitch();
    const Bitmap second = noiseBitmap(640, 480, 2);
    presentAt(second, {400, 0});
    stitch();
    EXPECT_EQ(picture.width(), 1040);
    EXPECT_EQ(picture.height(), 480);
    EXPECT_EQ(host.labels[2], "K:487");
    EXPECT_EQ(picture.pixel(399, 7), first.pixel(399, 7));
    EXPECT_EQ(picture.pixel(400, 7), clip.pixel(0, 7));
    EXPECT_EQ(picture.pixel(1039, 479), clip.pixel(639, 479));

    // Reaching past the left edge grows the Picture that way: nothing of the Clip is lost,
    // and what was joined moves right with the grid's origin.
    const Bitmap third = noiseBitmap(640, 480, 3);
    presentAt(third, {-3, 297});
    stitch();
    EXPECT_EQ(picture.width(), 1043);
    EXPECT_EQ(picture.height(), 777);
    EXPECT_EQ(host.clip, (Point{0, 297}));
    EXPECT_EQ(counters.origin(), (Point{3, 0}));
    EXPECT_EQ(picture.pixel(0, 297), third.pixel(0, 0));
    EXPECT_EQ(picture.pixel(639, 776), third.pixel(639, 479));
    EXPECT_EQ(picture.pixel(0, 0), White);
    EXPECT_EQ(picture.pixel(3, 7), first.pixel(0, 7));
    EXPECT_EQ(picture.pixel(402, 7), first.pixel(399, 7));
    EXPECT_EQ(picture.pixel(1042, 296), second.pixel(639, 296));
    EXPECT_EQ(picture.pixel(640, 776), White);
}

TEST_F(StitchTest, LearnsTheLayoutAtTheSecondCellOfTheFirstRowAndColumn)
{
    struct Case {
        const char* what;
        int hCnt, vCnt;
        Point at;
        GridLayout expected;
    };
    // The expected layout reads: step between columns, step between rows, x shift per row, y shift
    // per column. Cell (1, 0) sets the first and last, cell (0, 1) the middle two. A step of 0 is
    // refused, and then the shift is not taken either, so the default {400, 300, 0, 0} stays.
    const Case cases[] = {
        {"cell (1, 0)", 1, 0, {396, 3}, {396, 300, 0, 3}},
        {"cell (1, 0) at x 0", 1, 0, {0, 3}, {400, 300, 0, 0}},
        {"cell (0, 1)", 0, 1, {-2, 297}, {400, 297, -2, 0}},
        {"cell (0, 1) at y 0", 0, 1, {5, 0}, {400, 300, 0, 0}},
        {"cell (2, 0)", 2, 0, {790, 1}, {400, 300, 0, 0}},
        {"cell (1, 1)", 1, 1, {410, 290}, {400, 300, 0, 0}},
    };
    for (const Case& c : cases) {
        test::StitchFixture f;
        f.present(noiseBitmap(640, 480, 1));
        f.stitch();
        // The counters are set by hand after the first join, so that the second join takes place
        // in the cell under test.
        f.counters.setHrzP(0);
        f.counters.setHCnt(c.hCnt);
        f.counters.setVCnt(c.vCnt);
        f.presentAt(noiseBitmap(640, 480, 2), c.at);
        f.stitch();
        EXPECT_EQ(f.layout, c.expected) << c.what;
    }
}

TEST_F(StitchTest, CountersAdvanceAndWrapAtTheRowLength)
{
    struct Case {
        int hrzP, hCnt, vCnt;
        int hCntAfter, vCntAfter;
    };
    // With a row length of 3, column 2 is the last, so the next clip goes to column 0 of the next
    // row. A free row (length 0) never wraps: hCnt stops at 99 and vCnt stays.
    for (const Case c : {Case{3, 2, 0, 0, 1}, Case{3, 1, 0, 2, 0}, Case{0, 98, 0, 99, 0}, Case{0, 99, 4, 99, 4}}) {
        test::StitchFixture f;
        f.counters.setHrzP(c.hrzP);
        f.counters.setHCnt(c.hCnt);
        f.counters.setVCnt(c.vCnt);
        f.presentAt(noiseBitmap(64, 48, 1), {0, 0});
        f.stitch();
        EXPECT_EQ(f.counters.hCnt(), c.hCntAfter) << c.hrzP << " " << c.hCnt;
        EXPECT_EQ(f.counters.vCnt(), c.vCntAfter) << c.hrzP << " " << c.hCnt;
    }
}

// The first clip of the second row of a 3 x 5 grid makes room for every row at once.
TEST_F(StitchTest, FirstClipOfTheSecondRowPreGrowsThePicture)
{
    counters.setHrzP(3);
    counters.setVertP(5);
    // One wide clip stands in for a finished first row: three columns 400 apart, the last 640
    // wide, give 2 * 400 + 640 = 1440.
    present(noiseBitmap(1440, 480, 1));
    stitch();
    counters.setHCnt(0);
    counters.setVCnt(1);
    presentAt(noiseBitmap(640, 480, 2), {0, 300});
    stitch();
    EXPECT_EQ(picture.width(), 1440);
    // Five rows 300 apart, each clip 480 high, need 4 * 300 + 480 = 1680. The second clip alone
    // would reach only 780.
    EXPECT_EQ(picture.height(), 1680);
    EXPECT_EQ(picture.pixel(700, 1679), White);

    // Without the number of rows nothing is grown ahead.
    test::StitchFixture f;
    f.counters.setHrzP(3);
    f.present(noiseBitmap(1440, 480, 1));
    f.stitch();
    f.counters.setHCnt(0);
    f.counters.setVCnt(1);
    f.presentAt(noiseBitmap(640, 480, 2), {0, 300});
    f.stitch();
    EXPECT_EQ(f.picture.height(), 780);
}

// A poor best fit is put to the user; OK joins at the start, Cancel joins nothing.
TEST_F(StitchTest, PoorFitAsksBeforeJoining)
{
    for (bool ok : {true, false}) {
        test::StitchFixture f;
        f.settings.autoC = true;
        f.settings.aErrors = 50;
        f.present(noiseBitmap(640, 480, 1));
        f.stitch();
        const Bitmap before = f.picture;
        f.present(noiseBitmap(640, 480, 2));  // at (400, 0): nothing matches anywhere
        f.prompter.answer = ok;
        // Drops the first join's statuses, so that front() below is the first one of the search.
        f.host.statuses.clear();
        f.stitch();
        ASSERT_EQ(f.prompter.questions.size(), 1u);
        EXPECT_EQ(f.prompter.questions[0].caption, "Stitch Error");
        // The count shown is the limit plus one, 50 + 1, not the true number of differing pixels,
        // which is far higher for two noise images.
        EXPECT_EQ(f.prompter.questions[0].text, "Not good match: 51 Errors. Stitch?");
        EXPECT_EQ(f.prompter.questions[0].buttons, BoxButtons::OkCancel);
        EXPECT_EQ(f.host.bringUps, 1);
        EXPECT_EQ(f.host.statuses.front(), "Finding best fit");
        // One status per tried position: 9 x 9 = 81, the last being 4:4.
        EXPECT_EQ(f.host.testingStatuses(), 81);
        EXPECT_EQ(f.host.clip, (Point{400, 0}));
        EXPECT_FALSE(f.busy.busy());
        if (ok) {
            EXPECT_EQ(f.picture.width(), 1040);
            EXPECT_EQ(f.picture.pixel(400, 0), f.clip.pixel(0, 0));
            EXPECT_EQ(f.joinCount, 2);
            EXPECT_EQ(f.host.lastStatus(), "Not Saved");
        } else {
            EXPECT_TRUE(f.picture.samePixels(before));
            EXPECT_EQ(f.joinCount, 1);
            EXPECT_EQ(f.counters.hCnt(), 1);
            EXPECT_TRUE(f.clipAvailable);
            EXPECT_TRUE(f.host.clipVisible);
            // After Cancel no joining status follows, so the last search status remains; the Clip
            // stays shown and available, and the cell does not advance.
            EXPECT_EQ(f.host.lastStatus(), "Testing 4:4");
        }
    }
}

// A best fit with exactly as many unequal pixels as the limit is good enough: it joins where it
// was found without a question. One more and the user is asked, with the Clip back at its start.
TEST_F(StitchTest, ABestFitAtTheLimitJoinsAndOneAboveAsks)
{
    const Bitmap scene = noiseBitmap(1100, 500, 9);
    for (const int unequal : {10, 11}) {
        SCOPED_TRACE(unequal);
        test::StitchFixture f;
        f.settings.autoC = true;
        f.settings.aErrors = 10;
        f.present(cut(scene, 0, 0, 640, 480));
        f.stitch();
        Bitmap clip = cut(scene, 403, 2, 640, 480);
        for (int i = 0; i < unequal; ++i) clip.setPixel(20 + i, 30, clip.pixel(20 + i, 30) ^ 0x010101u);
        f.presentAt(std::move(clip), {400, 0});
        f.prompter.answer = false;
        f.stitch();
        if (unequal == 10) {
            EXPECT_TRUE(f.prompter.questions.empty());
            EXPECT_EQ(f.joinCount, 2);
            EXPECT_EQ(f.host.clip, (Point{403, 2}));
            EXPECT_EQ(f.picture.width(), 1043);
        } else {
            ASSERT_EQ(f.prompter.questions.size(), 1u);
            EXPECT_EQ(f.prompter.questions[0].text, "Not good match: 11 Errors. Stitch?");
            EXPECT_EQ(f.joinCount, 1);
            EXPECT_EQ(f.host.clip, (Point{400, 0}));
        }
    }
}

// While the search lets events run, another stitch or New does nothing.
TEST_F(StitchTest, CommandsDuringTheSearchAreIgnored)
{
    settings.autoC = true;
    settings.aErrors = 10;
    const Bitmap scene = noiseBitmap(1100, 500, 9);
    present(cut(scene, 0, 0, 640, 480));
    stitch();
    // The Clip's true place is 3 right and 2 down of where it is presented, within the search's
    // reach, so a perfect fit exists and no question is due.
    presentAt(cut(scene, 403, 2, 640, 480), {400, 0});
    int reentered = 0;
    host.duringEvents = [&] {
        EXPECT_EQ(busy.reason(), "best-fit search");
        ++reentered;
        // Were it not turned away while busy, this call would start a search of its own, which
        // would run this callback again.
        stitch();
        NewBClick(data, host, prompter);
    };
    stitch();
    EXPECT_GT(reentered, 0);
    EXPECT_FALSE(busy.busy());
    // The Picture is unsaved, so a New that got through would have asked; a nested stitch that got
    // through would show in the join count of 2.
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(joinCount, 2);
    EXPECT_EQ(counters.hCnt(), 2);
    EXPECT_EQ(host.clip, (Point{403, 2}));
    EXPECT_EQ(picture.width(), 1043);
    EXPECT_EQ(picture.height(), 482);
    EXPECT_EQ(picture.pixel(1042, 481), scene.pixel(1042, 481));
}

// Joins grow the storage by steps, not by every clip.
TEST_F(StitchTest, StorageGrowsGeometrically)
{
    counters.setHrzP(0);
    layout = {60, 45, 0, 0};
    const Bitmap tile = noiseBitmap(64, 48, 3);
    int reallocations = 0;
    const std::uint8_t* storage = nullptr;
    for (int i = 0; i < 60; ++i) {
        present(tile);
        stitch();
        // A changed address of row 0 means new storage. The first join counts as well, because
        // storage starts as null.
        if (picture.row(0) != storage) ++reallocations;
        storage = picture.row(0);
    }
    // 60 clips 60 apart in one free row: the last starts at 59 * 60 = 3540 and ends at 3604.
    EXPECT_EQ(picture.width(), 59 * 60 + 64);
    EXPECT_LE(reallocations, 14);  // 60 when every join reallocates
    // The spare room is bounded too: growing in large steps must not cost much more than half the
    // used size again.
    EXPECT_LE(double(picture.storageBytes()), 1.5 * double(picture.bytesPerLine() * std::size_t(picture.height())) + 128 * 48);
}


// Where the grid cell leaves nothing to compare (steps too large, stale or equal to the Clip),
// the searches do not take that as a fit: the wide search finds the true place where there is
// one, abutting tiles join silently, and a Clip that would leave a white gap asks.
TEST(StitchNothingToCompare, FindsTheTruePlaceJoinsAbuttingTilesAndAsksAboutGaps)
{
    constexpr int W = 640, H = 480;
    const Bitmap doc = test::documentBitmap(2000, 3300, 3);  // its table lies below the rows cut
    struct Case {
        const char* what;
        bool down;        // the second Clip starts a row (else it continues the first)
        int step;         // the grid's step in that direction
        int truth;        // where the second Clip was cut from, in that direction
        bool wideSearch;
        bool asks;
        int learned;      // the step learned; the Clip is joined at it
    };
    const Case cases[] = {
        {"abutting tiles down", true, H, H, true, false, H},
        {"abutting tiles across", false, W, W, true, false, W},
        {"one row of overlap", true, H - 1, H - 1, true, false, H - 1},
        {"15 rows of overlap", true, H - 15, H - 15, true, false, H - 15},
        {"a gap of one row", true, H + 1, H + 1, true, true, H + 1},
        {"a gap of 50 columns", false, W + 50, W + 50, true, true, W + 50},
        {"a stale step larger than the Clip, down", true, 700, 300, true, false, 300},
        {"a stale step larger than the Clip, across", false, 900, 400, true, false, 400},
        {"a stale step without the wide search", true, 700, 300, false, true, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::StitchFixture f;
        f.counters.loadHrzP(c.down ? 1 : 0);
        f.settings.autoC = true;
        f.settings.aErrors = 20;
        f.settings.wideSearch = c.wideSearch;
        (c.down ? f.layout.vertStep : f.layout.horzStep) = c.step;
        f.present(cut(doc, 0, 0, W, H));
        f.stitch();
        const Point truth = c.down ? Point{0, c.truth} : Point{c.truth, 0};
        const Bitmap second = cut(doc, truth.x, truth.y, W, H);
        f.prompter.answer = true;
        f.present(second);
        f.stitch();

        EXPECT_EQ(f.prompter.questions.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(f.joinCount, 2);
        const Point at = c.down ? Point{0, c.learned} : Point{c.learned, 0};
        EXPECT_EQ(c.down ? f.layout.vertStep : f.layout.horzStep, c.learned);
        EXPECT_EQ(f.picture.pixel(at.x + W / 2, at.y + H / 2), second.pixel(W / 2, H / 2));
        if (c.asks) {
            ASSERT_FALSE(f.host.notices.empty());
            EXPECT_NE(f.host.notices.front().find("OK joins at " + std::to_string(at.x) + "," + std::to_string(at.y)),
                      std::string::npos)
                << f.host.notices.front();
        }
    }
}

// The Status box tells what the searches found beside the question: the best count and place,
// or that nothing was there to compare.
TEST(StitchNothingToCompare, TheNoticeSaysWhatTheSearchesFound)
{
    StitchOutcome poor;
    poor.searched = true;
    EXPECT_EQ(noFitNotice(poor, 1234, {403, -2}, {400, 0}), "Best fit: 1234 unequal pixels at 403,-2. OK joins at 400,0.");
    poor.wideSearched = true;
    EXPECT_EQ(noFitNotice(poor, 77, {400, 1}, {400, 0}),
              "Best fit: 77 unequal pixels at 400,1. No fitting place elsewhere. OK joins at 400,0.");
    StitchOutcome nothing;
    nothing.nothingCompared = true;
    EXPECT_EQ(noFitNotice(nothing, 0, {0, 0}, {0, 700}),
              "Nothing to compare: the Clip does not overlap the Picture. OK joins at 0,700.");
}


// A join the system cannot give the memory for is refused with the message, and the Picture,
// its coverage and the grid stay as they were, whichever way the Picture would grow.
TEST(StitchMemory, AJoinThatCannotBeHeldChangesNothing)
{
    for (const Point at : {Point{0, 1'500'000'000}, Point{-1'500'000'000, 0}, Point{-3, 1'500'000'000}}) {
        test::StitchFixture f;
        f.present(noiseBitmap(640, 480, 1));
        f.stitch();
        const Bitmap before = f.picture;
        const Point origin = f.counters.origin();
        f.presentAt(noiseBitmap(640, 480, 2), at);
        try {
            f.stitch();
            ADD_FAILURE() << "a join of " << at.x << "," << at.y << " was not refused";
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find("Not enough memory for a"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(f.picture.samePixels(before)) << at.x << "," << at.y;
        EXPECT_EQ(f.counters.origin(), origin);
        EXPECT_EQ(f.joinCount, 1);
        EXPECT_TRUE(f.host.pictureMoves.empty());
        EXPECT_EQ(f.host.clip, at) << "the Clip waits where it was";
    }
}

}  // namespace
}  // namespace qm
