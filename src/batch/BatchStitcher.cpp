/*
 * Joins one Clip per call by running the stitch command without a window. join checks the Clip,
 * gives the host the place where the search starts, runs the command on the stitcher's own
 * Picture, counters, layout and coverage, then reads the place settled on back from the host. That
 * place becomes the start for later searches, and the host shifts it when the Picture grows to the
 * left or upwards. A Clip that fails a check leaves as a CommandError before its place is
 * remembered.
 */
#include "batch/BatchStitcher.h"

#include "core/CommandError.h"
#include "platform/Prompter.h"
#include "stitch/HeadlessStitchHost.h"
#include "stitch/StitchCommands.h"

#include <algorithm>

namespace qm {

namespace {

// Positions wrap as 32-bit values, as grid cells do.
Point offsetBy(Point p, std::int32_t dx, std::int32_t dy)
{
    // Added as unsigned, since signed overflow is undefined: 2147483647 plus 1 becomes
    // -2147483648.
    return {std::int32_t(std::uint32_t(p.x) + std::uint32_t(dx)), std::int32_t(std::uint32_t(p.y) + std::uint32_t(dy))};
}

}  // namespace

// The "Stitch Error" question, answered as --force says.
class BatchStitcher::Answers : public Prompter {
public:
    explicit Answers(bool force) : force_(force) {}
    bool ask(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        // Remembers that the question came up; join clears this before each Clip and reports it as
        // forced.
        asked = true;
        return force_;
    }
    void tell(const std::string&, const std::string&, BoxIcon) override {}

    bool asked = false;

private:
    bool force_;
};

// No window: the places the stitcher remembers move with the Picture when it grows to the
// left or upwards.
class BatchStitcher::Host : public HeadlessStitchHost {
public:
    // Holds references to the stitcher's own two places, so moving them here changes where the
    // next search starts.
    Host(std::optional<Point>& previous, std::optional<Point>& rowStart) : previous_(previous), rowStart_(rowStart) {}
    void pictureMoved(int dx, int dy) override
    {
        for (std::optional<Point>* place : {&previous_, &rowStart_})
            if (*place) **place = offsetBy(**place, dx, dy);
        grown = offsetBy(grown, dx, dy);
    }

    Point grown;  // since the join began

private:
    std::optional<Point>& previous_;
    std::optional<Point>& rowStart_;
};

namespace {

// Why a Clip was not joined, for the message that names it.
std::string noFitReason(const StitchOutcome& outcome, std::int32_t errors)
{
    const std::string force = "; --force joins it at its grid cell";
    const std::string differ = "more than " + std::to_string(errors) +
                               " pixels, or more than one in ten of those compared, differ (--errors)" + force;
    if (outcome.nothingCompared && !outcome.wideSearched)
        return "near its grid cell it overlaps nothing joined, so there is nothing to compare" + force;
    if (outcome.nothingCompared)
        return "near its grid cell it overlaps nothing joined, and wherever else it overlaps the Picture, " + differ;
    return "wherever it overlaps the Picture, " + differ;
}

std::string describe(const Bitmap& b)
{
    return std::to_string(b.width()) + "x" + std::to_string(b.height()) + " with " + std::to_string(b.bitsPerPixel()) +
           " bits per pixel";
}

}  // namespace

// The row count is rounded up: 10 Clips in 4 columns give (10 + 3) / 4 = 3 rows. Without a column
// count no row count is set.
BatchStitcher::BatchStitcher(const StitchPlan& plan, int clipCount)
    : plan_(plan), layout_(plan.layout), host_(std::make_unique<Host>(previous_, rowStart_)),
      answers_(std::make_unique<Answers>(plan.force))
{
    counters_.loadHrzP(plan.columns);
    // A grid whose size is known makes room for all rows at the start of the second.
    if (plan.columns > 0) counters_.setVertP((clipCount + plan.columns - 1) / plan.columns);
}

BatchStitcher::~BatchStitcher() = default;

// Must run before join replaces clip_: that still holds the Clip before, which passed this same
// check, so comparing with it is comparing with the first. Palettes count only for indexed
// formats.
void BatchStitcher::checkLikeFirst(const Bitmap& clip, const std::string& name) const
{
    if (clip.empty()) throw CommandError(name + " holds no picture");
    if (joinCount_ == 0) return;
    const bool sameKind = clip.format() == picture_.format() && clip.width() == clip_.width() &&
                          clip.height() == clip_.height() &&
                          (!isIndexed(clip.format()) || clip.palette() == clip_.palette());
    if (!sameKind) {
        // With equal indexed formats both descriptions can read the same, so the palette is named
        // as a possible difference.
        const std::string palette =
            isIndexed(clip.format()) && clip.format() == picture_.format() ? " and its palette" : "";
        throw CommandError(name + " is " + describe(clip) + palette + ", unlike the first Clip " + firstName_ + " (" +
                           describe(clip_) + "): all Clips must have one size and pixel format");
    }
}

// With the Clip before at 100,4, a horizontal step of 90 and a vertical drift of 1, the search
// starts at 190,5. A new row starts from the first Clip of the row above instead, and the very
// first Clip, with no place remembered, from its grid cell.
Point BatchStitcher::searchStart(int column, int row) const
{
    if (column > 0 && previous_) return offsetBy(*previous_, layout_.horzStep, layout_.vertErr);
    if (column == 0 && row > 0 && rowStart_) return offsetBy(*rowStart_, layout_.horzErr, layout_.vertStep);
    return counters_.nextCell(layout_);
}

// Takes the overlap from the Clip's area, each axis held at 0 or more so that two misses cannot
// multiply to a positive overlap. A 100x50 Clip at -10,0 in a 500x300 Picture has 90 x 50 pixels
// inside, so 500 are lost.
std::int64_t pixelsOutside(Point at, int clipWidth, int clipHeight, int pictureWidth, int pictureHeight)
{
    const auto inside = [](std::int64_t from, std::int64_t length, std::int64_t picture) {
        return std::max<std::int64_t>(0, std::min(from + length, picture) - std::max<std::int64_t>(from, 0));
    };
    return std::int64_t(clipWidth) * clipHeight -
           inside(at.x, clipWidth, pictureWidth) * inside(at.y, clipHeight, pictureHeight);
}

void BatchStitcher::checkNothingLost(Point at, const std::string& name) const
{
    const std::int64_t lost = pixelsOutside(at, clip_.width(), clip_.height(), picture_.width(), picture_.height());
    if (lost == 0) return;
    throw CommandError(name + " was joined at " + std::to_string(at.x) + "," + std::to_string(at.y) + ", where " +
                       std::to_string(lost) + " of its pixels fall outside the " + std::to_string(picture_.width()) +
                       "x" + std::to_string(picture_.height()) + " Picture and would be lost");
}

// Band bottoms and span ends are used as exclusive edges, so the largest of each is the new size.
// Only the right and bottom are cut, which leaves every Clip's place valid; with nothing covered
// the Picture becomes 0 x 0.
void BatchStitcher::trimToClips()
{
    int right = 0, bottom = 0;
    for (const PictureCoverage::Band& band : coverage_.bandsWithin({0, 0, picture_.width(), picture_.height()})) {
        if (band.spans.empty()) continue;
        bottom = std::max(bottom, band.bottom);
        right = std::max(right, band.spans.back().second);
    }
    picture_.resize(right, bottom);
}

ClipPlacement BatchStitcher::join(Bitmap clip, const std::string& name)
{
    checkLikeFirst(clip, name);
    if (joinCount_ == 0) {
        firstName_ = name;
        // Starts without pixels; its format is what later Clips are checked against.
        picture_ = Bitmap(0, 0, clip.format(), clip.palette());
    }
    ClipPlacement placement;
    placement.column = counters_.hCnt();
    placement.row = counters_.vCnt();
    clip_ = std::move(clip);
    // Goes in as the start of the search and is read back below as the place settled on.
    host_->clip = searchStart(placement.column, placement.row);
    host_->shown = true;
    // The host and the answers outlive a join, so what they gathered for the Clip before is
    // cleared.
    host_->grown = {};
    available_ = true;
    answers_->asked = false;

    StitchData data{picture_, clip_, counters_, layout_, joinCount_, unsaved_, available_, busy_, &coverage_};
    StitchSettings settings;
    settings.autoC = true;
    settings.aErrors = plan_.errors;
    settings.wideSearch = plan_.wideSearch;
    const StitchOutcome outcome = StitchBClick(data, settings, *host_, *answers_);
    placement.at = host_->clip;
    placement.searched = outcome.searched;
    placement.wideSearched = outcome.wideSearched;
    placement.mismatches = outcome.mismatches;
    placement.forced = answers_->asked;
    placement.abutted = outcome.abutted;
    placement.grown = host_->grown;
    if (!outcome.joined) throw CommandError(name + " fits nowhere: " + noFitReason(outcome, plan_.errors));
    checkNothingLost(placement.at, name);
    // Remembered only once both checks have passed. A Clip in column 0 is also where the search
    // for the next row begins.
    previous_ = placement.at;
    if (placement.column == 0) rowStart_ = placement.at;
    return placement;
}

}  // namespace qm
