#include "batch/StitchCommandLine.h"

#include "batch/BatchStitcher.h"
#include "batch/ClipFileChecks.h"
#include "batch/ClipReadAhead.h"
#include "batch/GridMemory.h"
#include "batch/ProgressBar.h"
#include "batch/StitchOptions.h"
#include "core/CommandError.h"
#include "core/ParallelBands.h"
#include "files/LoadCommand.h"
#include "files/SaveCommand.h"
#include "image/GifImage.h"
#include "platform/SettingsFile.h"

#include <malloc.h>

#include <memory>
#include <new>

namespace qm {

namespace {

// Clips read ahead of the one being stitched may take this much memory together.
constexpr std::size_t ReadAheadBytes = std::size_t(256) << 20;

// Saving reports its steps to a window's caption; here there is none.
class QuietSave : public SaveHost {
public:
    void ShowStatus(const std::string&) override {}
};

Bitmap readClip(const std::string& path)
{
    try {
        return decodeClipFile(path);
    } catch (const CommandError& e) {
        throw CommandError("cannot read " + path + ": " + e.what());
    }
}

std::string placeText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string placementLine(const std::string& name, const ClipPlacement& p)
{
    std::string line = name + ": column " + std::to_string(p.column) + ", row " + std::to_string(p.row) + " at " +
                       placeText(p.at);
    if (p.forced) line += ", fits nowhere, joined at its grid cell (--force)";
    else if (p.abutted) line += ", nothing to compare, joined against the Picture's edge";
    else if (p.searched) {
        line += ", " + std::to_string(p.mismatches) + (p.mismatches == 1 ? " mismatch" : " mismatches");
        if (p.wideSearched) line += " (wide search)";
    }
    // Places printed before are in the Picture as it was: they move with it.
    const auto count = [](int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    const std::string left = count(p.grown.x, "column") + " on the left", top = count(p.grown.y, "row") + " at the top";
    if (p.grown.x > 0 && p.grown.y > 0) line += "; the Picture grew by " + left + " and " + top;
    else if (p.grown.x > 0) line += "; the Picture grew by " + left;
    else if (p.grown.y > 0) line += "; the Picture grew by " + top;
    return line;
}

void stitch(const StitchJob& job, StitchPlan plan, std::ostream& out, ProgressBar& bar)
{
    const int total = int(job.clips.size());
    ClipReadAhead clips(job.clips, readClip);
    std::unique_ptr<BatchStitcher> stitcher;
    for (int i = 0; i < total; ++i) {
        const std::string& name = job.clips[std::size_t(i)];
        bar.show(i, "reading " + name);
        Bitmap clip = clips.next();
        if (!stitcher) {
            if (clip.empty()) throw CommandError(name + " holds no picture");
            fitPlanToClips(plan, clip.width(), clip.height());
            // The grid's extent is known now: a Picture the system cannot hold is refused
            // before the other Clips are read.
            checkMemoryForGrid(plan, total, clip);
            stitcher = std::make_unique<BatchStitcher>(plan, total);
            clips.setAhead(clipsToReadAhead(clip.storageBytes(), ReadAheadBytes, workerThreads()));
        }
        bar.show(i, "stitching " + name);
        const ClipPlacement placement = stitcher->join(std::move(clip), name);
        bar.clear();
        out << placementLine(name, placement) << "\n" << std::flush;
    }
    stitcher->trimToClips();
    bar.show(total, "saving " + job.output);
    SaveOptions options;
    options.NoBmpConvert = plan.noBmpConvert;
    options.Reduction24 = std::uint8_t(plan.reduction);
    GifImage gif;
    QuietSave host;
    WritePictureFile(stitcher->picture(), options, gif, host, job.output);
    bar.clear();
    const GridLayout& l = stitcher->layout();
    out << job.output << ": " << stitcher->picture().width() << "x" << stitcher->picture().height()
        << ", steps " << l.horzStep << "," << l.vertStep << ", drifts " << l.horzErr << "," << l.vertErr << "\n";
}

}  // namespace

int RunStitchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressBar)
{
    try {
        const StitchJob job = parseStitchArguments(args);
        if (job.help) {
            out << stitchHelpText();
            return 0;
        }
        const StitchPlan plan = planStitch(job, settingsFilePath());
        checkStitchJob(job, plan);
        // Every Clip file must be there and readable before anything is stitched.
        checkClipFiles(job.clips, job.output);
        // Clips are decoded on other threads and freed here once joined. The C library would
        // otherwise learn from the first freed Clip to keep blocks of that size in the
        // threads' own heaps, where a hundred Clips leave hundreds of megabytes behind; mapped
        // blocks go back to the system as each Clip is done with.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        ProgressBar bar(err, progressBar, int(job.clips.size()));
        stitch(job, plan, out, bar);
        return 0;
    } catch (const std::bad_alloc&) {
        err << "quiltmark stitch: out of memory\n";
    } catch (const std::exception& e) {
        err << "quiltmark stitch: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace qm
