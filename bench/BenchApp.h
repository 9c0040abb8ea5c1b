#pragma once

namespace qm::bench {

// The one Qt application of the benchmark process: on the X display when there is one,
// otherwise on the offscreen platform. Every case that needs Qt calls this first.
void ensureQtApp();

// Whether an X display is there (cases that grab the screen skip themselves without one).
bool haveDisplay();

}  // namespace qm::bench
