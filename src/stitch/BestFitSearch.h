#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"
#include "stitch/MismatchCounter.h"
#include "stitch/PictureCoverage.h"
#include "stitch/StitchHost.h"

#include <cstdint>
#include <functional>
#include <limits>

namespace qm {

// How far the search moves the Clip each way.
inline constexpr int SearchRadius = 4;
// The best count before any candidate is tried.
inline constexpr std::int64_t NoFitYet = std::numeric_limits<std::int32_t>::max();

// The capped mismatch count of the Clip's overlap strip at a Picture position.
using PlacementCount = std::function<std::int64_t(StripSize strip, Point clipPos)>;

// Moves the presented Clip (clipWidth x clipHeight, grid column hCnt) by up to radius pixels
// each way to the placement with the fewest mismatches, trying offsets column by column from
// (-radius, -radius); the first of equal counts wins and a placement without mismatches ends
// the search. Shows each candidate and lets events run once per candidate. Leaves the Clip
// at the best offset when its count is at most aErrors, else back at its start. Returns the
// best count (0 at once, without moving, when the start already matches). Counts the
// candidates tried on progress, in the stage "Searching", just before events run.
std::int64_t BestFitSearch(int radius, int hCnt, int clipWidth, int clipHeight, const GridLayout& layout,
                           std::int64_t aErrors, StitchHost& host, const PlacementCount& countAt,
                           Progress& progress = unwatchedProgress(), Point* bestAt = nullptr);

// The search over the Picture and the Clip themselves. Only a place whose compared part
// overlaps the covered Picture enough (FitRule) can fit: any other counts NoFitYet, so that
// NoFitYet comes back when nothing at all was there to compare. A place also fits only with
// few mismatches for its overlap; one with more counts aErrors + 1. Without coverage, all of
// the Picture counts as covered. Where bestAt is given, it receives the place with the best count.
std::int64_t BestFitSearch(int radius, const Bitmap& picture, const Bitmap& clip, int hCnt, const GridLayout& layout,
                           std::int64_t aErrors, StitchHost& host, Progress& progress = unwatchedProgress(),
                           const PictureCoverage* coverage = nullptr, Point* bestAt = nullptr);

}  // namespace qm
