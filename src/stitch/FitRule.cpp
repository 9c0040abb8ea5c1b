#include "stitch/FitRule.h"

namespace qm {

std::int64_t coveredPixels(const PictureCoverage& coverage, Rect area)
{
    std::int64_t covered = 0;
    for (const auto& band : coverage.bandsWithin(area))
        for (const auto& [left, right] : band.spans) covered += std::int64_t(band.bottom - band.top) * (right - left);
    return covered;
}

}  // namespace qm
