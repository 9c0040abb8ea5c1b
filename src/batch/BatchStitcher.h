#pragma once

#include "batch/StitchOptions.h"
#include "core/BusyState.h"
#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"
#include "stitch/PictureCoverage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

class HeadlessStitchHost;

// Where one Clip went.
struct ClipPlacement {
    int column = 0, row = 0;     // its grid cell
    Point at;                    // its top-left in the Picture
    bool searched = false;       // the best-fit search ran (not for the first Clip, nor with errors 0)
    bool wideSearched = false;   // the wide search ran after it
    std::int64_t mismatches = 0; // unequal pixels at the place the searches settled on
    bool forced = false;         // it fitted nowhere and was joined at its grid cell all the same
};

// Joins Clips one after another into a Picture with the window's own stitch command, as Auto
// mode does: grid cell, best-fit search, wide search, layout learning and growth. There is no
// one to ask: a Clip that fits nowhere raises CommandError, or with force is joined where the
// grid put it.
class BatchStitcher {
public:
    explicit BatchStitcher(const StitchPlan& plan, int clipCount);
    ~BatchStitcher();

    // The first Clip fixes the size and pixel format (and palette) every later one must have;
    // name is how messages call it.
    ClipPlacement join(Bitmap clip, const std::string& name);

    const Bitmap& picture() const { return picture_; }
    Bitmap& picture() { return picture_; }
    const GridLayout& layout() const { return layout_; }

private:
    class Answers;
    void checkLikeFirst(const Bitmap& clip, const std::string& name) const;

    StitchPlan plan_;
    Bitmap picture_;
    Bitmap clip_;
    GridCounters counters_;
    GridLayout layout_;
    PictureCoverage coverage_;
    std::int32_t joinCount_ = 0;
    bool unsaved_ = false, available_ = false;
    BusyState busy_;
    std::string firstName_;
    std::unique_ptr<HeadlessStitchHost> host_;
    std::unique_ptr<Answers> answers_;
};

}  // namespace qm
