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

    std::optional<int> columns;          // Hrz Clips: 0 one row; 1 one column
    std::optional<Point> step;           // Horz Step, Vert Step
    std::optional<Point> drift;          // Horz Err (across per row), Vert Err (down per column)
    std::optional<std::int32_t> errors;  // Max Auto Error
    std::optional<int> reduction;        // Reduction24, 0 to 10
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
    bool errorsGiven = false;  // by --errors, not the settings set or the default
    bool wideSearch = true;
    bool force = false;
    // Unlike the window, which starts at 256 colours chosen for the Picture, the command line
    // writes every colour unless told otherwise: its Picture is the Clips' own pixels.
    int reduction = 10;
    bool noBmpConvert = false;
};

// Reads the arguments that follow "stitch". Anything it cannot use raises CommandError with a
// one-line message.
StitchJob parseStitchArguments(const std::vector<std::string>& args);

// Puts the job's values over the settings set's (read from iniPath when the job names one; a
// set the file does not hold raises CommandError) over the defaults. The set's Max Auto Error
// keeps the window's meaning: 0 or less searches nothing.
StitchPlan planStitch(const StitchJob& job, const std::string& iniPath);

// Refuses, with CommandError, what cannot make a Picture before any Clip is read: fewer than two
// Clips, a grid too small or too large for them, errors below 0, a reduction outside 0 to 10,
// an output name without .bmp, .gif or .png, and an output folder that cannot be written.
void checkStitchJob(const StitchJob& job, const StitchPlan& plan);

// The most mismatches a place may have and still fit, for Clips of this size: a tenth of a
// Clip's pixels. No place compares more than a whole Clip, and where more than one pixel in
// ten differs the two are not the same picture: the searches accept no such place whatever
// the budget, so a larger one would only pretend to allow more.
std::int64_t mostErrors(int clipWidth, int clipHeight);

// Fits the plan to the Clips' size. Default steps larger than the Clips become half their
// width and height, so that neighbours overlap and the searches have something to compare;
// steps given that leave no overlap (not 1 to the width or height less one), drifts not
// smaller than the Clip and --errors above mostErrors raise CommandError. A settings set's
// Max Auto Error above it searches as mostErrors does and is lowered to it.
void fitPlanToClips(StitchPlan& plan, int clipWidth, int clipHeight);

// `quiltmark stitch --help`.
const char* stitchHelpText();

}  // namespace qm
