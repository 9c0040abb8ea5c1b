#pragma once

#include <string>
#include <vector>

namespace qm {

// Before anything is read or written: every Clip file must open at once (without waiting on a
// FIFO) and be a regular file, and the output must not be one of the Clip files (by name or
// through a link). Raises CommandError naming the file and the reason.
void checkClipFiles(const std::vector<std::string>& clips, const std::string& output);

}  // namespace qm
