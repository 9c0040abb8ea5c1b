#include "image/PngFilterTypes.h"
#include "image/PngRowFilters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qm {
namespace {

// The true-colour choice written out plainly, one filter after another: every byte's filtered
// value, and the least sum of signed sizes winning with ties to the filter listed first.
std::vector<std::uint8_t> plainlyFiltered(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above)
{
    const std::size_t n = row.size(), bpp = 3;
    std::vector<std::uint8_t> best;
    long bestSum = -1;
    for (int type = 0; type < 5; ++type) {
        std::vector<std::uint8_t> out{std::uint8_t(type)};
        long sum = 0;
        for (std::size_t x = 0; x < n; ++x) {
            const int a = x >= bpp ? row[x - bpp] : 0, b = above[x], c = x >= bpp ? above[x - bpp] : 0;
            const int predictor = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : pngPaeth(a, b, c);
            const std::uint8_t v = std::uint8_t(row[x] - predictor);
            out.push_back(v);
            sum += v < 128 ? v : 256 - v;
        }
        if (bestSum < 0 || sum < bestSum) bestSum = sum, best = out;
    }
    return best;
}

// Rows of noise, of gradients with a little noise, of flat runs with edges, and mixtures of
// them, in widths around the 16 bytes the filterer handles at once.
TEST(PngRowFilterer, TrueColourRowsGetTheFilterWithTheLeastSignedSumAndItsExactBytes)
{
    std::mt19937 random(7);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int width : {1, 2, 5, 6, 11, 16, 21, 22, 64, 100, 333}) {
        const std::size_t n = std::size_t(width) * 3;
        PngRowFilterer filterer(n, 3, PngRowFilter::PerRow);
        std::vector<std::uint8_t> above(n), row(n), out(n + 1);
        for (auto& v : above) v = std::uint8_t(pick(256));
        std::vector<int> typesSeen(5);
        for (int r = 0; r < 60; ++r) {
            const int kind = r % 4, start = pick(256), step = pick(7) - 3;
            for (std::size_t x = 0; x < n; ++x) {
                const int noise = pick(5) - 2;
                switch (kind) {
                case 0: row[x] = std::uint8_t(pick(256)); break;
                case 1: row[x] = std::uint8_t(start + step * int(x / 3) + noise); break;
                case 2: row[x] = std::uint8_t(above[x] + noise); break;
                default: row[x] = std::uint8_t(x < n / 2 ? start : above[x]); break;
                }
            }
            filterer.filterRow(row.data(), above.data(), out.data());
            ASSERT_EQ(out, plainlyFiltered(row, above)) << "width " << width << " row " << r;
            ++typesSeen[out[0]];
            above = row;
        }
        if (width >= 64) {
            for (int type = 1; type < 5; ++type) EXPECT_GT(typesSeen[std::size_t(type)], 0) << "width " << width << " type " << type;
        }
    }
}

}  // namespace
}  // namespace qm
