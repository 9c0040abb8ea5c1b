// The best-fit search and joins into a growing Picture, each beside the bound it is held to.

#include "InTurn.h"
#include "image/Bitmap.h"
#include "stitch/BestFitSearch.h"
#include "stitch/ClipGrid.h"
#include "stitch/MismatchCounter.h"
#include "stitch/StitchCommands.h"
#include "stitch/HeadlessStitchHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace qm {
namespace {

constexpr int ScreenW = 1920, ScreenH = 1080;
constexpr Color Background = 0x00336699u;
constexpr std::int64_t NoLimit = std::numeric_limits<std::int32_t>::max() - 1;

// The worst search: a 1920x1080 Clip at cell (1, 0) with HorzStep 400 over a flat Picture it
// matches everywhere but for one pixel inside every placement's strip, so no placement
// counts 0, nothing reaches the limit and all 82 placements are counted in full. Flat
// content also lets memcmp read every byte, as the bound must.
struct WorstSearch {
    Bitmap picture{ScreenW, ScreenH, PixelFormat::Device};
    Bitmap clip{ScreenW, ScreenH, PixelFormat::Device};
    GridLayout layout;  // HorzStep 400
    Point start{400, 0};

    WorstSearch()
    {
        picture.fill(Background);
        clip.fill(Background);
        clip.setPixel(0, 500, White);
    }
};

// Pixel pairs compared by one full search: the start and the 81 candidates.
void reportPixels(benchmark::State& state, const WorstSearch& w)
{
    auto compared = [&](int dx, int dy) {
        const StripSize s = OverlapStrip(1, w.clip.width(), w.clip.height(), w.layout, dx, dy);
        const Point at{w.start.x + dx, w.start.y + dy};
        return (s.width - StripMargin - std::max(0, -at.x)) * (s.height - StripMargin - std::max(0, -at.y));
    };
    std::int64_t pixels = compared(0, 0);
    for (int dx = -SearchRadius; dx <= SearchRadius; ++dx)
        for (int dy = -SearchRadius; dy <= SearchRadius; ++dy) pixels += compared(dx, dy);
    state.counters["PixelsPerSearch"] = double(pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 8);  // both sides' bytes
}

// Runs the whole search with the given way of counting one placement.
void searchRepeatedly(benchmark::State& state, const WorstSearch& w, const PlacementCount& countAt)
{
    HeadlessStitchHost host;
    for (auto _ : state) {
        host.clip = w.start;
        benchmark::DoNotOptimize(
            BestFitSearch(SearchRadius, 1, w.clip.width(), w.clip.height(), w.layout, NoLimit, host, countAt));
    }
    reportPixels(state, w);
}

// Counts placements as the search does.
PlacementCount counterCount(const WorstSearch& w, MismatchCounter& counter)
{
    return [&w, &counter](StripSize strip, Point at) { return counter.count(w.picture, w.clip, strip, at, NoLimit); };
}

// memcmp over the same rows of the same 82 placements: the C library's own vector code, the
// bandwidth bound of any comparison.
PlacementCount memcmpCount(const WorstSearch& w)
{
    return [&w](StripSize strip, Point at) {
        const std::int64_t x0 = std::max(0, -at.x), y0 = std::max(0, -at.y);
        const std::size_t bytes = std::size_t(strip.width - StripMargin - x0) * 4;
        std::int64_t unequal = 0;
        for (std::int64_t y = y0; y <= strip.height - 6; ++y)
            unequal += std::memcmp(w.clip.row(int(y)) + 4 * x0, w.picture.row(int(at.y + y)) + 4 * (at.x + x0), bytes) != 0;
        return unequal;
    };
}

// The search and its bound are timed in turn, one search of each after the other, and both
// cases report from that one session, run when the first of them is. The rows fit in the
// shared cache, and on this kind of shared machine how much of it is ours changes from one
// second to the next, which moves the two sides apart by several percent: a hundred rounds
// (about five seconds) take in more than one such spell.
constexpr int SearchRounds = 100;

struct SearchSession {
    std::vector<double> search, bound;  // seconds per whole search
};

const SearchSession& searchSession()
{
    static const SearchSession session = [] {
        WorstSearch w;
        MismatchCounter counter;
        HeadlessStitchHost host;
        const auto once = [&](const PlacementCount& countAt) {
            return [&w, &host, countAt] {
                host.clip = w.start;
                benchmark::DoNotOptimize(
                    BestFitSearch(SearchRadius, 1, w.clip.width(), w.clip.height(), w.layout, NoLimit, host, countAt));
            };
        };
        auto times = bench::timeInTurn({once(counterCount(w, counter)), once(memcmpCount(w))}, SearchRounds);
        return SearchSession{std::move(times[0]), std::move(times[1])};
    }();
    return session;
}

void BM_BestFitWorst(benchmark::State& state)
{
    const SearchSession& s = searchSession();
    bench::reportRounds(state, s.search);
    bench::reportRatio(state, "per_bound", s.search, s.bound);
    reportPixels(state, WorstSearch{});
    state.SetLabel(fastestRowCompare().name);
}

void BM_CompareBound(benchmark::State& state)
{
    bench::reportRounds(state, searchSession().bound);
    reportPixels(state, WorstSearch{});
}

// The same search reading each pixel's colour through the Bitmap, the straightforward way.
void BM_BestFitPerPixel(benchmark::State& state)
{
    WorstSearch w;
    searchRepeatedly(state, w, [&](StripSize strip, Point at) {
        std::int64_t count = 0;
        for (std::int64_t x = std::max(0, -at.x); x <= strip.width - 6; ++x)
            for (std::int64_t y = std::max(0, -at.y); y <= strip.height - 6; ++y)
                if (w.clip.pixel(int(x), int(y)) != w.picture.pixel(int(at.x + x), int(at.y + y)) && ++count > NoLimit)
                    return count;
        return count;
    });
}

BENCHMARK(BM_BestFitWorst)->Name("Stitch/BestFitWorst")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompareBound)->Name("Stitch/CompareBound")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BestFitPerPixel)->Name("Stitch/BestFitPerPixel")->Unit(benchmark::kMillisecond);

// 100 screen clips joined row by row into a 10 x 10 grid with 20 pixels of overlap:
// a 19020 x 10620 Picture.
constexpr int GridSide = 10, HorzStep = 1900, VertStep = 1060;
constexpr int FinalW = HorzStep * (GridSide - 1) + ScreenW, FinalH = VertStep * (GridSide - 1) + ScreenH;

void BM_Join100(benchmark::State& state)
{
    Bitmap clip(ScreenW, ScreenH, PixelFormat::Device);
    clip.fill(Background);
    std::size_t peak = 0, finalBytes = 0;
    for (auto _ : state) {
        Bitmap picture(0, 0, PixelFormat::Device);
        GridCounters counters;
        counters.loadHrzP(GridSide);
        GridLayout layout{HorzStep, VertStep, 0, 0};
        std::int32_t joinCount = 0;
        bool unsaved = false, available = false;
        BusyState busy;
        StitchData data{picture, clip, counters, layout, joinCount, unsaved, available, busy};
        StitchSettings settings;  // Auto off: joins only
        HeadlessStitchHost host;
        class NoQuestions : public Prompter {
            bool ask(const std::string&, const std::string&, BoxIcon, BoxButtons) override { return true; }
            void tell(const std::string&, const std::string&, BoxIcon) override {}
        } prompter;
        for (int i = 0; i < GridSide * GridSide; ++i) {
            host.clip = layout.cellPosition(counters.hCnt(), counters.vCnt());
            host.shown = true;
            StitchBClick(data, settings, host, prompter);
            peak = std::max(peak, picture.storageBytes());
        }
        finalBytes = picture.bytesPerLine() * std::size_t(picture.height());
        if (picture.width() != FinalW || picture.height() != FinalH) state.SkipWithError("wrong Picture size");
        benchmark::DoNotOptimize(picture.row(FinalH - 1));
    }
    state.counters["PeakBytes"] = double(peak);
    state.counters["FinalBytes"] = double(finalBytes);
}

// One pass writing the final Picture's bytes, clip rows side by side, into fresh memory.
void BM_Join100Bound(benchmark::State& state)
{
    Bitmap clip(ScreenW, ScreenH, PixelFormat::Device);
    clip.fill(Background);
    const std::size_t line = Bitmap::lineBytes(FinalW, PixelFormat::Device);
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[line * FinalH]);
        for (int y = 0; y < FinalH; ++y) {
            const std::uint8_t* src = clip.row(y % ScreenH);
            std::uint8_t* dst = pixels.get() + std::size_t(y) * line;
            for (int x = 0; x < FinalW; x += ScreenW) std::memcpy(dst + 4 * std::size_t(x), src, 4 * std::size_t(std::min(ScreenW, FinalW - x)));
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    state.counters["FinalBytes"] = double(line * FinalH);
}

BENCHMARK(BM_Join100)->Name("Stitch/Join100")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Join100Bound)->Name("Stitch/Join100Bound")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qm
