/*
 * Runs tasks one at a time on a single lasting thread. start() stores a task and wakes loop(),
 * which runs it unlocked and keeps what it threw for wait(). Both sides sleep on changed_, and
 * mutex_ guards the state they test.
 */
#include "scan/TaskThread.h"

#include <utility>

namespace qm {

TaskThread::~TaskThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TaskThread::start(std::function<void()> task)
{
    {
        const std::lock_guard lock(mutex_);
        task_ = std::move(task);
        busy_ = true;
        failure_ = nullptr;
    }
    if (thread_.joinable()) {
        changed_.notify_all();
        return;
    }
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (...) {
        // With no thread to clear busy_, a later wait() would block forever.
        const std::lock_guard lock(mutex_);
        task_ = nullptr;
        busy_ = false;
        throw;
    }
}

std::exception_ptr TaskThread::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    // Handing the failure over empties failure_, so it is reported once.
    return std::exchange(failure_, nullptr);
}

void TaskThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return task_ || stopping_; });
        // A task handed over before stopping_ was set still runs first.
        if (!task_) return;
        std::function<void()> task = std::exchange(task_, nullptr);
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the task holds goes before the waiting thread hears that it has returned.
        task = nullptr;
        lock.lock();
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace qm
