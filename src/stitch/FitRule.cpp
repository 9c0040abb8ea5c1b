/*
 * Sums the area of covered bands; bandsWithin merges overlapping spans, so a pixel under several
 * joined Clips is counted once.
 */
#include "stitch/FitRule.h"

namespace qm {

std::int64_t coveredPixels(const std::vector<PictureCoverage::Band>& bands)
{
    std::int64_t covered = 0;
    for (const auto& band : bands)
        for (const auto& [left, right] : band.spans) covered += std::int64_t(band.bottom - band.top) * (right - left);
    return covered;
}

std::int64_t coveredPixels(const PictureCoverage& coverage, Rect area) { return coveredPixels(coverage.bandsWithin(area)); }

}  // namespace qm
