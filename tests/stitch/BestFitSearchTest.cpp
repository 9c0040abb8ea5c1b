#include "stitch/BestFitSearch.h"

#include "FakeStitchHost.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace qm {
namespace {

using test::FakeStitchHost;

constexpr Point Start{400, 10};

// Counts given per offset from the start; every other placement counts `otherwise`.
struct ScriptedCounts {
    std::map<std::pair<int, int>, std::int64_t> at;
    std::int64_t otherwise = 9;
    std::int64_t startCount = 9;
    std::vector<StripSize> strips;

    PlacementCount counter()
    {
        return [this](StripSize strip, Point p) {
            strips.push_back(strip);
            if (strips.size() == 1) return startCount;
            const auto it = at.find({p.x - Start.x, p.y - Start.y});
            return it == at.end() ? otherwise : it->second;
        };
    }
};

struct Search {
    FakeStitchHost host;
    ScriptedCounts counts;
    Progress progress;
    std::vector<Point> seenAtEvents;  // where the Clip stood each time events ran
    std::vector<double> doneAtEvents;  // and how far the search had come by then

    Search()
    {
        host.clip = Start;
        host.duringEvents = [this] {
            seenAtEvents.push_back(host.clip);
            doneAtEvents.push_back(progress.fraction());
        };
    }
    std::int64_t run(std::int64_t aErrors, int radius = SearchRadius)
    {
        GridLayout layout;  // HorzStep 400
        return BestFitSearch(radius, 1, 640, 480, layout, aErrors, host, counts.counter(), progress);
    }
};

TEST(BestFitSearch, RadiusZeroOrLessDoesNothing)
{
    for (int radius : {0, -1}) {
        Search s;
        EXPECT_EQ(s.run(50, radius), 0);
        EXPECT_TRUE(s.host.moves.empty());
        EXPECT_TRUE(s.counts.strips.empty());
    }
}

TEST(BestFitSearch, MatchingStartReturnsAtOnce)
{
    Search s;
    s.counts.startCount = 0;
    EXPECT_EQ(s.run(50), 0);
    EXPECT_EQ(s.host.testingStatuses(), 0);
    EXPECT_TRUE(s.host.moves.empty());
    EXPECT_EQ(s.host.eventRuns, 0);
    EXPECT_EQ(s.counts.strips, (std::vector<StripSize>{{240, 480}}));
}

// 81 candidates column by column from (-4, -4), each shown with its status and seen by the
// events, which also see it counted on the progress; the first of equal counts is kept and the
// Clip goes there.
TEST(BestFitSearch, TriesEveryOffsetInOrder)
{
    Search s;
    EXPECT_EQ(s.run(50), 9);
    ASSERT_EQ(s.host.testingStatuses(), 81);
    ASSERT_EQ(s.seenAtEvents.size(), 81u);
    int i = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy, ++i) {
            EXPECT_EQ(s.host.statuses[std::size_t(i)], "Testing " + std::to_string(dx) + ":" + std::to_string(dy));
            EXPECT_EQ(s.seenAtEvents[std::size_t(i)], (Point{Start.x + dx, Start.y + dy}));
            EXPECT_DOUBLE_EQ(s.doneAtEvents[std::size_t(i)], (i + 1) / 81.0);
            // The strip follows dx only: narrower for negative dx, shorter for positive.
            EXPECT_EQ(s.counts.strips[std::size_t(i) + 1], (StripSize{240 + std::min(0, dx), 480 - std::max(0, dx)}));
        }
    EXPECT_EQ(s.host.statuses[1], "Testing -4:-3");
    EXPECT_EQ(s.host.clip, (Point{Start.x - 4, Start.y - 4}));
    EXPECT_EQ(s.progress.stage(), "Searching");
}

TEST(BestFitSearch, EarlierCandidateWinsATie)
{
    Search s;
    s.counts.at = {{{1, -3}, 3}, {{-4, 2}, 3}, {{2, 2}, 4}};
    EXPECT_EQ(s.run(50), 3);
    EXPECT_EQ(s.host.clip, (Point{Start.x - 4, Start.y + 2}));
}

TEST(BestFitSearch, PerfectCandidateEndsTheSearch)
{
    Search s;
    s.counts.at = {{{-1, 2}, 0}, {{-1, 3}, 0}, {{3, 3}, 0}};
    EXPECT_EQ(s.run(50), 0);
    EXPECT_EQ(s.host.testingStatuses(), 3 * 9 + 7);
    EXPECT_EQ(s.host.lastStatus(), "Testing -1:2");
    EXPECT_EQ(s.host.clip, (Point{Start.x - 1, Start.y + 2}));
}

TEST(BestFitSearch, BestAboveTheLimitReturnsTheClipToItsStart)
{
    Search s;
    s.counts.otherwise = 51;
    s.counts.at = {{{2, -1}, 60}};
    EXPECT_EQ(s.run(50), 51);
    EXPECT_EQ(s.host.clip, Start);
    EXPECT_EQ(s.host.lastStatus(), "Testing 4:4");
}

// The limit itself is a good fit; one above it is not.
TEST(BestFitSearch, ABestAtTheLimitMovesTheClipAndOneAboveDoesNot)
{
    for (const std::int64_t aErrors : {49, 50}) {
        Search s;
        s.counts.otherwise = 51;
        s.counts.at = {{{2, -1}, 50}};
        EXPECT_EQ(s.run(aErrors), 50);
        EXPECT_EQ(s.host.clip, aErrors == 50 ? (Point{Start.x + 2, Start.y - 1}) : Start) << aErrors;
    }
}

}  // namespace
}  // namespace qm
