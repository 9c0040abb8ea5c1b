/*
 * Works out the grid's Picture size in 64 bits from the plan and the first Clip, then asks for the
 * memory of that Picture plus one Clip.
 */
#include "batch/GridMemory.h"

#include "core/MemoryBudget.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

GridExtent gridExtent(const StitchPlan& plan, int clipCount, int clipWidth, int clipHeight, PixelFormat format)
{
    // Without a row length the Clips make one row.
    const std::int64_t count = std::max(clipCount, 1);
    // 10 Clips in 4 columns make 3 rows; with a step of 90, Clips 100 wide and a drift of 2, the
    // width is 270 + 100 + 4 = 374. Drifts count by size, as either direction widens the Picture.
    const std::int64_t columns = plan.columns > 0 ? std::min<std::int64_t>(plan.columns, count) : count;
    const std::int64_t rows = (count + columns - 1) / columns;
    const GridLayout& l = plan.layout;
    GridExtent e;
    e.width = (columns - 1) * std::int64_t(l.horzStep) + clipWidth + (rows - 1) * std::abs(std::int64_t(l.horzErr));
    e.height = (rows - 1) * std::int64_t(l.vertStep) + clipHeight + (columns - 1) * std::abs(std::int64_t(l.vertErr));
    // Negative steps could bring the sums below the size of a single Clip.
    e.width = std::max<std::int64_t>(e.width, clipWidth);
    e.height = std::max<std::int64_t>(e.height, clipHeight);
    // Bytes of a row, padded to 4 bytes, as the Picture stores it.
    const std::uint64_t rowBytes = (std::uint64_t(e.width) * std::uint64_t(bitsPerPixel(format)) + 31) / 32 * 4;
    e.bytes = rowBytes * std::uint64_t(e.height);
    return e;
}

void checkMemoryForGrid(const StitchPlan& plan, int clipCount, const Bitmap& first)
{
    const GridExtent e = gridExtent(plan, clipCount, first.width(), first.height(), first.format());
    requireMemoryFor(e.width, e.height, e.bytes + first.storageBytes());
}

}  // namespace qm
