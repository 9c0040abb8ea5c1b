#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qm {

// `quiltmark stitch ARGS...`: joins the clip files into one Picture file. Reports each Clip
// on out, errors as one line on err, and the progress bar on err when progressBar is set (a
// terminal). Returns the exit status: 0 when the Picture was written, 1 otherwise.
int RunStitchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressBar);

}  // namespace qm
