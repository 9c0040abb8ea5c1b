// The screen grab through our platform layer beside Qt's own, and cutting a Clip out of the
// screen image. The grabs need an X display and skip themselves without one.
#include "BenchApp.h"

#include "capture/ScreenCopy.h"
#include "platform/XcbScreen.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <memory>

namespace {

// Runs the lambda once, on the first call. A constructor that throws leaves a null pointer in the
// static, so later calls return null without trying to connect again.
qm::XcbScreen* sharedScreen()
{
    static std::unique_ptr<qm::XcbScreen> screen = [] {
        try {
            return std::make_unique<qm::XcbScreen>();
        } catch (const std::exception&) {
            return std::unique_ptr<qm::XcbScreen>();
        }
    }();
    return screen.get();
}

void ScreenGrab(benchmark::State& state)
{
    // A set DISPLAY proves only that a display is named. The connection can still fail, so null
    // covers both cases.
    qm::XcbScreen* screen = qm::bench::haveDisplay() ? sharedScreen() : nullptr;
    if (!screen) {
        state.SkipWithError("no X display: set DISPLAY (e.g. an Xvfb 1920x1080x24) to measure the screen grab");
        return;
    }
    // The capture's screen image: the display's own format, reused from grab to grab.
    qm::Bitmap image(0, 0, qm::PixelFormat::Device);
    for (auto _ : state) {
        qm::GrabDesktop(*screen, image);
        benchmark::DoNotOptimize(image.row(0));
    }
    state.SetLabel(std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                   (screen->usesSharedMemory() ? " shared memory" : " GetImage"));
    // Size and stride are read after the loop, because the image is 0x0 until the first grab fills
    // it.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.bytesPerLine()) * image.height());
}
// Real time, since part of a grab is done by the X server, whose work this process's processor
// time would leave out.
BENCHMARK(ScreenGrab)->Name("Capture/ScreenGrab")->Unit(benchmark::kMillisecond)->UseRealTime();

void ScreenGrabQt(benchmark::State& state)
{
    if (!qm::bench::haveDisplay()) {
        state.SkipWithError("no X display: set DISPLAY (e.g. an Xvfb 1920x1080x24) to measure Qt's screen grab");
        return;
    }
    qm::bench::ensureQtApp();
    // A set DISPLAY does not settle the platform: ensureQtApp keeps an application that already
    // exists and leaves a QT_QPA_PLATFORM from the environment alone. Without this check another
    // platform's grab could be reported as X's.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QGuiApplication::primaryScreen()) {
        state.SkipWithError("Qt does not run on the X display here (QT_QPA_PLATFORM?)");
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize size;
    for (auto _ : state) {
        QPixmap pixmap = screen->grabWindow(0);
        size = pixmap.size();
        benchmark::DoNotOptimize(pixmap);
    }
    state.SetLabel(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size.width() * size.height() * 4);
}
BENCHMARK(ScreenGrabQt)->Name("Capture/ScreenGrabQt")->Unit(benchmark::kMillisecond)->UseRealTime();

void CutClip(benchmark::State& state)
{
    // A full-HD screen image and the 24-bit Clip of a true-colour display.
    qm::Bitmap image(1920, 1080, qm::PixelFormat::Device);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.row(y);
        // Fills every byte, padding included, before the timing starts. The value wraps at 256:
        // byte 10 of row 20 gets 70 + 260 = 330, stored as 74.
        for (std::size_t i = 0; i < image.bytesPerLine(); ++i) row[i] = std::uint8_t(i * 7 + std::size_t(y) * 13);
    }
    qm::Bitmap clip(0, 0, qm::PixelFormat::Bit24);
    // Left, top, right and bottom edges: 1760 - 160 = 1600 wide and 990 - 90 = 900 high, the size
    // the byte count below repeats by hand. Change them together.
    const qm::Rect area{160, 90, 1760, 990};
    for (auto _ : state) {
        qm::CutClip(image, area, clip);
        benchmark::DoNotOptimize(clip.row(0));
    }
    // Counts four bytes for each pixel of the area, 5,760,000 an iteration, not the three that a
    // 24-bit Clip pixel takes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1600 * 900 * 4);
}
BENCHMARK(CutClip)->Name("Capture/CutClip")->Unit(benchmark::kMillisecond);

}  // namespace
