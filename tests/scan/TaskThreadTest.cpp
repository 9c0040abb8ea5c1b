/*
 * Checks that TaskThread runs its tasks in turn on one thread of its own, returns a task's
 * exception from wait, and lets a running task finish before it is destroyed.
 */
#include "scan/TaskThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace qm;

namespace {

TEST(TaskThread, RunsTaskAfterTaskOnOneThreadAndGivesBackWhatATaskThrew)
{
    TaskThread thread;
    std::thread::id first, second;
    thread.start([&] { first = std::this_thread::get_id(); });
    EXPECT_EQ(thread.wait(), nullptr);
    thread.start([] { throw std::runtime_error("jammed"); });
    const std::exception_ptr failure = thread.wait();
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
    // The thread serves on after a task that failed.
    thread.start([&] { second = std::this_thread::get_id(); });
    EXPECT_EQ(thread.wait(), nullptr);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second);
}

TEST(TaskThread, EndingWaitsForTheTaskUnderWay)
{
    // Declared outside the inner scope, so it outlives the thread that writes it and can be read
    // after the destructor has returned.
    std::atomic<bool> finished{false};
    {
        TaskThread thread;
        thread.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

}  // namespace
