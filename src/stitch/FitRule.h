#pragma once

#include "image/Bitmap.h"
#include "stitch/PictureCoverage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm {

// What every search stage asks of a place before it counts as a fit: the Clip overlaps the
// Picture's covered pixels by at least FitMinOverlap columns' and rows' worth, and of the
// pixels compared at most one in FitMismatchShare differs, besides the user's Auto Errors. A
// place where nothing or next to nothing is compared is no fit, however few pixels differ.
inline constexpr int FitMinOverlap = 16;
inline constexpr std::int64_t FitMismatchShare = 10;

// The most mismatches a place comparing `compared` pixels may have to fit.
inline std::int64_t fitBudget(std::int64_t aErrors, std::int64_t compared)
{
    return std::min(aErrors, compared / FitMismatchShare);
}

// The covered pixels of the Picture inside the area (Picture coordinates), or in these bands.
std::int64_t coveredPixels(const PictureCoverage& coverage, Rect area);
std::int64_t coveredPixels(const std::vector<PictureCoverage::Band>& bands);

inline bool enoughOverlap(std::int64_t covered)
{
    return covered >= std::int64_t(FitMinOverlap) * FitMinOverlap;
}

}  // namespace qm
