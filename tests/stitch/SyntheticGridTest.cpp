#include "StitchFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace qm {
namespace {

using test::cut;
using test::noiseBitmap;

// A known image cut into a 4 x 3 grid of clips whose true positions lie up to 4 pixels
// from where the grid presents them (cells (1, 0) and (0, 1) too, whose found positions
// teach the grid its steps). The outer clips keep the image's edges straight, so
// that the clips cover it whole. With Auto on, every search finds the true position and the
// stitched Picture is the image again.
TEST(SyntheticGrid, SearchReassemblesTheImage)
{
    constexpr int Columns = 4, Rows = 3, W = 80, H = 60;
    for (PixelFormat format : {PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit8}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 rng(seed);
            auto jitter = [&] { return int(rng() % 9) - 4; };
            // The layout the grid learns from cells (1, 0) and (0, 1), and the jitter of the rest.
            const GridLayout learned{60 + jitter(), 45 + jitter(), 0, 0};
            // The last row may not end above the room made for all rows at the second row.
            const int lastX = jitter(), lastY = int(rng() % 5);
            Point offset[Columns][Rows];
            for (int c = 0; c < Columns; ++c)
                for (int r = 0; r < Rows; ++r) {
                    offset[c][r] = {c == 0 || (c == 1 && r == 0) ? 0 : c == Columns - 1 ? lastX : jitter(),
                                    r == 0 || (r == 1 && c == 0) ? 0 : r == Rows - 1 ? lastY : jitter()};
                }
            auto truePosition = [&](int c, int r) {
                const Point grid = learned.cellPosition(c, r);
                return Point{grid.x + offset[c][r].x, grid.y + offset[c][r].y};
            };
            const Point far = truePosition(Columns - 1, Rows - 1);
            const Bitmap image = noiseBitmap(far.x + W, far.y + H, seed, format);

            test::StitchFixture f;
            f.picture = Bitmap(0, 0, format);
            f.settings.autoC = true;
            f.settings.aErrors = 1000000;  // never ask: the true position must win on its own
            f.counters.setHrzP(Columns);
            f.counters.setVertP(Rows);
            f.layout = {60, 45, 0, 0};
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < Columns; ++c) {
                    ASSERT_EQ(f.counters.hCnt(), c);
                    ASSERT_EQ(f.counters.vCnt(), r);
                    const Point at = truePosition(c, r);
                    f.present(cut(image, at.x, at.y, W, H));
                    f.stitch();
                    ASSERT_EQ(f.host.moves.empty() ? f.host.clip : f.host.moves.back(), at)
                        << "format " << int(format) << " seed " << seed << " cell " << c << "," << r;
                    f.host.moves.clear();
                }
            EXPECT_EQ(f.layout, learned);
            EXPECT_TRUE(f.picture.samePixels(image)) << "format " << int(format) << " seed " << seed;
        }
    }
}

}  // namespace
}  // namespace qm
