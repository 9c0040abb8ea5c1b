#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"
#include "stitch/FitRule.h"
#include "stitch/PictureCoverage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

// The least overlap, in columns and in rows, between the Clip and the Picture that the wide
// search considers.
inline constexpr int WideSearchMinOverlap = FitMinOverlap;
// Beyond this many namings of places by the Clip's runs, only places that two runs or more
// name are tried.
inline constexpr std::size_t WeakNamingLimit = std::size_t(1) << 16;

struct WideFit {
    Point at;            // the Clip's top-left in Picture coordinates
    std::int64_t count;  // its mismatches, at most the aErrors the search was given
    bool operator==(const WideFit&) const = default;
};

// The second stage after the best-fit search: looks for the Clip's place anywhere it
// overlaps the Picture by at least WideSearchMinOverlap columns and rows. A place fits as
// FitRule says: the Clip overlaps covered parts of the Picture by at least FitMinOverlap
// squared pixels, and of those at most aErrors, and at most one in FitMismatchShare, differ.
// Places come from runs of pixels the Clip and the Picture share (RunHashIndex), so an overlap
// of one colour only, which could lie anywhere, never yields one; runs the Picture repeats
// name places too, so a fitting place on a long document that repeats itself is still found.
// Where the runs name more than WeakNamingLimit places, only places named by two runs or more
// are tried. Of the places that fit, the one nearest to start wins; of equally near ones, the
// one with the smaller x offset, then the smaller y offset. A place further left of or above
// the Picture than start (where only scrolling back puts a Clip) wins only when no other place
// fits. Returns nothing when no place fits. letEventsRun is called now and then while the
// search runs, just after the search has counted on progress the Picture rows it looked
// through ("Searching the Picture") and then the places it tried ("Trying places").
std::optional<WideFit> WideSearch(const Bitmap& picture, const Bitmap& clip, const PictureCoverage& coverage,
                                  Point start, std::int64_t aErrors, const std::function<void()>& letEventsRun,
                                  Progress& progress = unwatchedProgress());

}  // namespace qm
