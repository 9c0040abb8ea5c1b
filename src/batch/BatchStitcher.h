#pragma once

#include "batch/StitchOptions.h"
#include "core/BusyState.h"
#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"
#include "stitch/PictureCoverage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qm {

// Where one Clip went.
struct ClipPlacement {
    int column = 0, row = 0;      // its grid cell
    Point at;                     // its top-left in the Picture
    bool searched = false;        // the best-fit search ran (not for the first Clip, nor with errors 0)
    bool wideSearched = false;    // the wide search ran after it
    std::int64_t mismatches = 0;  // unequal pixels at the place the searches settled on
    bool forced = false;          // it fitted nowhere and was joined at its grid cell all the same
    bool abutted = false;         // nothing to compare: joined where it lies against the Picture
    Point grown;                  // columns and rows the Picture grew by on the left and at the top
};

// How many pixels of a Clip whose top-left lies at `at` fall outside a Picture of this size.
std::int64_t pixelsOutside(Point at, int clipWidth, int clipHeight, int pictureWidth, int pictureHeight);

// Joins Clips one after another into a Picture with the window's own stitch command, as Auto
// mode does: grid cell, best-fit search, wide search, layout learning and growth. There is no
// one to ask: a Clip that fits nowhere raises CommandError, or with force is joined where the
// grid put it. Unlike the window, each search starts from the Clip before it in the row (the
// first Clip of a row from the first of the row above) moved by the learned steps rather than
// from the grid's corner: a scroll that is off by a pixel then shifts the Clips after it along
// and they stay within the best-fit search's reach, where otherwise each would need the wide
// search once the pixels added up. On a regular grid both are the same cell.
class BatchStitcher {
public:
    explicit BatchStitcher(const StitchPlan& plan, int clipCount);
    ~BatchStitcher();

    // The first Clip fixes the size and pixel format (and palette) every later one must have;
    // name is how messages call it. A Clip joined where part of it falls outside the Picture
    // raises CommandError, as its pixels there would be lost.
    ClipPlacement join(Bitmap clip, const std::string& name);

    // Cuts away the white room made for Clips that never reached it: the Picture then ends at
    // the last column and row a Clip covers.
    void trimToClips();

    const Bitmap& picture() const { return picture_; }
    Bitmap& picture() { return picture_; }
    const GridLayout& layout() const { return layout_; }

private:
    class Answers;
    class Host;
    void checkLikeFirst(const Bitmap& clip, const std::string& name) const;
    Point searchStart(int column, int row) const;
    void checkNothingLost(Point at, const std::string& name) const;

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
    // Where the Clip joined last and the first Clip of its row lie, moved along with the Picture.
    std::optional<Point> previous_, rowStart_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<Answers> answers_;
};

}  // namespace qm
