#include "image/PngRowFilters.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qm {

namespace {

enum : std::uint8_t { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// How many bytes of a filtered palette row deflate will likely have to spell out: a byte
// costs nothing when it continues a run or repeats the byte at the same place in the row
// written before (deflate finds both as matches); every other byte starts a new token.
// Measured on screen pictures this ranks None and Up as real compression does, where the
// usual sum-of-differences rule takes Up for almost every palette row and loses.
std::size_t tokenEstimate(const std::uint8_t* filtered, const std::uint8_t* written, std::size_t n)
{
    std::size_t tokens = n ? 1 : 0;
    for (std::size_t x = 1; x < n; ++x) tokens += filtered[x] != filtered[x - 1] && filtered[x] != written[x];
    return tokens;
}

// The sum of the filtered bytes taken as signed values: small sums compress best when most
// bytes differ from their neighbours. Stops once past the best sum so far.
std::size_t signedSum(const std::uint8_t* filtered, std::size_t n, std::size_t best)
{
    std::size_t sum = 0;
    for (std::size_t x = 0; x < n && sum < best; ++x) sum += filtered[x] < 128 ? filtered[x] : 256u - filtered[x];
    return sum;
}

std::uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

}  // namespace

PngRowFilterer::PngRowFilterer(std::size_t rowBytes, int bytesPerPixel, PngRowFilter mode)
    : rowBytes_(rowBytes), bpp_(bytesPerPixel), mode_(mode), written_(rowBytes)
{
    for (auto& c : candidate_) c.resize(rowBytes);
}

void PngRowFilterer::restart() { first_ = true; }

void PngRowFilterer::filterRow(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out)
{
    const std::size_t n = rowBytes_, bpp = std::size_t(bpp_);
    std::uint8_t type = FilterNone;
    const std::uint8_t* chosen = row;
    if (above && mode_ == PngRowFilter::Up) {
        for (std::size_t x = 0; x < n; ++x) candidate_[1][x] = std::uint8_t(row[x] - above[x]);
        type = FilterUp;
        chosen = candidate_[1].data();
    } else if (above && mode_ == PngRowFilter::PerRow && bpp_ > 1) {
        std::uint8_t* sub = candidate_[0].data();
        std::uint8_t* up = candidate_[1].data();
        std::uint8_t* average = candidate_[2].data();
        std::uint8_t* pa = candidate_[3].data();
        for (std::size_t x = 0; x < bpp && x < n; ++x) {
            sub[x] = row[x];
            up[x] = pa[x] = std::uint8_t(row[x] - above[x]);
            average[x] = std::uint8_t(row[x] - (above[x] >> 1));
        }
        for (std::size_t x = bpp; x < n; ++x) {
            sub[x] = std::uint8_t(row[x] - row[x - bpp]);
            up[x] = std::uint8_t(row[x] - above[x]);
            average[x] = std::uint8_t(row[x] - ((row[x - bpp] + above[x]) >> 1));
            pa[x] = std::uint8_t(row[x] - paeth(row[x - bpp], above[x], above[x - bpp]));
        }
        std::size_t best = signedSum(row, n, SIZE_MAX);
        const std::pair<std::uint8_t, const std::uint8_t*> candidates[] = {
            {FilterSub, sub}, {FilterUp, up}, {FilterAverage, average}, {FilterPaeth, pa}};
        for (const auto& [filter, bytes] : candidates)
            if (const std::size_t sum = signedSum(bytes, n, best); sum < best) {
                best = sum;
                type = filter;
                chosen = bytes;
            }
    } else if (above && mode_ == PngRowFilter::PerRow) {
        // A band's first row is weighed against the row above as it stands.
        const std::uint8_t* before = first_ ? above : written_.data();
        std::uint8_t* up = candidate_[1].data();
        for (std::size_t x = 0; x < n; ++x) up[x] = std::uint8_t(row[x] - above[x]);
        if (tokenEstimate(up, before, n) < tokenEstimate(row, before, n)) {
            type = FilterUp;
            chosen = up;
        }
    }
    out[0] = type;
    std::memcpy(out + 1, chosen, n);
    if (mode_ == PngRowFilter::PerRow) std::memcpy(written_.data(), chosen, n);
    first_ = false;
}

}  // namespace qm
