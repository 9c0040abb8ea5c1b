#pragma once

#include <ostream>
#include <string>

namespace qm {

// A one-line bar on a terminal, redrawn in place; lines printed meanwhile go above it.
// Without a terminal it shows nothing.
class ProgressBar {
public:
    ProgressBar(std::ostream& terminal, bool shown, int total) : out_(terminal), shown_(shown), total_(total) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Done so far, and what is being done now.
    void show(int done, const std::string& doing);
    // Removes the bar, for a line to be printed where it was.
    void clear();

private:
    std::ostream& out_;
    bool shown_;
    int total_;
    bool drawn_ = false;
};

}  // namespace qm
