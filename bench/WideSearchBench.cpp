// The wide search beside the best-fit search it follows and beside counting every offset, and
// the command line's stitching of a whole grid beside plain joins.

#include "LongDocuments.h"
#include "ScreenLikePicture.h"
#include "batch/BatchStitcher.h"
#include "image/Bitmap.h"
#include "stitch/MismatchCounter.h"
#include "stitch/PictureCoverage.h"
#include "stitch/WideSearch.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace qm {
namespace {

constexpr int ScreenW = 1920, ScreenH = 1080;
constexpr int AErrors = 100;
// The Clip's true place and its grid cell (HorzStep 400 at cell (1, 0)).
constexpr Point TruePlace{650, 180}, GridCell{400, 0};

Bitmap cut(const Bitmap& from, int x, int y, int width, int height)
{
    Bitmap part(width, height, from.format());
    part.copyRect(from, {x, y, x + width, y + height}, 0, 0);
    return part;
}

// A screen-like document: the first Clip is the Picture, the second lies 250 right and 180 down
// of its grid cell.
struct WideCase {
    Bitmap document = bench::makeScreenLikePicture(TruePlace.x + ScreenW, TruePlace.y + ScreenH);
    Bitmap picture = cut(document, 0, 0, ScreenW, ScreenH);
    Bitmap clip = cut(document, TruePlace.x, TruePlace.y, ScreenW, ScreenH);
    PictureCoverage coverage;

    WideCase()
    {
        coverage.clear();
        coverage.add({0, 0, ScreenW, ScreenH});
    }
};

void BM_WideSearch(benchmark::State& state)
{
    WideCase w;
    for (auto _ : state) {
        const auto fit = WideSearch(w.picture, w.clip, w.coverage, GridCell, AErrors, [] {});
        if (!fit || fit->at != TruePlace) state.SkipWithError("the Clip's place was not found");
    }
}

// The same Clip mirrored: nothing fits, every place a shared run names is tried.
void BM_WideSearchNoFit(benchmark::State& state)
{
    WideCase w;
    Bitmap mirrored(ScreenW, ScreenH, w.clip.format());
    for (int x = 0; x < ScreenW; ++x) mirrored.copyRect(w.clip, {x, 0, x + 1, ScreenH}, ScreenW - 1 - x, 0);
    for (auto _ : state) {
        if (WideSearch(w.picture, mirrored, w.coverage, GridCell, AErrors, [] {}))
            state.SkipWithError("a mirrored Clip fitted");
    }
}

// The counter at every offset where the Clip overlaps the Picture by 16 columns and rows,
// each count over the overlap stopping once above AErrors.
void BM_WideSearchBrute(benchmark::State& state)
{
    WideCase w;
    MismatchCounter counter;
    counter.startRuns(w.picture, w.clip);
    const int m = WideSearchMinOverlap;
    for (auto _ : state) {
        std::int64_t fits = 0;
        for (int y = m - ScreenH; y <= ScreenH - m; ++y) {
            for (int x = m - ScreenW; x <= ScreenW - m; ++x) {
                const int left = std::max(x, 0), right = std::min(x + ScreenW, ScreenW);
                const int top = std::max(y, 0), bottom = std::min(y + ScreenH, ScreenH);
                std::int64_t count = 0;
                for (int row = top; row < bottom && count <= AErrors; ++row)
                    count += std::int64_t(counter.differingPixels(w.picture, w.clip, row, row - y, left, left - x,
                                                                  std::size_t(right - left)));
                fits += count <= AErrors;
            }
        }
        if (fits != 1) state.SkipWithError("not exactly one place fits");
    }
    state.counters["Offsets"] = double(2 * (ScreenW - m) + 1) * double(2 * (ScreenH - m) + 1);
}

// A terminal session of 1100 x 40000 that repeats itself everywhere (prompts, blank lines, the
// same words): the Clip's place lies 60 screens down and 200 rows above its grid cell, as after
// a last scroll that moved less than the others.
void BM_WideSearchTall(benchmark::State& state)
{
    constexpr int W = 1100, ClipH = 639, DocH = 40000;
    const Bitmap doc = test::longDocument(test::LongKind::Terminal, W, DocH, 5);
    const Point truePlace{0, 60 * ClipH};
    const Bitmap picture = cut(doc, 0, 0, W, truePlace.y + 400);
    const Bitmap clip = cut(doc, 0, truePlace.y, W, ClipH);
    PictureCoverage coverage;
    coverage.clear();
    coverage.add({0, 0, W, picture.height()});
    for (auto _ : state) {
        const auto fit = WideSearch(picture, clip, coverage, {0, truePlace.y + 200}, AErrors, [] {});
        if (!fit || fit->at != truePlace) state.SkipWithError("the Clip's place was not found");
    }
}

BENCHMARK(BM_WideSearch)->Name("Stitch/WideSearch")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideSearchNoFit)->Name("Stitch/WideSearchNoFit")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideSearchTall)->Name("Stitch/WideSearchTall")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideSearchBrute)->Name("Stitch/WideSearchBrute")->Unit(benchmark::kMillisecond)->Iterations(1);

// 100 screen Clips on a 10 x 10 grid 1900 across and 1060 down, as Stitch/Join100 joins them,
// but with the steps unknown: the grid starts at the default 400 and 300, the wide search finds
// the second Clip of each direction and the rest land through the best-fit search. The
// document repeats a screen-like picture of 19100 x 1700, so no row of Clips repeats itself
// (a repeat nearer the grid cell than the true place would be the nearer fit); cutting the
// Clips is not timed.
void BM_BatchStitch100(benchmark::State& state)
{
    constexpr int Side = 10, StepX = 1900, StepY = 1060;
    const Bitmap tile = bench::makeScreenLikePicture(19100, 1700);
    const auto clipAt = [&](int x, int y) {
        Bitmap clip(ScreenW, ScreenH, tile.format());
        for (int row = 0; row < ScreenH; ++row) {
            const int ty = (y + row) % tile.height();
            for (int done = 0; done < ScreenW;) {
                const int tx = (x + done) % tile.width();
                const int n = std::min(ScreenW - done, tile.width() - tx);
                clip.copyRect(tile, {tx, ty, tx + n, ty + 1}, done, row);
                done += n;
            }
        }
        return clip;
    };
    for (auto _ : state) {
        StitchPlan plan;
        plan.columns = Side;
        plan.errors = AErrors;
        BatchStitcher stitcher(plan, Side * Side);
        for (int i = 0; i < Side * Side; ++i) {
            state.PauseTiming();
            Bitmap clip = clipAt(StepX * (i % Side), StepY * (i / Side));
            state.ResumeTiming();
            stitcher.join(std::move(clip), "clip");
        }
        const Bitmap& p = stitcher.picture();
        if (p.width() != StepX * (Side - 1) + ScreenW || p.height() != StepY * (Side - 1) + ScreenH ||
            stitcher.layout() != GridLayout{StepX, StepY, 0, 0}) {
            state.SkipWithError("the grid was not found");
            break;  // the timer may not be paused once the case has failed
        }
    }
}

BENCHMARK(BM_BatchStitch100)->Name("Batch/Stitch100")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qm
