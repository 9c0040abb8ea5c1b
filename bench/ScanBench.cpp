// Scanning an A4 page at 300 dpi in colour from SANE's test backend: the whole acquire command
// into a 24-bit Clip, beside a bare sane_read loop that reads the same frames into memory.
#include "InTurn.h"

#include "platform/Prompter.h"
#include "scan/SaneLibrary.h"
#include "scan/SaneScanner.h"
#include "scan/ScanCommands.h"
#include "scan/ScanSourceChooser.h"
#include "scan/TwainKit.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

// A SANE configuration with only the test backend, set to an A4 colour page at 300 dpi
// (2480 x 3507 pixels).
class A4TestScanner {
public:
    A4TestScanner()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quiltmark-sane-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        std::ofstream(folder_ + "/dll.conf") << "test\n";
        std::ifstream in(SANE_TEST_CONF);
        std::ofstream out(folder_ + "/test.conf");
        const std::vector<std::pair<std::string, std::string>> values = {
            {"mode", "Color"}, {"resolution", "300"}, {"test-picture", "\"Color pattern\""},
            {"geometry_max", "300.0"}, {"br_x", "210.0"}, {"br_y", "297.0"}};
        for (std::string line; std::getline(in, line);) {
            for (const auto& [key, value] : values)
                if (line.starts_with(key + " ")) line = key + " " + value;
            out << line << "\n";
        }
        setenv("SANE_CONFIG_DIR", folder_.c_str(), 1);
    }
    ~A4TestScanner()
    {
        unsetenv("SANE_CONFIG_DIR");
        std::filesystem::remove_all(folder_);
    }

private:
    std::string folder_;
};

// Page faults and context switches per scan over the timed scans, all threads of the process
// counted: where a side spends time beside its own processor time.
class ProcessUsage {
public:
    ProcessUsage() { getrusage(RUSAGE_SELF, &start_); }
    void report(benchmark::State& state) const
    {
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        const double scans = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["faults"] = double(end.ru_minflt + end.ru_majflt - start_.ru_minflt - start_.ru_majflt) / scans;
        state.counters["switches"] =
            double(end.ru_nvcsw + end.ru_nivcsw - start_.ru_nvcsw - start_.ru_nivcsw) / scans;
    }

private:
    rusage start_{};
};

class SilentPrompter : public Prompter {
public:
    bool ask(const std::string&, const std::string&, BoxIcon, BoxButtons) override { return false; }
    void tell(const std::string&, const std::string& text, BoxIcon) override { failure = text; }
    std::string failure;
};

class NoChooser : public SourceChooser {
public:
    std::optional<std::size_t> choose(const std::vector<SourceInfo>&, std::optional<std::size_t>) override { return {}; }
};

// The window's part without a window: waiting is sleeping until the reading thread wakes us.
class WaitingHost : public ScanHost {
public:
    void processEvents() override
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return woken_; });
        woken_ = false;
    }
    void wake() override
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }
    bool quitRequested() const override { return false; }
    void hideHelp() override {}
    void hideClip() override {}
    void presentClip() override { ++presented; }
    void bringUp() override {}
    void scanStarted(const std::string&) override {}
    void scanProgress(long long, long long) override {}
    bool cancelRequested() const override { return false; }
    void scanEnded() override {}
    int presented = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

// The acquire command into a 24-bit Clip, as Ctrl+T runs it from the window.
class AcquireCommand {
public:
    bool scan()
    {
        Aquire1Click({twain_, sane_, chooser_}, "sane:test:0", clip_, PixelFormat::Bit24, host_);
        benchmark::DoNotOptimize(clip_.row(0));
        // 210 x 297 mm at 300 dpi.
        return prompter_.failure.empty() && clip_.width() == 2480 && clip_.height() == 3507;
    }
    std::string failure() const
    {
        return "no A4 page: " + std::to_string(clip_.width()) + "x" + std::to_string(clip_.height()) + " " +
               prompter_.failure;
    }
    std::int64_t bytes() const { return std::int64_t(clip_.width()) * clip_.height() * 3; }

private:
    SilentPrompter prompter_;
    NoChooser dialog_;
    ScanSourceChooser chooser_{dialog_};
    WaitingHost host_;
    TwainKit twain_{prompter_, chooser_, host_, {"/nonexistent/libtwaindsm.so.2"}};
    SaneScanner sane_{prompter_};
    Bitmap clip_{16, 16, PixelFormat::Bit24};
};

// The same SANE work bare: load and start SANE, open the device, read every frame into memory,
// close down.
class BareReadLoop {
public:
    bool scan()
    {
        std::unique_ptr<SaneLibrary> lib = SaneLibrary::load(saneLibraryCandidates());
        if (!lib || lib->init() != sane::SANE_STATUS_GOOD) return false;
        sane::SANE_Handle handle = nullptr;
        if (lib->open("test:0", &handle) != sane::SANE_STATUS_GOOD) return false;
        sane::SANE_Parameters params{};
        for (bool last = false; !last;) {
            lib->start(handle);
            lib->getParameters(handle, &params);
            image_.resize(std::size_t(params.bytes_per_line) * std::size_t(params.lines));
            std::size_t at = 0;
            sane::SANE_Int length = 0;
            while (lib->read(handle, buffer_.data(), sane::SANE_Int(buffer_.size()), &length) == sane::SANE_STATUS_GOOD) {
                const std::size_t n = std::min(std::size_t(length), image_.size() - at);
                std::copy_n(buffer_.data(), n, image_.data() + at);
                at += n;
            }
            last = params.last_frame;
        }
        lib->cancel(handle);
        lib->close(handle);
        benchmark::DoNotOptimize(image_.data());
        return true;
    }
    std::string failure() const { return "no SANE test device"; }
    std::int64_t bytes() const { return std::int64_t(image_.size()); }

private:
    std::vector<sane::SANE_Byte> image_;
    std::vector<sane::SANE_Byte> buffer_ = std::vector<sane::SANE_Byte>(256 * 1024);
};

// Both sides are timed once their memory exists: the bare loop keeps its image from the first
// read on, the command alternates two bitmaps (the new Clip and the one it replaced, which the
// scanner takes back for the next page), so it needs two scans.
constexpr int WarmUpScans = 2;

template <typename Side>
void scanPageAfterPage(benchmark::State& state)
{
    const A4TestScanner config;
    Side side;
    for (int i = 0; i < WarmUpScans; ++i)
        if (!side.scan()) {
            state.SkipWithError(side.failure().c_str());
            return;
        }
    const ProcessUsage usage;
    for (auto _ : state)
        if (!side.scan()) {
            state.SkipWithError(side.failure().c_str());
            return;
        }
    usage.report(state);
    state.SetBytesProcessed(state.iterations() * side.bytes());
}

void Scan_SaneTestA4Color(benchmark::State& state) { scanPageAfterPage<AcquireCommand>(state); }
BENCHMARK(Scan_SaneTestA4Color)->Name("Scan/SaneTestA4Color")->Unit(benchmark::kMillisecond)->UseRealTime();

void Scan_SaneTestA4ColorRaw(benchmark::State& state) { scanPageAfterPage<BareReadLoop>(state); }
BENCHMARK(Scan_SaneTestA4ColorRaw)->Name("Scan/SaneTestA4ColorRaw")->Unit(benchmark::kMillisecond)->UseRealTime();

// One side in a process of its own that scans whenever it is asked and answers with the
// seconds the scan took (negative when it failed). Two sides can so take turns, each with its
// own SANE, as two programs on the same machine would.
class ScanProcess {
public:
    template <typename Side>
    static std::unique_ptr<ScanProcess> start()
    {
        auto process = std::unique_ptr<ScanProcess>(new ScanProcess);
        int ask[2], answer[2];
        if (pipe(ask) != 0) return nullptr;
        if (pipe(answer) != 0) {
            close(ask[0]);
            close(ask[1]);
            return nullptr;
        }
        process->pid_ = fork();
        if (process->pid_ == 0) {
            close(ask[1]);
            close(answer[0]);
            Side side;
            for (char c; read(ask[0], &c, 1) == 1;) {
                const auto begin = std::chrono::steady_clock::now();
                const bool scanned = side.scan();
                const double seconds =
                    scanned ? std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() : -1;
                if (write(answer[1], &seconds, sizeof seconds) != sizeof seconds) break;
            }
            _exit(0);
        }
        close(ask[0]);
        close(answer[1]);
        process->ask_ = ask[1];
        process->answer_ = answer[0];
        return process->pid_ > 0 ? std::move(process) : nullptr;
    }
    ~ScanProcess()
    {
        close(ask_);
        close(answer_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    // Seconds of one scan; negative when it failed or the process is gone.
    double scan()
    {
        double seconds = -1;
        if (write(ask_, "s", 1) != 1 || read(answer_, &seconds, sizeof seconds) != sizeof seconds) return -1;
        return seconds;
    }

private:
    ScanProcess() = default;
    pid_t pid_ = -1;
    int ask_ = -1;
    int answer_ = -1;
};

// Both sides by turns, page after page, the side that starts a round changing every round: a
// change in the load of a shared machine falls on both alike, so the median of the round-by-round
// ratios holds still where two times taken one after the other do not. The time is the
// command's median round; "raw_ms" the bare loop's, "ratio" the command's over the bare loop's.
void Scan_SaneTestA4ColorInTurn(benchmark::State& state)
{
    const A4TestScanner config;
    // The second process holds the ends of the first one's pipes too, so it must end first: the
    // array goes in reverse order.
    std::unique_ptr<ScanProcess> sides[] = {ScanProcess::start<AcquireCommand>(), ScanProcess::start<BareReadLoop>()};
    if (!sides[0] || !sides[1]) {
        state.SkipWithError("no process for a side");
        return;
    }
    constexpr int Rounds = 30;
    std::vector<double> seconds[2];
    for (int round = -WarmUpScans; round < Rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int s = (k + round + WarmUpScans) % 2;
            const double t = sides[s]->scan();
            if (t < 0) {
                state.SkipWithError("a side's scan failed");
                return;
            }
            if (round >= 0) seconds[s].push_back(t);
        }
    }
    bench::reportRounds(state, seconds[0]);
    state.counters["raw_ms"] = bench::median(seconds[1]) * 1000;
    bench::reportRatio(state, "ratio", seconds[0], seconds[1]);
}
BENCHMARK(Scan_SaneTestA4ColorInTurn)
    ->Name("Scan/SaneTestA4ColorInTurn")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace qm
