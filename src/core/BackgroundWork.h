#pragma once

#include "core/Progress.h"

#include <chrono>
#include <functional>
#include <string>

namespace qm {

// Long work a command hands over, so that whoever runs the command decides where it runs:
// inline for the command line and the tests, on a thread of its own for the window, which
// keeps handling its events meanwhile. The work reports to the Progress it is given.
class LongWorkRunner {
public:
    virtual ~LongWorkRunner() = default;
    // Runs the work to its end; its failure is raised here. activity says what it does
    // ("saving"), for a window to tell why it is busy.
    virtual void runLong(const std::string& activity, const std::function<void(Progress&)>& work) = 0;
};

// Runs the work on a thread of its own and, until it ends, calls pump at least every
// pumpInterval on the calling thread (the window handles its events and shows progress
// there). The work's failure, WorkCancelled included, is raised again on the calling thread.
void runInBackground(const std::function<void()>& work, const std::function<void()>& pump,
                     std::chrono::milliseconds pumpInterval);

}  // namespace qm
