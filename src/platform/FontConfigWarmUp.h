#pragma once

#include <thread>

namespace qm {

// Loads the desktop's font configuration on a thread of its own. Reading fontconfig's
// configuration files and font caches takes several milliseconds, needs nothing of the toolkit,
// and the window cannot lay out a line of text before it is done: begun early, it runs on a
// second core while the toolkit connects to the display. wait() returns once the configuration
// is loaded; the toolkit's own font look-ups then find it ready.
class FontConfigWarmUp {
public:
    FontConfigWarmUp() = default;
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    void start();
    void wait();

private:
    std::thread thread_;
};

}  // namespace qm
