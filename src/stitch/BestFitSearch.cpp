/*
 * Looks for the place near the clip's current position where it differs least from the picture.
 * One function walks a square of offsets, moving the clip through the host and asking a callback
 * for the mismatches at each; the other supplies that callback from two bitmaps. The clip ends at
 * the best place if its count is within aErrors, otherwise back at the start.
 */
#include "stitch/BestFitSearch.h"

#include "stitch/FitRule.h"

#include <string>

namespace qm {

namespace {

// Positions wrap as 32-bit values, like every other grid position.
Point offsetBy(Point p, int dx, int dy)
{
    // Added as unsigned, since signed overflow is undefined: 2147483647 plus 1 becomes
    // -2147483648.
    return {std::int32_t(std::uint32_t(p.x) + std::uint32_t(dx)), std::int32_t(std::uint32_t(p.y) + std::uint32_t(dy))};
}

}  // namespace

std::int64_t BestFitSearch(int radius, int hCnt, int clipWidth, int clipHeight, const GridLayout& layout,
                           std::int64_t aErrors, StitchHost& host, const PlacementCount& countAt, Progress& progress,
                           Point* bestAt)
{
    const Point start = host.clipPosition();
    if (bestAt) *bestAt = start;
    if (radius <= 0) return 0;
    // Radius 3 gives 7 offsets per axis and 49 steps.
    const std::uint64_t side = 2 * std::uint64_t(radius) + 1;
    progress.start("Searching", side * side);
    // A start that already fits is kept; the scan begins at -radius and might stop at another
    // perfect place first.
    if (countAt(OverlapStrip(hCnt, clipWidth, clipHeight, layout, 0, 0), start) == 0) return 0;

    std::int64_t best = NoFitYet;
    int bestDx = 0, bestDy = 0;
    bool perfect = false;
    for (int dx = -radius; dx <= radius && !perfect; ++dx) {
        for (int dy = -radius; dy <= radius; ++dy) {
            host.showStatus("Testing " + std::to_string(dx) + ":" + std::to_string(dy));
            host.moveClipTo(offsetBy(start, dx, dy));
            const StripSize strip = OverlapStrip(hCnt, clipWidth, clipHeight, layout, dx, dy);
            progress.add(1);
            host.processEvents();
            const std::int64_t n = countAt(strip, host.clipPosition());
            // Strictly less, so the first of equal places wins.
            if (n < best) {
                best = n;
                bestDx = dx;
                bestDy = dy;
            }
            if (n == 0) {
                perfect = true;
                break;
            }
        }
    }
    // Reported even when the count exceeds aErrors and the clip goes back.
    if (bestAt) *bestAt = offsetBy(start, bestDx, bestDy);
    host.moveClipTo(best <= aErrors ? offsetBy(start, bestDx, bestDy) : start);
    return best;
}

std::int64_t BestFitSearch(int radius, const Bitmap& picture, const Bitmap& clip, int hCnt, const GridLayout& layout,
                           std::int64_t aErrors, StitchHost& host, Progress& progress,
                           const PictureCoverage* coverage, Point* bestAt)
{
    MismatchCounter counter;
    const PictureCoverage wholePicture;
    const PictureCoverage& covered = coverage ? *coverage : wholePicture;
    const auto countAt = [&](StripSize strip, Point at) -> std::int64_t {
        const Rect compared = ComparedRect(picture, clip, strip, at);
        // The compared rectangle is relative to the clip; adding its position gives picture
        // coordinates.
        const Rect inPicture{compared.left + at.x, compared.top + at.y, compared.right + at.x, compared.bottom + at.y};
        if (!enoughOverlap(coveredPixels(covered, inPicture))) return NoFitYet;
        const std::int64_t budget = fitBudget(aErrors, std::int64_t(compared.width()) * compared.height());
        const std::int64_t n = counter.count(picture, clip, strip, at, budget);
        // Over budget counts as just beyond the limit: with aErrors 50, budget 20 and n 35 the
        // result is 51.
        return n <= budget ? n : std::max<std::int64_t>(aErrors, 0) + 1;
    };
    return BestFitSearch(radius, hCnt, clip.width(), clip.height(), layout, aErrors, host, countAt, progress, bestAt);
}

}  // namespace qm
