#include "image/NearestColor.h"

#include "core/ParallelBands.h"
#include "image/RowColors.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace qm {

namespace {

constexpr int CellWidth = 256 >> 4;

// Squared distance from channel value v to the range [lo, hi], and the largest one.
int nearGap(int v, int lo, int hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0); }
int farGap(int v, int lo, int hi) { return std::max(std::abs(v - lo), std::abs(v - hi)); }

int distance(Color a, Color b)
{
    const int dr = int(redOf(a)) - int(redOf(b));
    const int dg = int(greenOf(a)) - int(greenOf(b));
    const int db = int(blueOf(a)) - int(blueOf(b));
    return dr * dr + dg * dg + db * db;
}

}  // namespace

int NearestColorMap::cellOf(Color c)
{
    constexpr int shift = 8 - CellBits;
    return int(((redOf(c) >> shift) << (2 * CellBits)) | ((greenOf(c) >> shift) << CellBits) | (blueOf(c) >> shift));
}

NearestColorMap::NearestColorMap(std::vector<Color> palette) : palette_(std::move(palette)), cache_(CacheSize)
{
    if (palette_.empty() || palette_.size() > 256) throw std::invalid_argument("palette must hold 1 to 256 colours");
    static_assert(CellWidth == (256 >> CellBits));
    cellStart_.reserve(CellCount + 1);
    std::vector<int> nearest(palette_.size());
    for (int cell = 0; cell < CellCount; ++cell) {
        cellStart_.push_back(std::uint32_t(candidates_.size()));
        const int lo[3] = {((cell >> (2 * CellBits)) & 15) * CellWidth, ((cell >> CellBits) & 15) * CellWidth,
                           (cell & 15) * CellWidth};
        // An entry can be nearest to a colour of the cell only if its least distance to the
        // cell is no more than the smallest greatest distance of any entry.
        int bound = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const int v[3] = {int(redOf(palette_[i])), int(greenOf(palette_[i])), int(blueOf(palette_[i]))};
            int nearD = 0, farD = 0;
            for (int k = 0; k < 3; ++k) {
                const int n = nearGap(v[k], lo[k], lo[k] + CellWidth - 1);
                const int f = farGap(v[k], lo[k], lo[k] + CellWidth - 1);
                nearD += n * n;
                farD += f * f;
            }
            nearest[i] = nearD;
            bound = std::min(bound, farD);
        }
        for (std::size_t i = 0; i < palette_.size(); ++i)
            if (nearest[i] <= bound) candidates_.push_back(std::uint8_t(i));
    }
    cellStart_.push_back(std::uint32_t(candidates_.size()));
    // The cache's empty slots must not answer for a real colour.
    for (Slot& s : cache_) s.color = InvalidColor;
}

std::uint8_t NearestColorMap::search(Color color) const
{
    const int cell = cellOf(color);
    std::uint8_t best = candidates_[cellStart_[cell]];
    int bestD = std::numeric_limits<int>::max();
    for (std::uint32_t i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
        const int d = distance(palette_[candidates_[i]], color);
        if (d < bestD) {
            bestD = d;
            best = candidates_[i];
        }
    }
    return best;
}

Bitmap mapToPalette(const Bitmap& source, const std::vector<Color>& palette, Progress& progress)
{
    const NearestColorMap nearest(palette);
    Bitmap target(source.width(), source.height(), PixelFormat::Bit8, palette);
    progress.start("Mapping colours", std::uint64_t(std::max(source.height(), 0)));
    // Bands a few times as many as the cores, so a band slowed by a busy core does not
    // hold up the end; each band keeps its own cache of answers.
    forEachBand(source.height(), workerThreads() * 4, [&](int, int firstRow, int endRow) {
        NearestColorMap local = nearest;
        std::vector<Color> colors(std::size_t(std::max(source.width(), 0)));
        for (int y = firstRow; y < endRow; ++y) {
            readRowColors(source, y, colors.data());
            std::uint8_t* out = target.row(y);
            for (int x = 0; x < source.width(); ++x) out[x] = local(colors[std::size_t(x)]);
            if ((y - firstRow) % 64 == 63) progress.add(64);
        }
        progress.add(std::uint64_t((endRow - firstRow) % 64));
    });
    return target;
}

}  // namespace qm
