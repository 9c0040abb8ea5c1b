// A full-screen grab in a Wayland session through the screenshot portal, beside the compositor's
// own screenshot tool grim writing the same screen to a PNG file (what the portal does inside).
// Both need a Wayland session with the portal (bench/wayland_bench.sh runs them in the test
// session) and skip themselves without one.
#include "BenchApp.h"

#include "capture/ScreenCopy.h"
#include "core/CommandError.h"
#include "image/PictureReader.h"
#include "platform/PortalScreen.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

bool haveWayland()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

void PortalGrab(benchmark::State& state)
{
    if (!haveWayland()) {
        state.SkipWithError("no Wayland session: run bench/wayland_bench.sh");
        return;
    }
    qm::bench::ensureQtApp();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        state.SkipWithError("no desktop portal on the session bus");
        return;
    }
    try {
        // The screen's size from a first screenshot: the benchmark's Qt runs offscreen.
        const qm::Bitmap first = qm::PortalScreen(bus, {0, 0, 1, 1}).screenshot();
        qm::PortalScreen screen(bus, {0, 0, first.width(), first.height()});
        qm::Bitmap image(0, 0, qm::PixelFormat::Device);
        for (auto _ : state) {
            qm::GrabDesktop(screen, image);
            benchmark::DoNotOptimize(image.row(0));
        }
        state.SetLabel(std::to_string(image.width()) + "x" + std::to_string(image.height()));
    } catch (const qm::CommandError& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(PortalGrab)->Name("Capture/PortalGrab")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void GrimGrab(benchmark::State& state)
{
    if (!haveWayland()) {
        state.SkipWithError("no Wayland session: run bench/wayland_bench.sh");
        return;
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen.png"));
    for (auto _ : state) {
        QProcess grim;
        grim.start(QStringLiteral("grim"), {file});
        if (!grim.waitForFinished(30000) || grim.exitStatus() != QProcess::NormalExit || grim.exitCode() != 0) {
            state.SkipWithError("grim failed");
            return;
        }
    }
}
BENCHMARK(GrimGrab)->Name("Capture/GrimGrab")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

// Our own part of a portal grab: reading the PNG file the portal wrote (here grim's) into the
// screen image.
void PortalPngRead(benchmark::State& state)
{
    if (!haveWayland()) {
        state.SkipWithError("no Wayland session: run bench/wayland_bench.sh");
        return;
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen.png"));
    QProcess grim;
    grim.start(QStringLiteral("grim"), {file});
    if (!grim.waitForFinished(30000) || grim.exitCode() != 0) {
        state.SkipWithError("grim failed");
        return;
    }
    const std::string path = file.toStdString();
    for (auto _ : state) {
        qm::Bitmap shot = qm::readPicture(path);
        benchmark::DoNotOptimize(shot.row(0));
    }
}
BENCHMARK(PortalPngRead)->Name("Capture/PortalPngRead")->Unit(benchmark::kMillisecond)->UseRealTime();
