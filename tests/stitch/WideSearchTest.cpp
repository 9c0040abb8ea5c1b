#include "LongDocuments.h"
#include "StitchFixture.h"
#include "stitch/PictureCoverage.h"
#include "stitch/WideSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::cut;
using test::documentBitmap;
using test::noiseBitmap;

const auto NoEvents = [] {};

int wideSearches(const test::FakeStitchHost& host)
{
    return int(std::count(host.statuses.begin(), host.statuses.end(), "Wide search…"));
}

// A document cut into the Clips of a grid whose true steps and drifts differ from the ones the
// grid starts with by 5 to 300 pixels. With Auto and the wide search on, every Clip lands where
// it was cut without a question, the Picture is the document again, and the grid learns the
// true layout from the second Clip of each direction.
TEST(WideSearchGrid, ReassemblesDocumentsAndLearnsTheTrueSteps)
{
    constexpr int W = 480, H = 360;
    struct Case {
        const char* what;
        int columns, rows;
        GridLayout start, truth;
    };
    const Case cases[] = {
        {"one row, 5 left", 4, 1, {400, 300, 0, 0}, {395, 300, 0, 0}},
        {"one row, 300 left, drifting down", 3, 1, {400, 300, 0, 0}, {100, 300, 0, 7}},
        {"one row, 40 right", 3, 1, {400, 300, 0, 0}, {440, 300, 0, 0}},
        {"one column, 5 up", 1, 4, {400, 300, 0, 0}, {400, 295, 0, 0}},
        {"one column, 240 up, drifting right", 1, 3, {400, 300, 0, 0}, {400, 60, 11, 0}},
        {"3x3, 150 left and 110 up", 3, 3, {400, 300, 0, 0}, {250, 190, 0, 0}},
        {"3x3 with drifts", 3, 3, {300, 200, 0, 0}, {410, 320, 6, 9}},
    };
    for (PixelFormat format : {PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit8}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", format " + std::to_string(int(format));
            const Point far = c.truth.cellPosition(c.columns - 1, c.rows - 1);
            const Point farColumn = c.truth.cellPosition(c.columns - 1, 0), farRow = c.truth.cellPosition(0, c.rows - 1);
            const int docW = std::max({far.x, farColumn.x, farRow.x}) + W;
            const int docH = std::max({far.y, farColumn.y, farRow.y}) + H;
            const Bitmap doc = documentBitmap(docW, docH, 7, format);

            test::StitchFixture f;
            f.picture = Bitmap(0, 0, format);
            f.settings.autoC = true;
            f.settings.aErrors = 20;
            f.settings.wideSearch = true;
            f.counters.setHrzP(c.columns);
            f.counters.setVertP(c.rows);
            f.layout = c.start;
            // What a perfect stitch gives: every Clip drawn where it was cut, white elsewhere.
            Bitmap expected(docW, docH, format, doc.palette());
            expected.fill(White);
            for (int r = 0; r < c.rows; ++r)
                for (int col = 0; col < c.columns; ++col) {
                    const Point at = c.truth.cellPosition(col, r);
                    f.present(cut(doc, at.x, at.y, W, H));
                    f.stitch();
                    ASSERT_EQ(f.host.clip, at) << what << " cell " << col << "," << r;
                    ASSERT_TRUE(f.prompter.questions.empty()) << what << " cell " << col << "," << r;
                    expected.draw(f.clip, at.x, at.y);
                }
            EXPECT_TRUE(test::sameColors(f.picture, expected)) << what;
            GridLayout learned = c.start;
            if (c.columns > 1) learned.horzStep = c.truth.horzStep, learned.vertErr = c.truth.vertErr;
            if (c.rows > 1) learned.vertStep = c.truth.vertStep, learned.horzErr = c.truth.horzErr;
            EXPECT_EQ(f.layout, learned) << what;
            EXPECT_GE(wideSearches(f.host), 1) << what;
        }
    }
}

// Every scroll of the row goes its own way; past the second Clip the grid's step is wrong
// again each time, and each Clip is still found.
TEST(WideSearchGrid, FindsEveryClipOfAnUnevenRow)
{
    constexpr int W = 480, H = 300;
    const int xs[] = {0, 310, 520, 850, 1000};
    const Bitmap doc = documentBitmap(xs[4] + W, H + 40, 3);
    test::StitchFixture f;
    f.settings = {true, 5, false, nullptr, true};
    f.counters.setHrzP(0);
    for (int i = 0; i < 5; ++i) {
        const int y = i % 2 ? 17 : 3;
        f.present(cut(doc, xs[i], y, W, H));
        f.stitch();
        ASSERT_EQ(f.host.clip, (Point{xs[i], y - 3})) << "clip " << i;
    }
    EXPECT_TRUE(f.prompter.questions.empty());
    EXPECT_EQ(f.layout.horzStep, 310);
}

// Clips of one colour give the wide search nothing to go by; once the grid has learned its step
// from the second Clip, they land at their grid cells through the best-fit search.
TEST(WideSearchGrid, ClipsOfOneColourStayAtTheLearnedGridCells)
{
    constexpr int W = 480, H = 300;
    Bitmap doc = documentBitmap(1470, H, 12);
    for (int y = 0; y < H; ++y)
        for (int x = 640; x < doc.width(); ++x) doc.setPixel(x, y, rgb(170, 200, 240));
    test::StitchFixture f;
    f.settings = {true, 5, false, nullptr, true};
    f.counters.setHrzP(0);
    for (int x : {0, 330, 660, 990}) {
        f.present(cut(doc, x, 0, W, H));
        f.stitch();
        ASSERT_EQ(f.host.clip, (Point{x, 0}));
    }
    EXPECT_TRUE(f.prompter.questions.empty());
    EXPECT_EQ(wideSearches(f.host), 1);
    EXPECT_TRUE(f.picture.samePixels(doc));
}

// Nearest to where the Clip stood wins; of two equally near places the one further left.
TEST(WideSearch, PrefersTheNearestFitThenTheLeftOne)
{
    Bitmap picture(600, 200, PixelFormat::Bit32);
    picture.fill(White);
    const Bitmap patch = noiseBitmap(60, 40, 11);
    picture.draw(patch, 100, 50);
    picture.draw(patch, 200, 50);
    picture.draw(patch, 300, 90);
    PictureCoverage whole;
    struct Case {
        Point start, expected;
    };
    for (const Case c : {Case{{150, 50}, {100, 50}}, Case{{151, 50}, {200, 50}}, Case{{290, 80}, {300, 90}},
                         Case{{250, 70}, {200, 50}}, Case{{0, 0}, {100, 50}}}) {
        const auto fit = WideSearch(picture, patch, whole, c.start, 0, NoEvents);
        ASSERT_TRUE(fit) << c.start.x << "," << c.start.y;
        EXPECT_EQ(fit->at, c.expected) << c.start.x << "," << c.start.y;
        EXPECT_EQ(fit->count, 0);
    }
}

// A place fits with up to aErrors unequal pixels, and the count is what the question would show.
TEST(WideSearch, AcceptsUpToTheLimitOfUnequalPixels)
{
    const Bitmap doc = documentBitmap(700, 300, 5);
    Bitmap picture = cut(doc, 0, 0, 400, 300);
    Bitmap clip = cut(doc, 260, 0, 400, 300);
    for (int i = 0; i < 7; ++i) clip.setPixel(10 + i, 100, rgb(1, 2, 3));  // a cursor, say
    PictureCoverage whole;
    EXPECT_EQ(WideSearch(picture, clip, whole, {400, 0}, 7, NoEvents), (WideFit{{260, 0}, 7}));
    EXPECT_FALSE(WideSearch(picture, clip, whole, {400, 0}, 6, NoEvents));
}

// White room the Picture has where no Clip was joined is not compared: here the first Clip of the
// second row lies partly over room made for all rows and partly below a drifted first row.
TEST(WideSearch, ComparesOnlyWhereClipsWereJoined)
{
    const Bitmap doc = documentBitmap(900, 700, 9);
    Bitmap picture(900, 700, PixelFormat::Bit32);
    picture.fill(White);
    PictureCoverage coverage;
    coverage.clear();
    for (Point at : {Point{0, 0}, Point{450, 40}}) {
        picture.copyRect(doc, {at.x, at.y, at.x + 450, at.y + 300}, at.x, at.y);
        coverage.add({at.x, at.y, at.x + 450, at.y + 300});
    }
    const Bitmap clip = cut(doc, 5, 220, 450, 300);
    EXPECT_EQ(WideSearch(picture, clip, coverage, {0, 300}, 3, NoEvents), (WideFit{{5, 220}, 0}));
    PictureCoverage whole;
    EXPECT_FALSE(WideSearch(picture, clip, whole, {0, 300}, 3, NoEvents));
}

// The least overlap at each corner of the Picture: the Clip's runs are taken densely along all
// its edges, so sixteen columns and rows are enough wherever they lie, and fifteen are too few.
TEST(WideSearch, NeedsSixteenColumnsAndRowsOfOverlapAtEveryCorner)
{
    constexpr int W = 410, H = 310;
    const Bitmap doc = noiseBitmap(3 * W, 3 * H, 2);
    const Bitmap picture = cut(doc, W, H, W, H);
    PictureCoverage whole;
    for (const auto& [columns, rows] : {std::pair{16, 16}, std::pair{15, 16}, std::pair{16, 15}}) {
        for (const Point at : {Point{W - columns, H - rows}, Point{columns - W, H - rows}, Point{W - columns, rows - H},
                               Point{columns - W, rows - H}}) {
            const Bitmap clip = cut(doc, W + at.x, H + at.y, W, H);
            const auto fit = WideSearch(picture, clip, whole, {0, 0}, 0, NoEvents);
            ASSERT_EQ(fit.has_value(), columns == 16 && rows == 16) << columns << "x" << rows << " at " << at.x << "," << at.y;
            if (fit) {
                EXPECT_EQ(fit->at, at);
            }
        }
    }
}

// A Picture cropped smaller than the Clip both ways may lie anywhere inside it, far from the
// Clip's edges.
TEST(WideSearch, FindsAPictureSmallerThanTheClipInsideIt)
{
    const Bitmap clip = noiseBitmap(400, 300, 6);
    for (const Point inside : {Point{200, 150}, Point{37, 241}}) {
        const Bitmap picture = cut(clip, inside.x, inside.y, 40, 40);
        PictureCoverage whole;
        const auto fit = WideSearch(picture, clip, whole, {0, 0}, 0, NoEvents);
        ASSERT_TRUE(fit) << inside.x << "," << inside.y;
        EXPECT_EQ(fit->at, (Point{-inside.x, -inside.y}));
    }
}

// The Picture never grows left or up, so a place hanging off its top or left loses the Clip's
// pixels there. A document whose lower part repeats its top fits both below the first Clip and
// hanging above it; the nearer place above must not win. It does win where the grid cell itself
// hangs off as far, and when nothing else fits (the document scrolled back).
TEST(WideSearch, PrefersPlacesThatDoNotHangOffThePicture)
{
    constexpr int W = 400, H = 300;
    Bitmap doc = noiseBitmap(W, 500, 21);
    doc.copyRect(doc, {0, 0, W, 150}, 0, 350);  // rows 350 to 499 repeat rows 0 to 149
    const Bitmap picture = cut(doc, 0, 0, W, H);
    const Bitmap below = cut(doc, 0, 200, W, H);  // fits at (0, 200) and at (0, -150)
    const Bitmap wide = noiseBitmap(W + 30, H, 22);
    const Bitmap right = cut(wide, 30, 0, W, H), left = cut(wide, 0, 0, W, H);  // left fits at (-30, 0) only
    PictureCoverage whole;
    struct Case {
        const char* what;
        const Bitmap &picture, &clip;
        Point start, expected;
    };
    const Case cases[] = {
        {"repeated content, grid cell near the top", picture, below, {0, 25}, {0, 200}},
        {"repeated content, grid cell hanging off as far", picture, below, {0, -160}, {0, -150}},
        {"scrolled back", right, left, {0, 0}, {-30, 0}},
    };
    for (const Case& c : cases) {
        const auto fit = WideSearch(c.picture, c.clip, whole, c.start, 0, NoEvents);
        ASSERT_TRUE(fit) << c.what;
        EXPECT_EQ(fit->at, c.expected) << c.what;
    }
}

// Reporting progress changes nothing the search finds: each case gives the same answer with a
// watched Progress as without, and the events see the Picture's rows counted, then the places.
TEST(WideSearch, ReportsProgressWithoutChangingTheResult)
{
    const Bitmap doc = documentBitmap(1400, 900, 12);
    const Bitmap picture = cut(doc, 0, 0, 800, 600);
    const Bitmap small = cut(doc, 300, 200, 40, 40);
    const Bitmap clip = cut(doc, 250, 190, 800, 600);
    const Bitmap elsewhere = noiseBitmap(800, 600, 13);
    PictureCoverage whole;
    const struct {
        const char* what;
        const Bitmap &picture, &clip;
        bool fits;
    } cases[] = {{"fits", picture, clip, true},
                 {"fits nowhere", picture, elsewhere, false},
                 {"Picture inside the Clip", small, doc, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Progress progress;
        std::set<std::string> stagesAtEvents;
        const auto watched = WideSearch(c.picture, c.clip, whole, {400, 0}, 4,
                                        [&] { stagesAtEvents.insert(progress.stage()); }, progress);
        EXPECT_EQ(watched.has_value(), c.fits);
        EXPECT_EQ(watched, WideSearch(c.picture, c.clip, whole, {400, 0}, 4, NoEvents));
        if (c.picture.height() > 64) {
            EXPECT_TRUE(stagesAtEvents.count("Searching the Picture"));
        }
        EXPECT_EQ(progress.stage(), "Trying places");
    }
}

// A Clip of one colour could lie anywhere over the white of the page: it names no place.
TEST(WideSearch, AClipOfOneColourNamesNoPlace)
{
    const Bitmap picture = documentBitmap(500, 400, 4);
    Bitmap plain(200, 150, PixelFormat::Bit32);
    plain.fill(White);
    PictureCoverage whole;
    EXPECT_FALSE(WideSearch(picture, plain, whole, {300, 0}, 10, NoEvents));
}

// In the window: a Clip of one colour, and a Clip from elsewhere, stay at their grid cell and
// bring the "Stitch Error" question after both searches; with the wide search off the stitch
// does exactly what it did before.
TEST(WideSearchStitch, AClipThatFitsNowhereStillAsks)
{
    const Bitmap doc = documentBitmap(900, 300, 8);
    Bitmap plain(480, 300, PixelFormat::Bit32);
    plain.fill(rgb(170, 200, 240));
    for (bool wide : {true, false}) {
        for (const Bitmap& second : {noiseBitmap(480, 300, 99), plain}) {
            test::StitchFixture f;
            f.settings = {true, 10, false, nullptr, wide};
            f.prompter.answer = false;
            f.counters.setHrzP(0);
            f.present(cut(doc, 0, 0, 480, 300));
            f.stitch();
            f.present(second);
            f.stitch();
            ASSERT_EQ(f.prompter.questions.size(), 1u);
            EXPECT_EQ(f.prompter.questions[0].caption, "Stitch Error");
            EXPECT_EQ(f.prompter.questions[0].text, "Not good match: 11 Errors. Stitch?");
            EXPECT_EQ(f.host.clip, (Point{400, 0}));
            EXPECT_EQ(f.joinCount, 1);
            EXPECT_EQ(wideSearches(f.host), wide ? 1 : 0);
            EXPECT_EQ(f.host.lastStatus(), "Testing 4:4") << "the best-fit search's last status, after any stage";
        }
    }
}

// When the best-fit search succeeds the wide search never runs: same place, same statuses.
TEST(WideSearchStitch, AGoodBestFitIsLeftAlone)
{
    const Bitmap doc = documentBitmap(900, 300, 8);
    std::vector<std::string> statuses[2];
    for (bool wide : {false, true}) {
        test::StitchFixture f;
        f.settings = {true, 10, false, nullptr, wide};
        f.counters.setHrzP(0);
        f.present(cut(doc, 0, 0, 480, 300));
        f.stitch();
        f.present(cut(doc, 398, 2, 480, 300));
        f.stitch();
        EXPECT_EQ(f.host.clip, (Point{398, 2}));
        statuses[wide] = f.host.statuses;
    }
    EXPECT_EQ(statuses[0], statuses[1]);
}

TEST(PictureCoverage, BandsOfCoveredSpans)
{
    PictureCoverage c;
    EXPECT_FALSE(c.known());
    using Spans = std::vector<std::pair<int, int>>;
    auto bands = c.bandsWithin({10, 20, 50, 60});
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].spans, (Spans{{10, 50}}));

    c.clear();
    EXPECT_TRUE(c.bandsWithin({0, 0, 100, 100}).empty());
    c.add({-5, -5, 40, 30});    // cut at 0
    c.add({30, 10, 70, 30});    // touches the first: one span
    c.add({80, 20, 120, 50});
    bands = c.bandsWithin({0, 0, 100, 100});
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(std::make_pair(bands[0].top, bands[0].bottom), std::make_pair(0, 10));
    EXPECT_EQ(bands[0].spans, (Spans{{0, 40}}));
    EXPECT_EQ(std::make_pair(bands[1].top, bands[1].bottom), std::make_pair(10, 20));
    EXPECT_EQ(bands[1].spans, (Spans{{0, 70}}));
    EXPECT_EQ(std::make_pair(bands[2].top, bands[2].bottom), std::make_pair(20, 30));
    EXPECT_EQ(bands[2].spans, (Spans{{0, 70}, {80, 100}}));
    // Rows 30 to 50 hold only the third rectangle, and nothing is below.
    EXPECT_EQ(std::make_pair(bands[3].top, bands[3].bottom), std::make_pair(30, 50));
    EXPECT_EQ(bands[3].spans, (Spans{{80, 100}}));
    c.forget();
    EXPECT_EQ(c.bandsWithin({0, 30, 100, 100})[0].spans, (Spans{{0, 100}}));
}


// The nearest place, among those with x offsets in [-3, 3], where the Clip (32-bit, as the
// Picture) fits by counting every pixel, as the wide search's rule asks: at least 16 x 16 overlap with the Picture, at
// most aErrors and at most a tenth of the compared pixels unequal.
std::optional<Point> nearestFitByBruteForce(const Bitmap& picture, const Bitmap& clip, Point start,
                                            std::int64_t aErrors)
{
    std::optional<Point> best;
    std::int64_t bestDistance = 0;
    for (int x = -3; x <= 3; ++x) {
        for (int y = WideSearchMinOverlap - clip.height(); y <= picture.height() - WideSearchMinOverlap; ++y) {
            const std::int64_t dx = x - start.x, dy = y - start.y, distance = dx * dx + dy * dy;
            if (best && distance >= bestDistance) continue;
            const int top = std::max(y, 0), bottom = std::min(y + clip.height(), picture.height());
            const int left = std::max(x, 0), right = std::min(x + clip.width(), picture.width());
            const std::int64_t area = std::int64_t(bottom - top) * (right - left);
            const std::int64_t budget = std::min(aErrors, area / 10);
            std::int64_t n = 0;
            for (int py = top; py < bottom && n <= budget; ++py) {
                const auto* p = reinterpret_cast<const std::uint32_t*>(picture.row(py));
                const auto* c = reinterpret_cast<const std::uint32_t*>(clip.row(py - y));
                for (int px = left; px < right; ++px) n += ((p[px] ^ c[px - x]) & 0xFFFFFFu) != 0;
            }
            if (n <= budget) {
                best = Point{x, y};
                bestDistance = distance;
            }
        }
    }
    return best;
}

// Long documents that repeat themselves, 20 to 100 screens of them: wherever the Clip's true
// place is and however far the grid cell lies from it, the wide search finds a place that fits
// at least as near as the nearest that counting every pixel finds.
TEST(WideSearchLongDocuments, FindsAFitWhereverCountingEveryPixelFindsOne)
{
    constexpr int W = 604, ClipH = 639, Step = 598;
    struct Case {
        const char* what;
        test::LongKind kind;
        int screens;
        int lastScroll;  // how far the last Clip scrolled on from the one before
        int stale;       // how far below its true place the grid cell lies
    };
    const Case cases[] = {
        {"terminal, 62 screens, short last scroll", test::LongKind::Terminal, 62, 195, 403},
        {"terminal, 100 screens, stale step", test::LongKind::Terminal, 100, 598, 98},
        {"terminal, 20 screens", test::LongKind::Terminal, 20, 300, 298},
        {"spreadsheet, 40 screens", test::LongKind::Spreadsheet, 40, 250, 348},
        {"listing, 60 screens", test::LongKind::Listing, 60, 420, 178},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int pictureH = (c.screens - 2) * Step + ClipH;
        const int clipY = pictureH - ClipH + c.lastScroll;
        const Bitmap doc = test::longDocument(c.kind, W, clipY + ClipH, 17);
        const Bitmap picture = cut(doc, 0, 0, W, pictureH);
        const Bitmap clip = cut(doc, 0, clipY, W, ClipH);
        PictureCoverage coverage;
        coverage.clear();
        coverage.add({0, 0, W, pictureH});
        const Point start{0, clipY + c.stale};
        const std::int64_t aErrors = 100;

        const std::optional<WideFit> fit = WideSearch(picture, clip, coverage, start, aErrors, NoEvents);
        const std::optional<Point> truth = nearestFitByBruteForce(picture, clip, start, aErrors);
        ASSERT_TRUE(truth.has_value());
        ASSERT_TRUE(fit.has_value()) << "brute force fits at " << truth->x << "," << truth->y;
        const auto distance = [&](Point p) {
            const std::int64_t dx = p.x - start.x, dy = p.y - start.y;
            return dx * dx + dy * dy;
        };
        EXPECT_LE(distance(fit->at), distance(*truth)) << fit->at.x << "," << fit->at.y;
        EXPECT_EQ(fit->at, (Point{0, clipY})) << "the true place";
    }
}

}  // namespace
}  // namespace qm
