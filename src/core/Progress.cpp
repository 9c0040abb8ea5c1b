/*
 * Keeps the counts in atomics that can be read while work goes on; the mutex guards the stage
 * text. Cancelling works through start and add, which throw before they change anything.
 */
#include "core/Progress.h"

#include <algorithm>

namespace qm {

void Progress::start(const std::string& stage, std::uint64_t total, std::uint64_t done)
{
    if (cancelled_) throw WorkCancelled{};
    {
        const std::lock_guard lock(mutex_);
        stage_ = stage;
    }
    done_ = done;
    total_ = total;
    ++reports_;
}

void Progress::add(std::uint64_t units)
{
    if (cancelled_) throw WorkCancelled{};
    done_ += units;
    ++reports_;
}

std::string Progress::stage() const
{
    const std::lock_guard lock(mutex_);
    return stage_;
}

double Progress::fraction() const
{
    // Read once, so a start() on another thread cannot make it 0 between the test and the
    // division.
    const std::uint64_t total = total_;
    return total ? std::min(1.0, double(done_) / double(total)) : 0.0;
}

Progress& unwatchedProgress()
{
    // Each caller gets its own, so one thread's cancel never reaches another's work.
    thread_local Progress progress;
    return progress;
}

}  // namespace qm
