#include "batch/BatchStitcher.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A Clip's pixels off a 1000x800 Picture, however it lies across the edges.
TEST(BatchStitcher, PixelsOutsideThePicture)
{
    struct Case {
        Rect clip;
        std::int64_t outside;
    };
    for (const Case c : {Case{{0, 0, 300, 200}, 0}, Case{{700, 600, 1000, 800}, 0}, Case{{-3, 0, 297, 200}, 3 * 200},
                         Case{{0, -1, 300, 199}, 300}, Case{{-2, -1, 298, 199}, 300 * 200 - 298 * 199},
                         Case{{900, 700, 1200, 900}, 300 * 200 - 100 * 100},
                         Case{{-1864, 1566, -1564, 1766}, 300 * 200}, Case{{1000, 0, 1300, 200}, 300 * 200}})
        EXPECT_EQ(pixelsOutside(c.clip, 1000, 800), c.outside) << c.clip.left << "," << c.clip.top;
}

}  // namespace
}  // namespace qm
