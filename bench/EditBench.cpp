// The Picture's quarter turn against a plain copy of the same bytes (the bound no transform
// can beat), for each pixel size, and against moving one pixel at a time in source order. The
// destinations are allocated once, outside the timed loops, so that the figures are the
// transforms alone.
#include "InTurn.h"
#include "editing/RotateBitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int LargeWidth = 16000;
constexpr int LargeHeight = 12000;

qm::Bitmap largePicture(qm::PixelFormat format = qm::PixelFormat::Bit32)
{
    qm::Bitmap b(LargeWidth, LargeHeight, format);
    for (int y = 0; y < b.height(); ++y) {
        auto* row = b.row(y);
        for (std::size_t i = 0; i < b.bytesPerLine(); ++i) row[i] = std::uint8_t(i * 7 + std::size_t(y));
    }
    return b;
}

void setBytesProcessed(benchmark::State& state, const qm::Bitmap& b)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.bytesPerLine()) * b.height());
}

void setBytesProcessed(benchmark::State& state, qm::PixelFormat format)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(qm::Bitmap::lineBytes(LargeWidth, format)) * LargeHeight);
}

// The turn of one pixel format and the copy of the same bytes are timed in turn, one of each
// after the other, and both cases report from that one session, run when the first of them is.
constexpr int TurnRounds = 11;

struct TurnSession {
    std::vector<double> turn, copy;  // seconds per whole picture
};

TurnSession runTurnSession(qm::PixelFormat format)
{
    const qm::Bitmap src = largePicture(format);
    qm::Bitmap copied(LargeWidth, LargeHeight, format);
    qm::Bitmap turned(LargeHeight, LargeWidth, format);
    const std::size_t bytes = src.bytesPerLine();
    auto times = qm::bench::timeInTurn(
        {[&] {
             qm::turnQuarterInto(src, turned, true);
             benchmark::DoNotOptimize(turned.row(0));
             benchmark::ClobberMemory();
         },
         [&] {
             for (int y = 0; y < src.height(); ++y) std::memcpy(copied.row(y), src.row(y), bytes);
             benchmark::DoNotOptimize(copied.row(0));
             benchmark::ClobberMemory();
         }},
        TurnRounds);
    return {std::move(times[0]), std::move(times[1])};
}

const TurnSession& turnSession(qm::PixelFormat format)
{
    static std::map<qm::PixelFormat, TurnSession> sessions;
    auto it = sessions.find(format);
    if (it == sessions.end()) it = sessions.emplace(format, runTurnSession(format)).first;
    return it->second;
}

// A plain copy of the picture's bytes, row by row: the bound no transform can beat.
void Edit_CopyBound(benchmark::State& state, qm::PixelFormat format)
{
    qm::bench::reportRounds(state, turnSession(format).copy);
    setBytesProcessed(state, format);
}

void Edit_Rotate90Large(benchmark::State& state, qm::PixelFormat format)
{
    const TurnSession& s = turnSession(format);
    qm::bench::reportRounds(state, s.turn);
    qm::bench::reportRatio(state, "per_copy", s.turn, s.copy);
    setBytesProcessed(state, format);
}

// One pixel at a time: source rows top to bottom, columns left to right, each pixel's bytes
// written to its place in the turned bitmap.
void Edit_Rotate90PerPixel(benchmark::State& state)
{
    const qm::Bitmap src = largePicture();
    qm::Bitmap dst(LargeHeight, LargeWidth, qm::PixelFormat::Bit32);
    const std::size_t c = 4;
    const int newWidth = src.height();
    for (auto _ : state) {
        for (int y = 0; y < src.height(); ++y) {
            const std::uint8_t* row = src.row(y);
            for (int x = 0; x < src.width(); ++x)
                std::memcpy(dst.row(x) + c * std::size_t(newWidth - 1 - y), row + c * std::size_t(x), c);
        }
        benchmark::DoNotOptimize(dst.row(0));
        benchmark::ClobberMemory();
    }
    setBytesProcessed(state, src);
}

// The whole command as the menu runs it: the turned bitmap is allocated (and its pages
// touched) on every call, which the figures above leave out.
void Edit_RotateBitmapCommand(benchmark::State& state)
{
    qm::Bitmap picture = largePicture();
    for (auto _ : state) {
        qm::RotateBitmap(picture, qm::RotateMode::RotateCw90);
        benchmark::DoNotOptimize(picture.row(0));
    }
    setBytesProcessed(state, picture);
    state.counters["ScratchBytes"] = double(qm::rotateScratchBytes(picture, qm::RotateMode::RotateCw90));
}

}  // namespace

// Each pixel size beside the copy of its own bytes; 32 bits is the Picture of a screen grab.
#define QM_TURN_CASES(bits, suffix)                                                                            \
    BENCHMARK_CAPTURE(Edit_Rotate90Large, bits, qm::PixelFormat::Bit##bits)                                   \
        ->Name("Edit/Rotate90Large" suffix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);   \
    BENCHMARK_CAPTURE(Edit_CopyBound, bits, qm::PixelFormat::Bit##bits)                                       \
        ->Name("Edit/CopyBound" suffix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
QM_TURN_CASES(32, "");
QM_TURN_CASES(24, "24");
QM_TURN_CASES(16, "16");
QM_TURN_CASES(8, "8");
#undef QM_TURN_CASES
BENCHMARK(Edit_Rotate90PerPixel)->Name("Edit/Rotate90PerPixel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Edit_RotateBitmapCommand)->Name("Edit/RotateBitmapCommand")->Unit(benchmark::kMillisecond)->UseRealTime();
