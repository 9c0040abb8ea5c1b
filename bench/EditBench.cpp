// The Picture's quarter turn against a plain copy of the same bytes (the bound no transform
// can beat) and against moving one pixel at a time in source order. The destinations are
// allocated once, outside the timed loops, so that the figures are the transforms alone.
#include "editing/RotateBitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int LargeWidth = 16000;
constexpr int LargeHeight = 12000;

qm::Bitmap largePicture()
{
    qm::Bitmap b(LargeWidth, LargeHeight, qm::PixelFormat::Bit32);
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

void Edit_CopyBound(benchmark::State& state)
{
    const qm::Bitmap src = largePicture();
    qm::Bitmap dst(LargeWidth, LargeHeight, qm::PixelFormat::Bit32);
    const std::size_t bytes = src.bytesPerLine();
    for (auto _ : state) {
        for (int y = 0; y < src.height(); ++y) std::memcpy(dst.row(y), src.row(y), bytes);
        benchmark::DoNotOptimize(dst.row(0));
        benchmark::ClobberMemory();
    }
    setBytesProcessed(state, src);
}

void Edit_Rotate90Large(benchmark::State& state)
{
    const qm::Bitmap src = largePicture();
    qm::Bitmap dst(LargeHeight, LargeWidth, qm::PixelFormat::Bit32);
    for (auto _ : state) {
        qm::turnQuarterInto(src, dst, true);
        benchmark::DoNotOptimize(dst.row(0));
        benchmark::ClobberMemory();
    }
    setBytesProcessed(state, src);
    state.counters["ScratchBytes"] = double(qm::rotateScratchBytes(src, qm::RotateMode::RotateCw90));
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

BENCHMARK(Edit_CopyBound)->Name("Edit/CopyBound")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Edit_Rotate90Large)->Name("Edit/Rotate90Large")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Edit_Rotate90PerPixel)->Name("Edit/Rotate90PerPixel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Edit_RotateBitmapCommand)->Name("Edit/RotateBitmapCommand")->Unit(benchmark::kMillisecond)->UseRealTime();
