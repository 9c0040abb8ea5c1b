#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

// A thread that runs tasks one after another and sleeps in between. Work that comes again and
// again, such as page after page from a scanner, keeps one warm thread instead of starting one
// each time. The thread starts with the first task and ends when this is destroyed.
class TaskThread {
public:
    TaskThread() = default;
    // Waits for the task under way, if any, then ends the thread.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Hands the task to the thread. One task at a time: the one before must have been waited for.
    void start(std::function<void()> task);
    // Waits until the task has returned; gives what it threw, or null.
    std::exception_ptr wait();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;  // handed over, not yet taken by the thread
    bool busy_ = false;           // from start() until the task has returned
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace qm
