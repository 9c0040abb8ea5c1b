// The real window saving the large screen-like Picture through its save command, while the
// picture view is asked to repaint every 5 ms, as a window being uncovered again and again
// would be. MaxRepaintGapMs is the longest time the window went without painting during the
// save: the user sees a frozen window for that long.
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
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

struct SilentPrompter : Prompter {
    bool ask(const std::string&, const std::string&, BoxIcon, BoxButtons) override { return true; }
    void tell(const std::string&, const std::string& text, BoxIcon) override { failure = text; }
    std::string failure;
};

struct AnsweringDialogs : FileDialogs {
    std::optional<std::string> openPicture(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest&) override { return SaveDialogAnswer{path, 0}; }
    std::string path;
};

void SaveResponsive(benchmark::State& state)
{
    bench::ensureQtApp();
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    FakeScreen screen(7680, 4320);
    screen.pixels = bench::makeScreenLikePicture(7680, 4320);
    FakeHotKey hotKey;
    FakeClipboard clipboard;
    SilentPrompter prompter;
    AnsweringDialogs dialogs;
    dialogs.path = dir.filePath(QStringLiteral("responsive.png")).toStdString();
    T_Form1 form(PlatformServices{screen, hotKey, clipboard, prompter, dialogs, [] { return true; }}, {"-h"});
    form.runCommand([&] { form.CaptureClick(); });
    form.StitchBClick();
    form.show();
    form.resize(1280, 800);
    QCoreApplication::processEvents();
    if (form.picture().width() != 7680) {
        state.SkipWithError("the window did not make the Picture");
        return;
    }
    bench::RepaintClock clock(form.pictureView()->viewport());
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        form.findChild<QToolButton*>(QStringLiteral("SaveB"))->click();
        worst = std::max(worst, clock.longestGapMs(start, Clock::now()));
    }
    if (!prompter.failure.empty()) state.SkipWithError(prompter.failure.c_str());
    state.counters["MaxRepaintGapMs"] = worst;
    state.counters["FileBytes"] = double(std::filesystem::file_size(dialogs.path));
    form.ExitNoSave1Click();
}

}  // namespace

BENCHMARK(SaveResponsive)->Name("App/SaveResponsive")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
