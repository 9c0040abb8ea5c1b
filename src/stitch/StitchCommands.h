#pragma once

#include "core/BusyState.h"
#include "image/Bitmap.h"
#include "platform/Prompter.h"
#include "stitch/ClipGrid.h"
#include "stitch/PictureCoverage.h"
#include "stitch/StitchHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// The window state the stitch commands read and change; the window owns all of it.
struct StitchData {
    Bitmap& picture;
    Bitmap& clip;
    GridCounters& counters;
    GridLayout& layout;
    std::int32_t& joinCount;     // clips joined into the current Picture; 0: empty
    bool& pictureUnsaved;
    bool& clipAvailable;
    // Busy while a stitch searches or asks about a poor fit. Events run meanwhile; the window
    // refuses every command that would change the Clip, the Picture or the counters.
    BusyState& busy;
    // Where joined Clips lie in the Picture; without it all of the Picture counts as covered.
    PictureCoverage* coverage = nullptr;
    // Receives a copy of every Clip joined, so that a capture of an unchanged screen can be told.
    Bitmap* lastJoined = nullptr;
};

// Settings read once when a stitch starts.
struct StitchSettings {
    bool autoC = false;            // Auto: search for the best fit
    std::int32_t aErrors = 0;      // Max Auto Error; 0 or less: no search
    bool paletteDevice = false;
    const std::vector<Color>* paletteBuffer = nullptr;  // the display's logical palette
    // When the best fit is still poor, look for the Clip's place over the whole Picture.
    bool wideSearch = false;
};

// Joins the Clip into the Picture at the Clip's position, growing the Picture to cover it.
void JoinClip(StitchData& data, const StitchSettings& settings, StitchHost& host);

// What one stitch did.
struct StitchOutcome {
    bool joined = false;
    bool searched = false;         // the best-fit search ran
    bool wideSearched = false;     // and the wide search after it
    std::int64_t mismatches = 0;   // the count the searches settled on (capped as they count)
    bool nothingCompared = false;  // no place near the grid cell overlapped the covered Picture
    bool abutted = false;          // and the Clip was joined there as it touches the Picture
};

// What the Status box says when no place fits: what the searches found and where OK joins.
std::string noFitNotice(const StitchOutcome& outcome, std::int64_t bestCount, Point bestAt, Point joinAt);

// The stitch command: best fit (Auto), then the wide search where it is on and the best fit is
// poor, the poor-fit question, layout learning, join, counters.
// Does nothing while another stitch is running.
StitchOutcome StitchBClick(StitchData& data, const StitchSettings& settings, StitchHost& host, Prompter& prompter);

}  // namespace qm
