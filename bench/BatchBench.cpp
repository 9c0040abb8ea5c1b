// `quiltmark stitch` as a user runs it: a child process reading a grid of screen clip files
// and writing the Picture, with the steps unknown to it.

#include "ScreenLikePicture.h"
#include "batch/BatchStitcher.h"
#include "image/Bitmap.h"
#include "image/PictureReader.h"
#include "image/PngWriter.h"
#include "stitch/ClipGrid.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

// A 10 x 10 grid of 1920x1080 screens over a 15776x8882 map, as a map viewer scrolled by
// hand gives them: about 1537 across and 864 down from screen to screen, each row 2 pixels
// further right than the one above and each column 2 pixels further down than the one
// before, every screen off by up to a pixel either way besides.
constexpr int MapW = 15776, MapH = 8882, Side = 10, ScreenW = 1920, ScreenH = 1080;
constexpr int StepX = 1537, StepY = 864, Drift = 2;

// -1, 0 or 1, fixed for each screen and direction; the first screen is the Picture's corner.
int jitter(int column, int row, int direction)
{
    if (column == 0 && row == 0) return 0;
    std::uint32_t h = std::uint32_t(column * 73856093 ^ row * 19349663 ^ direction * 83492791);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return int(h % 3) - 1;
}

Point screenPlace(int column, int row)
{
    return {column * StepX + row * Drift + jitter(column, row, 0),
            row * StepY + column * Drift + jitter(column, row, 1)};
}

// The clip files in a temporary folder, and the Picture they make: every screen drawn at its
// place on white, as far as the screens reach.
class MapClipFiles {
public:
    MapClipFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quiltmark-map-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        const Bitmap map = bench::makeScreenLikePicture(MapW, MapH).converted(PixelFormat::Bit24);
        int right = 0, bottom = 0;
        for (int row = 0; row < Side; ++row)
            for (int column = 0; column < Side; ++column) {
                const Point at = screenPlace(column, row);
                right = std::max(right, at.x + ScreenW);
                bottom = std::max(bottom, at.y + ScreenH);
            }
        expected_ = Bitmap(right, bottom, PixelFormat::Bit24);
        expected_.fill(White);
        for (int row = 0; row < Side; ++row)
            for (int column = 0; column < Side; ++column) {
                const Point at = screenPlace(column, row);
                const Rect rect{at.x, at.y, at.x + ScreenW, at.y + ScreenH};
                Bitmap clip(ScreenW, ScreenH, PixelFormat::Bit24);
                clip.copyRect(map, rect, 0, 0);
                expected_.copyRect(map, rect, at.x, at.y);
                const std::string name =
                    folder_ + "/screen-" + std::to_string(row) + "-" + std::to_string(column) + ".png";
                writePngRgbFile(clip, name);
                files_.push_back(name);
            }
    }
    ~MapClipFiles() { std::filesystem::remove_all(folder_); }
    MapClipFiles(const MapClipFiles&) = delete;
    MapClipFiles& operator=(const MapClipFiles&) = delete;

    const std::vector<std::string>& files() const { return files_; }
    const Bitmap& expected() const { return expected_; }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
    std::vector<std::string> files_;
    Bitmap expected_;
};

// Runs the program with these arguments, its output to out; the exit status, -1 when it did not
// end by itself.
int runProgram(const std::vector<std::string>& args, const std::string& out)
{
    std::vector<std::string> argv{QUILTMARK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool ran = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) == 0 &&
                     ::waitpid(pid, &status, 0) == pid;
    posix_spawn_file_actions_destroy(&actions);
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The command's three parts one after the other in this process, each on its own: decoding
// every file on one core, the joins, and writing the Picture. The command decodes on the other
// cores while it joins, and the writer uses every core.
struct Parts {
    double read = 0, join = 0, write = 0;  // seconds
};

Parts timeParts(const MapClipFiles& clips, const std::string& picture)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    Parts parts;
    StitchPlan plan;
    plan.columns = Side;
    BatchStitcher stitcher(plan, Side * Side);
    for (const std::string& file : clips.files()) {
        auto start = Clock::now();
        Bitmap clip = readPicture(file);
        parts.read += seconds(start);
        start = Clock::now();
        stitcher.join(std::move(clip), file);
        parts.join += seconds(start);
    }
    stitcher.trimToClips();
    const auto start = Clock::now();
    writePngRgbFile(stitcher.picture(), picture);
    parts.write = seconds(start);
    return parts;
}

// The whole command from start to exit: reading 100 PNG files, the searches and joins, and
// writing every colour of the Picture as PNG. The Picture written must be the screens at their
// places; making the files and checking the Picture are not timed. The counters say where the
// time goes: the parts timed apart, and how many Clips needed the wide search.
void BM_StitchMap100(benchmark::State& state)
{
    const MapClipFiles clips;
    std::vector<std::string> args{"stitch", "--columns", std::to_string(Side), "--reduction", "10"};
    args.insert(args.end(), clips.files().begin(), clips.files().end());
    const std::string picture = clips.file("map.png"), report = clips.file("report.txt");
    args.insert(args.end(), {"-o", picture});
    for (auto _ : state) {
        if (runProgram(args, report) != 0) {
            state.SkipWithError("quiltmark stitch failed");
            return;
        }
    }
    const std::string text = readText(report);
    state.counters["WideSearches"] = occurrences(text, "(wide search)");
    if (!readPicture(picture).samePixels(clips.expected())) {
        state.SkipWithError("the Picture is not the map's screens");
        return;
    }
    const Parts parts = timeParts(clips, picture);
    state.counters["ReadSeconds"] = parts.read;
    state.counters["JoinSeconds"] = parts.join;
    state.counters["WriteSeconds"] = parts.write;
}

BENCHMARK(BM_StitchMap100)->Name("Batch/StitchMap100")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace qm
