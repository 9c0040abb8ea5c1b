#include "stitch/RunHashIndex.h"

#include "stitch/RowColorReader.h"

#include "core/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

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

template <typename Found>
void RunHashIndex::scanRow(const std::uint8_t* row, std::size_t w, Found&& found) const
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
        if (!(filter[bit / 64] >> (bit % 64) & 1)) return;
        const std::int32_t g = slots_[slotFor(hash)].group;
        if (g >= 0) found(g, x);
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

bool RunHashIndex::scanPicture(const Bitmap& picture, const std::function<void(int rows)>& betweenRows,
                               std::vector<std::uint32_t>* seen, const std::vector<std::uint32_t>* counts,
                               std::uint32_t limit, std::vector<std::vector<Hit>>& hits) const
{
    const std::size_t w = std::size_t(picture.width());
    const int rows = (picture.height() + pictureRowStep_ - 1) / pictureRowStep_;  // rows looked at
    // Short bands, so that the calling thread comes back to events often.
    constexpr int RowsPerBand = 16;
    const int bands = std::max(1, (rows + RowsPerBand - 1) / RowsPerBand);
    hits.assign(std::size_t(bands), {});
    std::vector<std::vector<std::uint32_t>> perThread(static_cast<std::size_t>(workerThreads()));
    std::atomic<std::size_t> kept{0};
    std::atomic<int> done{0};
    std::atomic<bool> overflow{false};
    std::mutex slots;
    std::vector<std::thread::id> owners;
    const std::thread::id caller = std::this_thread::get_id();
    int reported = 0;
    forEachBand(rows, bands, [&](int band, int first, int end) {
        // Each thread counts into an array of its own, merged below.
        std::vector<std::uint32_t>* count = nullptr;
        if (seen) {
            const std::lock_guard<std::mutex> lock(slots);
            const auto me = std::find(owners.begin(), owners.end(), std::this_thread::get_id());
            const std::size_t slot = std::size_t(me - owners.begin());
            if (me == owners.end()) owners.push_back(std::this_thread::get_id());
            count = &perThread[slot];
            if (count->empty()) count->assign(groups_.size(), 0);
        }
        RowColorReader reader;
        std::vector<Hit>& mine = hits[std::size_t(band)];
        for (int r = first; r < end; ++r) {
            const int y = r * pictureRowStep_;
            const std::uint8_t* row = reader.colors(picture, y, 0, w);
            if (count) {
                const bool keep = !overflow.load(std::memory_order_relaxed);
                scanRow(row, w, [&](std::int32_t g, std::size_t x) {
                    ++(*count)[std::size_t(g)];
                    if (keep) mine.push_back({g, std::int32_t(x), y});
                });
            } else {
                scanRow(row, w, [&](std::int32_t g, std::size_t x) {
                    if ((*counts)[std::size_t(g)] <= limit) mine.push_back({g, std::int32_t(x), y});
                });
            }
        }
        if (count && kept.fetch_add(mine.size()) + mine.size() > MaxKeptHits) overflow = true;
        done += (end - first) * pictureRowStep_;
        if (std::this_thread::get_id() == caller) {
            const int now = std::min(done.load(), picture.height());
            betweenRows(now - reported);
            reported = now;
        }
    });
    betweenRows(picture.height() - reported);
    if (seen) {
        seen->assign(groups_.size(), 0);
        for (const auto& count : perThread)
            for (std::size_t g = 0; g < count.size(); ++g) (*seen)[g] += count[g];
    }
    if (!overflow) return true;
    hits.clear();
    return false;
}

void RunHashIndex::candidates(const Bitmap& picture, Rect wanted, const std::function<void(int rows)>& betweenRows,
                              const std::function<void(std::size_t most)>& expect,
                              const std::function<void(Point)>& named) const
{
    if (groups_.empty() || picture.width() < RunLength || wanted.left >= wanted.right || wanted.top >= wanted.bottom)
        return;

    // How often each Clip run appears on the rows looked at, and where.
    std::vector<std::uint32_t> seen;
    std::vector<std::vector<Hit>> hits;
    const bool allKept = scanPicture(picture, betweenRows, &seen, nullptr, 0, hits);

    // The runs seen least often come first, until they name MaxPlaces positions; the rest,
    // seen more often than `limit` times, name nothing.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> byCount;  // times seen, positions named
    byCount.reserve(groups_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (seen[g] > 0) byCount.emplace_back(seen[g], std::uint64_t(seen[g]) * (groups_[g].end - groups_[g].first));
    std::sort(byCount.begin(), byCount.end());
    std::uint32_t limit = 0;
    std::size_t places = 0;
    for (std::size_t i = 0; i < byCount.size();) {
        // Runs seen equally often are taken or left together.
        std::size_t j = i;
        std::uint64_t more = 0;
        for (; j < byCount.size() && byCount[j].first == byCount[i].first; ++j) more += byCount[j].second;
        if (places + more > MaxPlaces) break;
        places += std::size_t(more);
        limit = byCount[i].first;
        i = j;
    }
    if (limit == 0) {
        betweenRows(picture.height());
        return;
    }
    if (allKept) betweenRows(picture.height());
    else scanPicture(picture, betweenRows, nullptr, &seen, limit, hits);

    expect(places);
    std::size_t sinceEvents = 0;
    for (const std::vector<Hit>& band : hits) {
        // A large Picture's hits take a while to turn into places: events run between bands.
        sinceEvents += band.size();
        if (sinceEvents > (std::size_t(1) << 18)) {
            betweenRows(0);
            sinceEvents = 0;
        }
        for (const Hit& hit : band) {
            if (seen[std::size_t(hit.group)] > limit) continue;
            const Group& group = groups_[std::size_t(hit.group)];
            for (std::uint32_t e = group.first; e < group.end; ++e) {
                const Point at{hit.x - entries_[e].x, hit.y - entries_[e].y};
                if (at.x < wanted.left || at.x >= wanted.right || at.y < wanted.top || at.y >= wanted.bottom) continue;
                named(at);
            }
        }
    }
}

}  // namespace qm
