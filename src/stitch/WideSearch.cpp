#include "stitch/WideSearch.h"

#include "stitch/FitRule.h"
#include "stitch/MismatchCounter.h"
#include "stitch/RunHashIndex.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace qm {

namespace {

// Rows are visited in this order within each group of 16, so that a place that does not fit
// shows it after a few spread rows rather than after a uniform top part. The order does not
// change the count.
constexpr int RowPhases[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// The Clip at `at` over the Picture: the part that lies inside the Picture, in Picture coordinates.
Rect overlapWithPicture(const Bitmap& picture, const Bitmap& clip, Point at)
{
    return {std::max(at.x, 0), std::max(at.y, 0), std::min(at.x + clip.width(), picture.width()),
            std::min(at.y + clip.height(), picture.height())};
}

// Mismatches of the Clip at `at` over the covered part of the Picture, stopping once above
// the fit's budget (the count is then aErrors + 1); nothing when that part is smaller than the
// least overlap.
std::optional<std::int64_t> coveredMismatches(MismatchCounter& counter, const Bitmap& picture, const Bitmap& clip,
                                              const PictureCoverage& coverage, Point at, std::int64_t aErrors)
{
    const std::vector<PictureCoverage::Band> bands = coverage.bandsWithin(overlapWithPicture(picture, clip, at));
    const std::int64_t area = coveredPixels(bands);
    if (!enoughOverlap(area)) return std::nullopt;

    const std::int64_t budget = fitBudget(aErrors, area);
    const std::int64_t cap = std::max<std::int64_t>(budget, 0) + 1;
    std::int64_t count = 0;
    for (int phase : RowPhases) {
        for (const auto& band : bands) {
            const int first = band.top + ((phase - band.top) % 16 + 16) % 16;
            for (int y = first; y < band.bottom; y += 16) {
                for (const auto& [left, right] : band.spans)
                    count += std::int64_t(counter.differingPixels(picture, clip, y, y - at.y, left, left - at.x,
                                                                  std::size_t(right - left)));
                if (count >= cap) return std::max<std::int64_t>(aErrors, 0) + 1;
            }
        }
    }
    return count;
}

// Sorts the packed places (in no order that means anything, radix by radix so that events
// run between the passes) and keeps one entry of each place that comes twice or more.
void keepNamedTwice(std::vector<std::uint64_t>& named, const std::function<void()>& letEventsRun)
{
    constexpr int DigitBits = 16;
    constexpr std::size_t Digits = std::size_t(1) << DigitBits;
    std::vector<std::uint64_t> other(named.size());
    std::vector<std::size_t> start(Digits);
    for (int shift = 0; shift < 64; shift += DigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (std::uint64_t key : named) ++start[(key >> shift) & (Digits - 1)];
        std::size_t at = 0;
        for (std::size_t& s : start) at += std::exchange(s, at);
        for (std::uint64_t key : named) other[start[(key >> shift) & (Digits - 1)]++] = key;
        named.swap(other);
        letEventsRun();
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < named.size();) {
        std::size_t j = i + 1;
        while (j < named.size() && named[j] == named[i]) ++j;
        if (j - i >= 2) named[kept++] = named[i];
        i = j;
    }
    named.resize(kept);
}

}  // namespace

std::optional<WideFit> WideSearch(const Bitmap& picture, const Bitmap& clip, const PictureCoverage& coverage,
                                  Point start, std::int64_t aErrors, const std::function<void()>& letEventsRun,
                                  Progress& progress)
{
    if (picture.empty() || clip.empty()) return std::nullopt;
    const bool pictureInsideClip = picture.width() < clip.width() && picture.height() < clip.height();
    const RunHashIndex index(clip, pictureInsideClip ? RunSampling::Dense : RunSampling::EdgesDense);
    if (!index.informative()) return std::nullopt;

    // Every top-left where the Clip overlaps the Picture by the least overlap both ways.
    const int m = WideSearchMinOverlap;
    const Rect wanted{m - clip.width(), m - clip.height(), picture.width() - m + 1, picture.height() - m + 1};
    progress.start("Searching the Picture", 2 * std::uint64_t(picture.height()));
    std::vector<std::uint64_t> named;  // x and y packed, one entry per run that names the place
    index.candidates(
        picture, wanted,
        [&](int rows) {
            progress.add(std::uint64_t(rows));
            letEventsRun();
        },
        [&](std::size_t most) { named.reserve(most); },
        [&](Point p) { named.push_back(std::uint64_t(std::uint32_t(p.x)) << 32 | std::uint32_t(p.y)); });

    // Where runs name a great many places (a large Picture that repeats itself), a place named
    // by one run alone is a coincidence of the kind the repeats make by the million, while the
    // Clip's true place is named by every run of its overlap: only places two runs or more
    // name are tried then.
    if (named.size() > WeakNamingLimit) keepNamedTwice(named, letEventsRun);

    // A place left of or above the Picture further than the start is right only where the
    // document scrolled back, as Clips come from scrolling on: places that hang off the Picture
    // no further than the start does come first, the others only when none of those fits.
    // Within each, nearest to the start first; at equal distance the best-fit search's order:
    // x, then y.
    struct Place {
        std::uint64_t rank;  // hangs off, then the squared distance
        Point at;
    };
    std::vector<Place> places;
    places.reserve(named.size());
    for (std::uint64_t key : named) {
        const Point p{std::int32_t(std::uint32_t(key >> 32)), std::int32_t(std::uint32_t(key))};
        const bool hangsOff = p.x < std::min(start.x, 0) || p.y < std::min(start.y, 0);
        const std::int64_t dx = std::int64_t(p.x) - start.x, dy = std::int64_t(p.y) - start.y;
        places.push_back({(hangsOff ? std::uint64_t(1) << 63 : 0) | std::uint64_t(dx * dx + dy * dy), p});
    }
    named = {};

    // The places are taken from a heap, as the first few usually decide; its top is the place
    // that comes first.
    const auto later = [](const Place& a, const Place& b) {
        return std::tuple(a.rank, a.at.x, a.at.y) > std::tuple(b.rank, b.at.x, b.at.y);
    };
    std::make_heap(places.begin(), places.end(), later);

    MismatchCounter counter;
    counter.startRuns(picture, clip);
    constexpr std::size_t PlacesBetweenEvents = 64;
    progress.start("Trying places", places.size());
    std::optional<Point> previous;
    for (std::size_t i = 0; !places.empty(); ++i) {
        if (i % PlacesBetweenEvents == PlacesBetweenEvents - 1) {
            progress.add(PlacesBetweenEvents);
            letEventsRun();
        }
        std::pop_heap(places.begin(), places.end(), later);
        const Point at = places.back().at;
        places.pop_back();
        if (previous == at) continue;  // named by several runs: tried once
        previous = at;
        const std::optional<std::int64_t> n = coveredMismatches(counter, picture, clip, coverage, at, aErrors);
        if (n && *n <= aErrors) return WideFit{at, *n};
    }
    return std::nullopt;
}

}  // namespace qm
