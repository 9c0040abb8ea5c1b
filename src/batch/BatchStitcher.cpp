#include "batch/BatchStitcher.h"

#include "core/CommandError.h"
#include "platform/Prompter.h"
#include "stitch/StitchCommands.h"
#include "stitch/HeadlessStitchHost.h"

#include <algorithm>

namespace qm {

// The "Stitch Error" question, answered as --force says.
class BatchStitcher::Answers : public Prompter {
public:
    explicit Answers(bool force) : force_(force) {}
    bool ask(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        asked = true;
        return force_;
    }
    void tell(const std::string&, const std::string&, BoxIcon) override {}

    bool asked = false;

private:
    bool force_;
};

namespace {

std::string describe(const Bitmap& b)
{
    return std::to_string(b.width()) + "x" + std::to_string(b.height()) + " with " + std::to_string(b.bitsPerPixel()) +
           " bits per pixel";
}

}  // namespace

BatchStitcher::BatchStitcher(const StitchPlan& plan, int clipCount)
    : plan_(plan), layout_(plan.layout), host_(std::make_unique<HeadlessStitchHost>()), answers_(std::make_unique<Answers>(plan.force))
{
    counters_.loadHrzP(plan.columns);
    // A grid whose size is known makes room for all rows at the start of the second.
    if (plan.columns > 0) counters_.setVertP((clipCount + plan.columns - 1) / plan.columns);
}

BatchStitcher::~BatchStitcher() = default;

void BatchStitcher::checkLikeFirst(const Bitmap& clip, const std::string& name) const
{
    if (clip.empty()) throw CommandError(name + " holds no picture");
    if (joinCount_ == 0) return;
    const bool sameKind = clip.format() == picture_.format() && clip.width() == clip_.width() &&
                          clip.height() == clip_.height() && (!isIndexed(clip.format()) || clip.palette() == clip_.palette());
    if (!sameKind) {
        const std::string palette = isIndexed(clip.format()) && clip.format() == picture_.format() ? " and its palette" : "";
        throw CommandError(name + " is " + describe(clip) + palette + ", unlike the first Clip " + firstName_ + " (" +
                           describe(clip_) + "): all Clips must have one size and pixel format");
    }
}

ClipPlacement BatchStitcher::join(Bitmap clip, const std::string& name)
{
    checkLikeFirst(clip, name);
    if (joinCount_ == 0) {
        firstName_ = name;
        picture_ = Bitmap(0, 0, clip.format(), clip.palette());
    }
    ClipPlacement placement;
    placement.column = counters_.hCnt();
    placement.row = counters_.vCnt();
    clip_ = std::move(clip);
    host_->clip = counters_.nextCell(layout_);
    host_->shown = true;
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
    if (!outcome.joined)
        throw CommandError(name + " fits nowhere: wherever it overlaps the Picture, more than " +
                           std::to_string(plan_.errors) + " pixels differ (--errors); --force joins it at its grid cell");
    return placement;
}

}  // namespace qm
