#include "stitch/RunHashIndex.h"

#include "stitch/RowColorReader.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

constexpr std::uint64_t HashBase = 0x9E3779B97F4A7C15ull;
// Only the colour takes part: the fourth byte of a 32-bit pixel is unused.
constexpr std::uint32_t ColorBits = 0x00FFFFFFu;

constexpr std::uint64_t power(std::uint64_t base, int exponent)
{
    std::uint64_t p = 1;
    for (int i = 0; i < exponent; ++i) p *= base;
    return p;
}
// What the run's first pixel weighs in its hash.
constexpr std::uint64_t FirstWeight = power(HashBase, RunHashIndex::RunLength - 1);

std::uint32_t colorAt(const std::uint8_t* row, std::size_t x)
{
    std::uint32_t word;
    std::memcpy(&word, row + 4 * x, 4);
    return word & ColorBits;
}

// Spreads the hash's bits before its top bits pick a bucket.
std::uint64_t bucketOf(std::uint64_t hash, int bits)
{
    std::uint64_t h = (hash ^ (hash >> 31)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h >> (64 - bits);
}

int bitsFor(std::size_t count, int low, int high)
{
    int bits = low;
    while (bits < high && (std::size_t(1) << bits) < count) ++bits;
    return bits;
}

}  // namespace

RunHashIndex::RunHashIndex(const Bitmap& clip)
{
    RowColorReader reader;
    const int w = clip.width();
    if (w >= RunLength) {
        for (int y = 0; y < clip.height(); y += RowSpacing) {
            const std::uint8_t* row = reader.colors(clip, y, 0, std::size_t(w));
            for (int x = 0; x + RunLength <= w; x += RunSpacing) {
                const std::uint32_t first = colorAt(row, std::size_t(x));
                std::uint64_t hash = 0;
                bool oneColor = true;
                for (int i = 0; i < RunLength; ++i) {
                    const std::uint32_t c = colorAt(row, std::size_t(x + i));
                    oneColor = oneColor && c == first;
                    hash = hash * HashBase + c;
                }
                if (!oneColor) entries_.push_back({hash, x, y});
            }
        }
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    // A run the Clip repeats keeps a few copies, spread from its first to its last.
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size();) {
        std::size_t end = i;
        while (end < entries_.size() && entries_[end].hash == entries_[i].hash) ++end;
        const std::size_t n = end - i;
        const auto first = std::uint32_t(kept.size());
        if (n <= std::size_t(MaxCopiesPerRun)) {
            kept.insert(kept.end(), entries_.begin() + std::ptrdiff_t(i), entries_.begin() + std::ptrdiff_t(end));
        } else {
            for (int k = 0; k < MaxCopiesPerRun; ++k) kept.push_back(entries_[i + (n - 1) * std::size_t(k) / (MaxCopiesPerRun - 1)]);
        }
        groups_.push_back({entries_[i].hash, first, std::uint32_t(kept.size())});
        i = end;
    }
    entries_ = std::move(kept);
    buildLookup();
}

void RunHashIndex::buildLookup()
{
    slotBits_ = bitsFor(groups_.size() * 2, 4, 30);
    filterBits_ = bitsFor(groups_.size() * 16, 12, 26);
    slots_.assign(std::size_t(1) << slotBits_, -1);
    filter_.assign(((std::size_t(1) << filterBits_) + 63) / 64, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        std::size_t slot = bucketOf(groups_[g].hash, slotBits_);
        while (slots_[slot] >= 0) slot = (slot + 1) & mask;
        slots_[slot] = std::int32_t(g);
        const std::uint64_t bit = bucketOf(groups_[g].hash, filterBits_);
        filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

std::int64_t RunHashIndex::find(std::uint64_t hash) const
{
    const std::uint64_t bit = bucketOf(hash, filterBits_);
    if (!(filter_[bit / 64] >> (bit % 64) & 1)) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = bucketOf(hash, slotBits_);; slot = (slot + 1) & mask) {
        const std::int32_t g = slots_[slot];
        if (g < 0) return -1;
        if (groups_[std::size_t(g)].hash == hash) return g;
    }
}

std::vector<Point> RunHashIndex::candidates(const Bitmap& picture, const std::function<bool(Point)>& keep,
                                            const std::function<void()>& betweenRows) const
{
    std::vector<Point> found;
    if (groups_.empty() || picture.width() < RunLength) return found;

    // Where each Clip run appears in the Picture, until it has appeared too often to tell.
    struct Hit {
        std::int32_t group, x, y;
    };
    std::vector<Hit> hits;
    std::vector<std::uint16_t> hitCount(groups_.size(), 0);
    RowColorReader reader;
    const std::size_t w = std::size_t(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        if (y % 64 == 63) betweenRows();
        const std::uint8_t* row = reader.colors(picture, y, 0, w);
        std::uint64_t hash = 0;
        for (std::size_t x = 0; x < w; ++x) {
            if (x >= std::size_t(RunLength)) hash -= FirstWeight * colorAt(row, x - RunLength);
            hash = hash * HashBase + colorAt(row, x);
            if (x + 1 < std::size_t(RunLength)) continue;
            const std::int64_t g = find(hash);
            if (g < 0 || hitCount[std::size_t(g)] > MaxRunHits) continue;
            if (++hitCount[std::size_t(g)] <= MaxRunHits)
                hits.push_back({std::int32_t(g), std::int32_t(x + 1 - RunLength), y});
        }
    }

    std::vector<std::uint64_t> packed;
    for (const Hit& hit : hits) {
        if (hitCount[std::size_t(hit.group)] > MaxRunHits) continue;
        const Group& group = groups_[std::size_t(hit.group)];
        for (std::uint32_t e = group.first; e < group.end; ++e) {
            const Point at{hit.x - entries_[e].x, hit.y - entries_[e].y};
            if (!keep(at)) continue;
            packed.push_back(std::uint64_t(std::uint32_t(at.x)) << 32 | std::uint32_t(at.y));
        }
    }
    std::sort(packed.begin(), packed.end());
    packed.erase(std::unique(packed.begin(), packed.end()), packed.end());
    found.reserve(packed.size());
    for (std::uint64_t p : packed) found.push_back({std::int32_t(std::uint32_t(p >> 32)), std::int32_t(std::uint32_t(p))});
    return found;
}

}  // namespace qm
