/*
 * Shares bands of rows among threads that draw band numbers from one atomic counter until the
 * bands run out or one fails.
 */
#include "core/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

int workerThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

int bandStart(int rows, int bands, int band)
{
    const int base = rows / bands, extra = rows % bands;
    // With 10 rows in 4 bands, base and extra are both 2: the bands start at 0, 3, 6 and 8, and
    // band 4 gives the end, 10.
    return band * base + std::min(band, extra);
}

void forEachBand(int rows, int bands, const std::function<void(int, int, int)>& work)
{
    // With 0 rows one band still runs, over the empty range 0 to 0.
    bands = std::max(1, std::min(bands, std::max(rows, 1)));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto takeBands = [&] {
        for (int b = next++; b < bands && !failed; b = next++) {
            try {
                work(b, bandStart(rows, bands, b), bandStart(rows, bands, b + 1));
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < std::min(workerThreads(), bands); ++t) helpers.emplace_back(takeBands);
    takeBands();
    // The helpers must have ended before failure is read, since they may still write it.
    helpers.clear();  // joins
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qm
