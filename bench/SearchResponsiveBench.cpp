// The real window running its searches over a large overlap, while the picture view is asked
// to repaint every 5 ms. MaxRepaintGapMs is the longest time the window went without painting
// during one stitch: the user sees a frozen window for that long; BarUpdates counts the moves of
// the Status box's progress bar, which shows once a stitch has run half a second.
//
// The Picture is one 7680 x 4320 screen-like Clip; the next Clip waits at cell (1, 0), an
// overlap of 7280 x 4320, and fits nowhere near it, so the stitch ends with the poor-fit
// question, which is cancelled and leaves the Clip where it was for the next round.
// - App/SearchResponsive: the best-fit search alone, with Auto Errors at 20 million, so each of
//   its 82 counts compares some 20 million pixels before it gives up;
// - App/WideSearchResponsive: the best fit gives up at once (Auto Errors 100) and the wide
//   search looks over the whole Picture for a mirrored Clip that fits nowhere.
#include "BenchApp.h"
#include "RepaintClock.h"
#include "ScreenLikePicture.h"

#include "app/T_Form1.h"
#include "platform/FakeClipboard.h"
#include "platform/FakeHotKey.h"
#include "platform/FakeScreen.h"
#include "platform/FileDialogs.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

constexpr int ScreenW = 7680, ScreenH = 4320;

// Cancels the poor-fit question.
struct CancellingPrompter : Prompter {
    bool ask(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        ++questions;
        return false;
    }
    void tell(const std::string&, const std::string& text, BoxIcon) override { failure = text; }
    int questions = 0;
    std::string failure;
};

struct NoDialogs : FileDialogs {
    std::optional<std::string> openPicture(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest&) override { return std::nullopt; }
};

Bitmap mirrored(const Bitmap& b)
{
    Bitmap m(b.width(), b.height(), b.format());
    for (int x = 0; x < b.width(); ++x) m.copyRect(b, {x, 0, x + 1, b.height()}, b.width() - 1 - x, 0);
    return m;
}

void searchResponsive(benchmark::State& state, int aErrors, bool wideSearch)
{
    bench::ensureQtApp();
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("quiltmark")));
    QFile ini(dir.filePath(QStringLiteral("quiltmark/dedizizu.ini")));
    const std::string settings = "[CAPTUREINFO]\nAuto Mode=1\nMax Auto Error=" + std::to_string(aErrors) +
                                 "\nWide Search=" + (wideSearch ? "1" : "0") + "\nHorz Panes=0\nPop Up=0\nDelay=1\n";
    if (!ini.open(QIODevice::WriteOnly) || ini.write(settings.data(), qint64(settings.size())) < 0) {
        state.SkipWithError("cannot write the settings");
        return;
    }
    ini.close();

    FakeScreen screen(ScreenW, ScreenH);
    screen.pixels = bench::makeScreenLikePicture(ScreenW, ScreenH);
    FakeHotKey hotKey;
    FakeClipboard clipboard;
    CancellingPrompter prompter;
    NoDialogs dialogs;
    T_Form1 form(PlatformServices{screen, hotKey, clipboard, prompter, dialogs, [] { return true; }}, {"-h"});
    form.runCommand([&] { form.CaptureClick(); });
    form.StitchBClick();
    if (wideSearch) screen.pixels = mirrored(screen.pixels);
    form.show();
    form.resize(1280, 800);
    form.runCommand([&] { form.CaptureClick(); });
    QCoreApplication::processEvents();
    if (form.joinCount() != 1 || !form.clipAvailable()) {
        state.SkipWithError("the window did not make the Picture and the next Clip");
        return;
    }

    bench::RepaintClock clock(form.pictureView()->viewport());
    int barUpdates = 0;
    QObject::connect(form.progressDisplay().bar(), &QProgressBar::valueChanged, [&] { ++barUpdates; });
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        form.runCommand([&] { form.StitchBClick(); });
        worst = std::max(worst, clock.longestGapMs(start, Clock::now()));
    }
    if (!prompter.failure.empty()) state.SkipWithError(prompter.failure.c_str());
    if (prompter.questions != int(state.iterations())) state.SkipWithError("a stitch did not end with the question");
    state.counters["MaxRepaintGapMs"] = worst;
    state.counters["BarUpdates"] = barUpdates;
    form.ExitNoSave1Click();
}

void SearchResponsive(benchmark::State& state) { searchResponsive(state, 20'000'000, false); }
void WideSearchResponsive(benchmark::State& state) { searchResponsive(state, 100, true); }

}  // namespace

BENCHMARK(SearchResponsive)->Name("App/SearchResponsive")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(WideSearchResponsive)->Name("App/WideSearchResponsive")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
