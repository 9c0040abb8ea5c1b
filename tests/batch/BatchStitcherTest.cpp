#include "batch/BatchStitcher.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

// A 300x200 Clip's pixels off a 1000x800 Picture, however it lies across the edges.
TEST(BatchStitcher, PixelsOutsideThePicture)
{
    constexpr std::int32_t Far = std::numeric_limits<std::int32_t>::max();
    struct Case {
        Point at;
        std::int64_t outside;
    };
    for (const Case c : {Case{{0, 0}, 0}, Case{{700, 600}, 0}, Case{{-3, 0}, 3 * 200}, Case{{0, -1}, 300},
                         Case{{-2, -1}, 300 * 200 - 298 * 199}, Case{{900, 700}, 300 * 200 - 100 * 100},
                         Case{{-1864, 1566}, 300 * 200}, Case{{1000, 0}, 300 * 200}, Case{{Far, Far}, 300 * 200},
                         Case{{-Far - 1, 0}, 300 * 200}})
        EXPECT_EQ(pixelsOutside(c.at, 300, 200, 1000, 800), c.outside) << c.at.x << "," << c.at.y;
}

}  // namespace
}  // namespace qm
