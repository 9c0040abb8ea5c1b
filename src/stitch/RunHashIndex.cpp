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
// What a pixel that has just left the run weighs once the run has rolled past it.
constexpr std::uint64_t LeftWeight = power(HashBase, RunHashIndex::RunLength);

std::uint32_t colorAt(const std::uint8_t* row, std::size_t x)
{
    std::uint32_t word;
    std::memcpy(&word, row + 4 * x, 4);
    return word & ColorBits;
}

// The filter's bucket: the hash's top bits. The run's last pixel only moves the hash's low
// bits, which are folded in: otherwise every run of one colour would share its bucket with the
// Clip's runs of that colour and one other at the end.
std::size_t filterBucketOf(std::uint64_t hash, int bits) { return std::size_t((hash ^ (hash << 40)) >> (64 - bits)); }

// The lookup's first slot, from all of the hash's bits: runs taken close together would
// otherwise crowd neighbouring slots.
std::size_t slotOf(std::uint64_t hash, int bits) { return std::size_t((hash * 0xD6E8FEB86659FD93ull) >> (64 - bits)); }

// What a slot keeps of the hash, to pass over most other groups without reading them.
std::uint32_t tagOf(std::uint64_t hash) { return std::uint32_t(hash); }

int bitsFor(std::size_t count, int low, int high)
{
    int bits = low;
    while (bits < high && (std::size_t(1) << bits) < count) ++bits;
    return bits;
}

}  // namespace

RunHashIndex::RunHashIndex(const Bitmap& clip, RunSampling sampling)
{
    sample(clip, sampling);
    group();
    buildFilter();
}

void RunHashIndex::sample(const Bitmap& clip, RunSampling sampling)
{
    const int w = clip.width(), h = clip.height();
    if (w < RunLength) return;
    const bool dense = sampling == RunSampling::Dense;
    pictureRowStep_ = dense ? 1 : RowStep;
    // The runs' first columns: all of them, those near the sides, and those also further in.
    std::vector<int> all, sides, sidesAndInside;
    for (int x = 0; x + RunLength <= w; x += RunSpacing) {
        const bool nearSide = x + RunLength <= EdgeDepth || x >= w - EdgeDepth;
        all.push_back(x);
        if (nearSide) sides.push_back(x);
        if (nearSide || x % InnerRunSpacing == 0) sidesAndInside.push_back(x);
    }
    entries_.reserve(dense ? all.size() * std::size_t(h / RowStep + 1)
                           : all.size() * std::size_t(2 * EdgeDepth) + sidesAndInside.size() * std::size_t(h));
    RowColorReader reader;
    for (int y = 0; y < h; ++y) {
        const std::vector<int>* columns = &sides;
        if (dense) {
            if (y % RowStep != 0) continue;
            columns = &all;
        } else if (y < EdgeDepth || y >= h - EdgeDepth) {
            columns = &all;
        } else if (y % InnerRowSpacing < RowStep) {
            columns = &sidesAndInside;
        }
        const std::uint8_t* row = reader.colors(clip, y, 0, std::size_t(w));
        for (int x : *columns) {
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

void RunHashIndex::group()
{
    // Equal hashes form a group, found through open addressing on the hash.
    slotBits_ = bitsFor(entries_.size() * 2, 4, 30);
    slots_.assign(std::size_t(1) << slotBits_, Slot{});
    std::vector<std::uint32_t> groupOf(entries_.size()), sizes;
    groups_.reserve(entries_.size());
    sizes.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::uint64_t hash = entries_[i].hash;
        Slot& slot = slots_[slotFor(hash)];
        if (slot.group < 0) {
            slot = {tagOf(hash), std::int32_t(groups_.size())};
            groups_.push_back({hash, 0, 0});
            sizes.push_back(0);
        }
        groupOf[i] = std::uint32_t(slot.group);
        ++sizes[groupOf[i]];
    }
    // The entries group by group, each group's in the order they were taken (row by row, left
    // to right).
    std::vector<std::uint32_t> next(groups_.size());
    for (std::size_t g = 0, at = 0; g < groups_.size(); at += sizes[g], ++g) next[g] = std::uint32_t(at);
    std::vector<Entry> ordered(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) ordered[next[groupOf[i]]++] = entries_[i];
    // A run the Clip repeats keeps a few copies, spread from its first to its last.
    entries_.clear();
    for (std::size_t g = 0, at = 0; g < groups_.size(); at += sizes[g], ++g) {
        const std::size_t n = sizes[g];
        groups_[g].first = std::uint32_t(entries_.size());
        if (n <= std::size_t(MaxCopiesPerRun)) {
            entries_.insert(entries_.end(), ordered.begin() + std::ptrdiff_t(at), ordered.begin() + std::ptrdiff_t(at + n));
        } else {
            for (int k = 0; k < MaxCopiesPerRun; ++k) entries_.push_back(ordered[at + (n - 1) * std::size_t(k) / (MaxCopiesPerRun - 1)]);
        }
        groups_[g].end = std::uint32_t(entries_.size());
    }
}

void RunHashIndex::buildFilter()
{
    filterBits_ = bitsFor(groups_.size() * 16, 12, 26);
    filter_.assign(((std::size_t(1) << filterBits_) + 63) / 64, 0);
    for (const Group& group : groups_) {
        const std::size_t bit = filterBucketOf(group.hash, filterBits_);
        filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

std::size_t RunHashIndex::slotFor(std::uint64_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t slot = slotOf(hash, slotBits_);; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.group < 0 || (s.tag == tag && groups_[std::size_t(s.group)].hash == hash)) return slot;
    }
}

void RunHashIndex::record(std::uint64_t hash, std::size_t x, int y, std::vector<Hit>& hits,
                          std::vector<std::uint16_t>& hitCount) const
{
    const std::int64_t g = slots_[slotFor(hash)].group;
    if (g < 0 || hitCount[std::size_t(g)] > MaxRunHits) return;
    if (++hitCount[std::size_t(g)] <= MaxRunHits) hits.push_back({std::int32_t(g), std::int32_t(x), y});
}

void RunHashIndex::scanRow(const std::uint8_t* row, std::size_t w, int y, std::vector<Hit>& hits,
                           std::vector<std::uint16_t>& hitCount) const
{
    const auto start = [&](std::size_t x) {
        std::uint64_t hash = 0;
        for (std::size_t i = 0; i < std::size_t(RunLength); ++i) hash = hash * HashBase + colorAt(row, x + i);
        return hash;
    };
    const std::uint64_t* filter = filter_.data();
    const int filterBits = filterBits_;
    // Most runs are in no bucket of the Clip's: only the others are looked up.
    const auto lookUp = [&](std::uint64_t hash, std::size_t x) {
        const std::size_t bit = filterBucketOf(hash, filterBits);
        if (filter[bit / 64] >> (bit % 64) & 1) record(hash, x, y, hits, hitCount);
    };
    const auto roll = [&](std::uint64_t hash, std::size_t x) {
        return hash * HashBase + (colorAt(row, x + RunLength - 1) - LeftWeight * colorAt(row, x - 1));
    };
    // Runs starting at 0 .. n - 1. The row's two halves roll one hash each, side by side, so
    // that one hash's multiplication need not wait for the other's.
    const std::size_t n = w + 1 - RunLength, half = n / 2;
    if (half == 0) {
        lookUp(start(0), 0);
        return;
    }
    std::uint64_t a = start(0), b = start(half);
    lookUp(a, 0);
    lookUp(b, half);
    for (std::size_t x = 1; x < half; ++x) {
        a = roll(a, x);
        b = roll(b, half + x);
        lookUp(a, x);
        lookUp(b, half + x);
    }
    for (std::size_t x = 2 * half; x < n; ++x) lookUp(start(x), x);
}

std::vector<Point> RunHashIndex::candidates(const Bitmap& picture, Rect wanted,
                                            const std::function<void(int rows)>& betweenRows) const
{
    std::vector<Point> found;
    if (groups_.empty() || picture.width() < RunLength || wanted.left >= wanted.right || wanted.top >= wanted.bottom)
        return found;

    // Where each Clip run appears in the Picture, until it has appeared too often to tell.
    std::vector<Hit> hits;
    std::vector<std::uint16_t> hitCount(groups_.size(), 0);
    RowColorReader reader;
    const std::size_t w = std::size_t(picture.width());
    int reported = 0;
    for (int y = 0; y < picture.height(); y += pictureRowStep_) {
        if (y % 64 == 0 && y > 0) {
            betweenRows(y - reported);
            reported = y;
        }
        scanRow(reader.colors(picture, y, 0, w), w, y, hits, hitCount);
    }

    std::vector<std::uint64_t> packed;
    for (const Hit& hit : hits) {
        if (hitCount[std::size_t(hit.group)] > MaxRunHits) continue;
        const Group& group = groups_[std::size_t(hit.group)];
        for (std::uint32_t e = group.first; e < group.end; ++e) {
            const Point at{hit.x - entries_[e].x, hit.y - entries_[e].y};
            if (at.x < wanted.left || at.x >= wanted.right || at.y < wanted.top || at.y >= wanted.bottom) continue;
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
