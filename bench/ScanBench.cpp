// Scanning an A4 page at 300 dpi in colour from SANE's test backend: the whole acquire command
// into a 24-bit Clip, beside a bare sane_read loop that reads the same frames into memory.
#include "platform/Prompter.h"
#include "scan/SaneLibrary.h"
#include "scan/SaneScanner.h"
#include "scan/ScanCommands.h"
#include "scan/ScanSourceChooser.h"
#include "scan/TwainKit.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

void Scan_SaneTestA4Color(benchmark::State& state)
{
    const A4TestScanner config;
    SilentPrompter prompter;
    NoChooser dialog;
    ScanSourceChooser chooser(dialog);
    WaitingHost host;
    TwainKit twain(prompter, chooser, host, {"/nonexistent/libtwaindsm.so.2"});
    SaneScanner sane(prompter);
    Bitmap clip(16, 16, PixelFormat::Bit24);
    // Both sides are timed once their memory is there: the command needs two scans for it, the
    // new Clip's and the one it replaces, which the scanner takes back for the next page.
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        Aquire1Click({twain, sane, chooser}, "sane:test:0", clip, PixelFormat::Bit24, host);
    const ProcessUsage usage;
    for (auto _ : state) {
        Aquire1Click({twain, sane, chooser}, "sane:test:0", clip, PixelFormat::Bit24, host);
        benchmark::DoNotOptimize(clip.row(0));
    }
    // 210 x 297 mm at 300 dpi.
    if (!prompter.failure.empty() || clip.width() != 2480 || clip.height() != 3507)
        state.SkipWithError(("no A4 page: " + std::to_string(clip.width()) + "x" + std::to_string(clip.height()) +
                             " " + prompter.failure).c_str());
    usage.report(state);
    state.SetBytesProcessed(state.iterations() * std::int64_t(clip.width()) * clip.height() * 3);
}
BENCHMARK(Scan_SaneTestA4Color)->Name("Scan/SaneTestA4Color")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same: load and start SANE, open the device, read every frame into memory, close down.
bool readRaw(std::vector<sane::SANE_Byte>& image, std::vector<sane::SANE_Byte>& buffer)
{
    std::unique_ptr<SaneLibrary> lib = SaneLibrary::load(saneLibraryCandidates());
    if (!lib || lib->init() != sane::SANE_STATUS_GOOD) return false;
    sane::SANE_Handle handle = nullptr;
    if (lib->open("test:0", &handle) != sane::SANE_STATUS_GOOD) return false;
    sane::SANE_Parameters params{};
    for (bool last = false; !last;) {
        lib->start(handle);
        lib->getParameters(handle, &params);
        image.resize(std::size_t(params.bytes_per_line) * std::size_t(params.lines));
        std::size_t at = 0;
        sane::SANE_Int length = 0;
        while (lib->read(handle, buffer.data(), sane::SANE_Int(buffer.size()), &length) == sane::SANE_STATUS_GOOD) {
            const std::size_t n = std::min(std::size_t(length), image.size() - at);
            std::copy_n(buffer.data(), n, image.data() + at);
            at += n;
        }
        last = params.last_frame;
    }
    lib->cancel(handle);
    lib->close(handle);
    return true;
}

void Scan_SaneTestA4ColorRaw(benchmark::State& state)
{
    const A4TestScanner config;
    std::vector<sane::SANE_Byte> image;
    std::vector<sane::SANE_Byte> buffer(256 * 1024);
    if (!readRaw(image, buffer)) {
        state.SkipWithError("no SANE test device");
        return;
    }
    const ProcessUsage usage;
    for (auto _ : state) {
        if (!readRaw(image, buffer)) {
            state.SkipWithError("no SANE test device");
            return;
        }
        benchmark::DoNotOptimize(image.data());
    }
    usage.report(state);
    state.SetBytesProcessed(state.iterations() * std::int64_t(image.size()));
}
BENCHMARK(Scan_SaneTestA4ColorRaw)->Name("Scan/SaneTestA4ColorRaw")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qm
