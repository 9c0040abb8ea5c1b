/*
 * Tests the helpers for long work: splitting rows into parallel bands, counting and cancelling
 * progress, and running work on another thread while the caller keeps pumping. Failures travel as
 * exceptions, and the tests require them to reach the calling thread with their type intact.
 */
#include "core/BackgroundWork.h"
#include "core/CommandError.h"
#include "core/ParallelBands.h"
#include "core/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace qm;

TEST(ForEachBand, EveryRowFallsInExactlyOneBandAndBandsAreAsEvenAsCanBe)
{
    // With more bands than rows, only as many bands run as there are rows: 5 rows in 64 bands make
    // 5 bands of one row.
    const struct { int rows, bands; } cases[] = {{1, 1}, {1, 8}, {7, 3}, {10, 10}, {1000, 7}, {5, 64}};
    for (const auto c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows in " + std::to_string(c.bands));
        std::vector<std::atomic<int>> seen(std::size_t(c.rows));
        std::mutex mutex;
        std::set<int> sizes, bandsRun;
        forEachBand(c.rows, c.bands, [&](int band, int first, int end) {
            for (int y = first; y < end; ++y) ++seen[std::size_t(y)];
            // Bands may run at the same time, so the sets need the lock; the row counters are
            // atomic and do not.
            const std::lock_guard lock(mutex);
            sizes.insert(end - first);
            EXPECT_TRUE(bandsRun.insert(band).second);
            EXPECT_EQ(first, bandStart(c.rows, std::min(c.bands, c.rows), band));
        });
        for (auto& s : seen) EXPECT_EQ(s.load(), 1);
        EXPECT_EQ(int(bandsRun.size()), std::min(c.rows, c.bands));
        // For 1000 rows in 7 bands, 1000 = 7 * 142 + 6, so the sizes may only be 142 and 143.
        EXPECT_LE(*sizes.rbegin() - *sizes.begin(), 1);
    }
}

TEST(ForEachBand, AFailureInABandIsRaisedOnceNoOtherBandRuns)
{
    std::atomic<int> running{0};
    EXPECT_THROW(forEachBand(1000, 100,
                             [&](int band, int, int) {
                                 ++running;
                                 if (band == 3) {
                                     // The failing band also takes itself off the count before
                                     // throwing, so anything but zero at the end means a band was
                                     // still running.
                                     --running;
                                     throw CommandError("band 3");
                                 }
                                 std::this_thread::yield();
                                 --running;
                             }),
                 CommandError);
    EXPECT_EQ(running.load(), 0);  // no band still runs once the call is back
}

TEST(Progress, CountsTheStageAndACancelStopsTheNextReport)
{
    Progress p;
    p.start("Writing", 200);
    p.add(50);
    EXPECT_EQ(p.stage(), "Writing");
    EXPECT_DOUBLE_EQ(p.fraction(), 0.25);
    // 550 of 200 units is capped at a fraction of 1.
    p.add(500);
    EXPECT_DOUBLE_EQ(p.fraction(), 1.0);
    // A new stage starts its count afresh, and a total of 0 must give 0 rather than a division by
    // zero.
    p.start("Mapping colours", 0);
    EXPECT_DOUBLE_EQ(p.fraction(), 0.0);
    // cancel() itself does not throw; the working code learns of it from its next add() or
    // start().
    p.cancel();
    EXPECT_THROW(p.add(1), WorkCancelled);
    EXPECT_THROW(p.start("Again", 1), WorkCancelled);
}

TEST(RunInBackground, TheCallerKeepsPumpingUntilTheWorkEndsAndGetsItsFailure)
{
    std::atomic<bool> release{false};
    int pumps = 0;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    // The work spins until the third pump releases it, so this call returns only if the caller
    // pumps while the work runs. The work has ended by then, and worker can be read without a
    // lock.
    runInBackground(
        [&] {
            worker = std::this_thread::get_id();
            while (!release) std::this_thread::yield();
        },
        [&] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            if (++pumps == 3) release = true;
        },
        std::chrono::milliseconds(1));
    EXPECT_GE(pumps, 3);
    EXPECT_NE(worker, caller);

    // Exceptions thrown on the worker thread must come out of the call itself, a cancellation as
    // well as an error.
    EXPECT_THROW(runInBackground([] { throw CommandError("failed"); }, [] {}, std::chrono::milliseconds(1)), CommandError);
    EXPECT_THROW(runInBackground([] { throw WorkCancelled{}; }, [] {}, std::chrono::milliseconds(1)), WorkCancelled);
}
