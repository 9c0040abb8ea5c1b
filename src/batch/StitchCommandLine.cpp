/*
 * Carries out the stitch command from arguments to exit status. The arguments become a job, the
 * job and the settings become a plan, and both are checked before the Clips are read one by one,
 * joined and reported; the Picture is saved after the last join. Failures below travel as
 * exceptions to the one function that turns them into a line on the error stream and status 1.
 */
#include "batch/StitchCommandLine.h"

#include "batch/BatchStitcher.h"
#include "batch/ProgressBar.h"
#include "batch/StitchOptions.h"
#include "core/CommandError.h"
#include "files/LoadCommand.h"
#include "files/SaveCommand.h"
#include "image/GifImage.h"
#include "platform/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

namespace qm {

namespace {

// Saving reports its steps to a window's caption; here there is none.
class QuietSave : public SaveHost {
public:
    void ShowStatus(const std::string&) override {}
};

// Every Clip file must be there and readable before anything is stitched.
void checkReadable(const std::vector<std::string>& clips)
{
    for (const std::string& path : clips) {
        // Opened only as a test and closed at the end of each turn, so a missing last file is
        // reported before any stitching.
        std::ifstream file(path, std::ios::binary);
        if (!file) throw CommandError("cannot read " + path + ": " + std::strerror(errno));
    }
}

Bitmap readClip(const std::string& path)
{
    try {
        return readClipFile(path);
    } catch (const CommandError& e) {
        // The reader's message is raised again with the path in front, so that the user learns
        // which of many files failed.
        throw CommandError("cannot read " + path + ": " + e.what());
    }
}

std::string placementLine(const std::string& name, const ClipPlacement& p)
{
    std::string line = name + ": column " + std::to_string(p.column) + ", row " + std::to_string(p.row) + " at " +
                       std::to_string(p.at.x) + "," + std::to_string(p.at.y);
    // Tested first, because a forced Clip may have been searched too, and its mismatch count would
    // read like a fit.
    if (p.forced) return line + ", fits nowhere, joined at its grid cell (--force)";
    if (!p.searched) return line;
    line += ", " + std::to_string(p.mismatches) + (p.mismatches == 1 ? " mismatch" : " mismatches");
    return p.wideSearched ? line + " (wide search)" : line;
}

void stitch(const StitchJob& job, StitchPlan plan, std::ostream& out, ProgressBar& bar)
{
    const int total = int(job.clips.size());
    // Made only once the first Clip is read, since the starting steps depend on its size.
    // checkStitchJob has ensured at least two Clips, so it exists by the time of saving.
    std::unique_ptr<BatchStitcher> stitcher;
    for (int i = 0; i < total; ++i) {
        const std::string& name = job.clips[std::size_t(i)];
        bar.show(i, "reading " + name);
        Bitmap clip = readClip(name);
        if (!stitcher) {
            // Tested ahead of the layout, which would otherwise complain about steps that do not
            // suit a 0x0 Clip.
            if (clip.empty()) throw CommandError(name + " holds no picture");
            fitLayoutToClips(plan, clip.width(), clip.height());
            stitcher = std::make_unique<BatchStitcher>(plan, total);
        }
        bar.show(i, "stitching " + name);
        const ClipPlacement placement = stitcher->join(std::move(clip), name);
        // The bar goes first: out and the bar's stream may be the same terminal, and the line
        // would run on behind it.
        bar.clear();
        out << placementLine(name, placement) << "\n" << std::flush;
    }
    bar.show(total, "saving " + job.output);
    SaveOptions options;
    options.NoBmpConvert = plan.noBmpConvert;
    options.Reduction24 = std::uint8_t(plan.reduction);
    GifImage gif;
    QuietSave host;
    WritePictureFile(stitcher->picture(), options, gif, host, job.output);
    bar.clear();
    // Taken from the stitcher, not from plan, whose steps are only the starting ones.
    const GridLayout& l = stitcher->layout();
    out << job.output << ": " << stitcher->picture().width() << "x" << stitcher->picture().height()
        << ", steps " << l.horzStep << "," << l.vertStep << ", drifts " << l.horzErr << "," << l.vertErr << "\n";
}

}  // namespace

int RunStitchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressBar)
{
    try {
        const StitchJob job = parseStitchArguments(args);
        // Answered before planning and checking, so help works without Clips or a settings file.
        if (job.help) {
            out << stitchHelpText();
            return 0;
        }
        const StitchPlan plan = planStitch(job, settingsFilePath());
        checkStitchJob(job, plan);
        checkReadable(job.clips);
        // Lives inside the try block: an exception destroys it, and so clears the bar, before a
        // handler prints its message.
        ProgressBar bar(err, progressBar, int(job.clips.size()));
        stitch(job, plan, out, bar);
        return 0;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to stand before the general
        // one.
        err << "quiltmark stitch: out of memory\n";
    } catch (const std::exception& e) {
        err << "quiltmark stitch: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace qm
