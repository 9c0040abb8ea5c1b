#pragma once

#include "stitch/ClipGrid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// What `quiltmark stitch` was asked to do. Values the command line leaves out come from the
// settings set named by --set, else from the defaults below.
struct StitchJob {
    std::vector<std::string> clips;
    std::string output;
    bool help = false;

    std::optional<int> columns;           // Hrz Clips: 0 one row; 1 one column
    std::optional<Point> step;            // Horz Step, Vert Step
    std::optional<Point> drift;           // Horz Err (across per row), Vert Err (down per column)
    std::optional<std::int32_t> errors;   // Max Auto Error
    std::optional<int> reduction;         // Reduction24
    std::optional<std::string> settingsSet;
    bool noWide = false;
    bool force = false;
};

// The values the stitch runs with, once the command line, the settings set and the defaults
// are put together.
struct StitchPlan {
    int columns = 1;
    GridLayout layout;
    bool stepsGiven = false;  // by --step or the settings set, not the defaults
    std::int32_t errors = 100;
    bool wideSearch = true;
    bool force = false;
    int reduction = 7;
    bool noBmpConvert = false;
};

// Reads the arguments that follow "stitch". Anything it cannot use raises CommandError with a
// one-line message.
StitchJob parseStitchArguments(const std::vector<std::string>& args);

// Puts the job's values over the settings set's (read from iniPath when the job names one; a
// set the file does not hold raises CommandError) over the defaults.
StitchPlan planStitch(const StitchJob& job, const std::string& iniPath);

// Refuses, with CommandError, what cannot make a Picture before any Clip is read: fewer than two
// Clips, a grid too small or too large for them, an output name without .bmp, .gif or .png, and
// an output folder that cannot be written.
void checkStitchJob(const StitchJob& job, const StitchPlan& plan);

// Fits the starting layout to the Clips' size. Default steps larger than the Clips become half
// their width and height, so that neighbours overlap and the searches have something to
// compare; steps given that leave no overlap (not 1 to the width or height less one) and drifts
// not smaller than the Clip raise CommandError.
void fitLayoutToClips(StitchPlan& plan, int clipWidth, int clipHeight);

// `quiltmark stitch --help`.
const char* stitchHelpText();

}  // namespace qm
