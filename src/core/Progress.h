#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qm {

// Raised inside long work when the user asked to stop it (the program ending). It is not a
// failure: nothing catches it as one, and whatever the work was writing is dropped.
struct WorkCancelled {};

// How far long work has come: the stage the user sees ("Reducing colours", "Writing") and
// the share of it done. The work reports from any of its threads; the window reads it
// from its own.
class Progress {
public:
    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Begins a stage of total units of work, done of them already done.
    void start(const std::string& stage, std::uint64_t total, std::uint64_t done = 0);
    // Counts units as done; raises WorkCancelled once cancel() was called.
    void add(std::uint64_t units);
    // Asks the work to stop at its next report.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    std::string stage() const;
    // The share of the current stage done, 0 to 1.
    double fraction() const;
    // Whether the stage counts its work; one that does not can only be shown as going on.
    bool measured() const { return total_ != 0; }
    // Counts every report, so a reader can tell that something moved.
    std::uint64_t reports() const { return reports_; }

private:
    mutable std::mutex mutex_;
    std::string stage_;
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> reports_{0};
    std::atomic<bool> cancelled_{false};
};

// Somewhere to report to when nobody watches.
Progress& unwatchedProgress();

// Shows the progress of work that runs on its own thread and lets events run now and then
// (the searches): a window shows the innermost watched Progress each time events run. By
// default nobody watches.
class ProgressWatcher {
public:
    virtual ~ProgressWatcher() = default;
    virtual void watch(const Progress&) {}
    // The work ended; watches end in the reverse order of their start.
    virtual void unwatch(const Progress&) {}
};

// Has the watcher follow a Progress for as long as it lives, also when an error ends the work.
class [[nodiscard]] WatchedProgress {
public:
    WatchedProgress(ProgressWatcher& watcher, const Progress& progress) : watcher_(watcher), progress_(progress)
    {
        watcher_.watch(progress_);
    }
    ~WatchedProgress() { watcher_.unwatch(progress_); }
    WatchedProgress(const WatchedProgress&) = delete;
    WatchedProgress& operator=(const WatchedProgress&) = delete;

private:
    ProgressWatcher& watcher_;
    const Progress& progress_;
};

}  // namespace qm
