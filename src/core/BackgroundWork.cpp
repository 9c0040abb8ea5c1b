/*
 * Runs work on a second thread while the caller alternates between a timed wait and pump; an
 * exception crosses over as an exception_ptr.
 */
#include "core/BackgroundWork.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace qm {

void runInBackground(const std::function<void()>& work, const std::function<void()>& pump,
                     std::chrono::milliseconds pumpInterval)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    // Declared after the locals it captures, so if pump() throws, the jthread joins before they
    // are destroyed.
    std::jthread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        ended.notify_one();
    });
    for (;;) {
        {
            // The inner block releases the lock before pump() runs, so the worker can set done
            // meanwhile.
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, pumpInterval, [&] { return done; })) break;
        }
        pump();
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qm
