#pragma once

#include "batch/StitchOptions.h"
#include "image/Bitmap.h"

#include <cstdint>

namespace qm {

// The Picture a grid of clipCount Clips of this size and format makes when each sits at its grid cell:
// the steps between the cells, one Clip's size and the drifts over the rows and columns.
struct GridExtent {
    std::int64_t width = 0, height = 0;
    std::uint64_t bytes = 0;  // the Picture's rows in the Clips' pixel format
};
GridExtent gridExtent(const StitchPlan& plan, int clipCount, int clipWidth, int clipHeight, PixelFormat format);

// Refuses, before the other Clips are read, a grid whose Picture (and the Clip being joined
// beside it) the system cannot give the memory for: CommandError("Not enough memory for a
// W x H Picture (N GB needed, M GB available)").
void checkMemoryForGrid(const StitchPlan& plan, int clipCount, const Bitmap& first);

}  // namespace qm
