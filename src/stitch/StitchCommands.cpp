#include "stitch/StitchCommands.h"

#include "stitch/BestFitSearch.h"
#include "stitch/MismatchCounter.h"
#include "stitch/PictureGrowth.h"
#include "stitch/PictureStatus.h"
#include "stitch/WideSearch.h"

#include <algorithm>
#include <limits>
#include <string>

namespace qm {

namespace {

// The second clip of the first row and the first clip of the second row fix the grid's steps,
// measured from the grid's origin.
void learnLayout(GridLayout& layout, const GridCounters& counters, Point clip)
{
    const Point step{std::int32_t(std::uint32_t(clip.x) - std::uint32_t(counters.origin().x)),
                     std::int32_t(std::uint32_t(clip.y) - std::uint32_t(counters.origin().y))};
    if (counters.hCnt() == 1 && counters.vCnt() == 0 && step.x != 0) {
        layout.horzStep = step.x;
        layout.vertErr = step.y;
    }
    if (counters.hCnt() == 0 && counters.vCnt() == 1 && step.y != 0) {
        layout.vertStep = step.y;
        layout.horzErr = step.x;
    }
}

// At the start of the second row of a grid whose size is known, make room for every row.
void preGrowForAllRows(Bitmap& picture, const GridCounters& counters, Point clip, int clipHeight)
{
    if (counters.hrzP() > 0 && counters.hCnt() == 0 && counters.vertP() > 0 && counters.vCnt() == 1) {
        const std::int64_t step = std::int64_t(clip.y) - counters.origin().y;
        const std::int64_t allRows = counters.origin().y + step * (counters.vertP() - 1) + clipHeight;
        growPicture(picture, picture.width(), allRows);
    }
}

// Second stage after a poor best fit: moves the Clip where it fits, if anywhere, and returns
// the new count.
std::int64_t wideSearchAfterPoorFit(StitchData& data, const StitchSettings& settings, StitchHost& host,
                                    std::int64_t best, Progress& progress)
{
    const BusyState::Scope searching(data.busy, "wide search");
    host.showStatus("Wide search…");
    host.processEvents();
    const PictureCoverage wholePicture;
    const std::optional<WideFit> fit =
        WideSearch(data.picture, data.clip, data.coverage ? *data.coverage : wholePicture, host.clipPosition(),
                   settings.aErrors, [&] { host.processEvents(); }, progress);
    if (!fit) return best;
    host.moveClipTo(fit->at);
    return fit->count;
}

struct Finding {
    std::int64_t count = 0;  // the count the searches settled on
    Point bestAt;            // where the best-fit search found its best count
    Point start;             // the grid cell it searched around
};

// The best-fit search, and the wide search where it is on and the best fit is poor; the host
// shows their progress while they run and no longer once they have ended.
Finding searchForFit(StitchData& data, const StitchSettings& settings, StitchHost& host, StitchOutcome& outcome)
{
    Progress progress;
    const WatchedProgress watched(host, progress);
    outcome.searched = true;
    Finding found;
    found.start = host.clipPosition();
    found.count = BestFitSearch(SearchRadius, data.picture, data.clip, data.counters.hCnt(), data.layout,
                                settings.aErrors, host, progress, data.coverage, &found.bestAt);
    outcome.nothingCompared = found.count == NoFitYet;
    if (found.count <= settings.aErrors || !settings.wideSearch) return found;
    outcome.wideSearched = true;
    found.count = wideSearchAfterPoorFit(data, settings, host, found.count, progress);
    return found;
}

// A Clip with nothing to compare joins its grid cell without a question where it lies against
// what is joined already, as tiles of a grid do; where it would leave a white gap, it asks.
bool touchesJoinedPart(const StitchData& data, Point at)
{
    const Rect clip{at.x, at.y, int(std::int64_t(at.x) + data.clip.width()), int(std::int64_t(at.y) + data.clip.height())};
    const Rect whole{0, 0, data.picture.width(), data.picture.height()};
    const PictureCoverage wholePicture;
    return (data.coverage ? *data.coverage : wholePicture).touches(clip, whole);
}

// The best-fit search that ended without a fit tried every offset, the last one at
// (SearchRadius, SearchRadius).
std::string lastTestingStatus()
{
    return "Testing " + std::to_string(SearchRadius) + ":" + std::to_string(SearchRadius);
}

std::string placeText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// The exact count of the best-fit search's best place, for the notice (the searches stop
// counting early).
std::int64_t fullCount(const StitchData& data, Point bestAt, Point start)
{
    const StripSize strip = OverlapStrip(data.counters.hCnt(), data.clip.width(), data.clip.height(), data.layout,
                                         bestAt.x - start.x, bestAt.y - start.y);
    return CountMismatches(data.picture, data.clip, strip, bestAt, std::numeric_limits<std::int32_t>::max());
}

}  // namespace

std::string noFitNotice(const StitchOutcome& outcome, std::int64_t bestCount, Point bestAt, Point joinAt)
{
    const std::string join = "OK joins at " + placeText(joinAt) + ".";
    if (outcome.nothingCompared && !outcome.wideSearched)
        return "Nothing to compare: the Clip does not overlap the Picture. " + join;
    if (outcome.nothingCompared)
        return "Nothing to compare near the grid cell, and no fitting place elsewhere. " + join;
    std::string found = "Best fit: " + std::to_string(bestCount) + " unequal pixels at " + placeText(bestAt) + ".";
    if (outcome.wideSearched) found += " No fitting place elsewhere.";
    return found + " " + join;
}

void JoinClip(StitchData& data, const StitchSettings& settings, StitchHost& host)
{
    Point at = host.clipPosition();
    Bitmap& picture = data.picture;
    if (data.joinCount == 0) {
        picture.setWidth(1);
        picture.setHeight(1);
        if (settings.paletteDevice && settings.paletteBuffer && !settings.paletteBuffer->empty())
            picture.setPalette(*settings.paletteBuffer);
        if (data.coverage) data.coverage->clear();
    }
    // A Clip reaching past the left or top edge grows the Picture that way; everything on it
    // moves along, so that no pixel is lost and later grid cells stay where the content is.
    const int left = at.x < 0 ? int(-std::int64_t(at.x) > std::numeric_limits<int>::max() ? 0 : -at.x) : 0;
    const int up = at.y < 0 ? int(-std::int64_t(at.y) > std::numeric_limits<int>::max() ? 0 : -at.y) : 0;
    // All the room is taken before anything moves: a Picture the system cannot hold leaves
    // the Picture, the grid and the view as they were.
    const std::int64_t width = std::int64_t(at.x) + left + data.clip.width();
    const std::int64_t height = std::int64_t(at.y) + up + data.clip.height();
    if (left > 0 || up > 0) {
        growPictureLeftUp(picture, left, up, width, height);
        if (data.coverage) data.coverage->move(left, up);
        data.counters.moveOrigin(left, up);
        at = {at.x + left, at.y + up};
        host.moveClipTo(at);
        host.pictureMoved(left, up);
    } else {
        growPicture(picture, width, height);
    }
    picture.draw(data.clip, at.x, at.y);
    if (data.coverage) data.coverage->add({at.x, at.y, at.x + data.clip.width(), at.y + data.clip.height()});
    if (data.lastJoined) *data.lastJoined = data.clip;
    host.setClipShown(false);
    host.setPictureShown(true);
    data.pictureUnsaved = true;
    data.clipAvailable = false;
    RefreshPictureStatus(picture, host);
}

StitchOutcome StitchBClick(StitchData& data, const StitchSettings& settings, StitchHost& host, Prompter& prompter)
{
    StitchOutcome outcome;
    if (data.busy.busy()) return outcome;
    host.setHelpShown(false);
    if (!host.clipShown()) return outcome;
    {
        // Events run during the search and while the question is open: keep the state still.
        const BusyState::Scope searching(data.busy, "best-fit search");
        if (data.joinCount > 0 && settings.autoC && settings.aErrors > 0) {
            host.showStatus("Finding best fit");
            const Finding found = searchForFit(data, settings, host, outcome);
            const std::int64_t capped = std::min(found.count, std::int64_t(settings.aErrors) + 1);
            outcome.mismatches = capped;
            outcome.abutted = found.count > settings.aErrors && outcome.nothingCompared &&
                              touchesJoinedPart(data, host.clipPosition());
            if (found.count > settings.aErrors && !outcome.abutted) {
                const std::int64_t exact = outcome.nothingCompared ? 0 : fullCount(data, found.bestAt, found.start);
                host.showNotice(noFitNotice(outcome, exact, found.bestAt, host.clipPosition()));
                host.bringUp();
                if (!prompter.ask("Stitch Error", "Not good match: " + std::to_string(capped) + " Errors. Stitch?",
                                  BoxIcon::None, BoxButtons::OkCancel)) {
                    // The Clip waits where the grid put it, under the best-fit search's last
                    // status, whatever stage came after it.
                    if (outcome.wideSearched) host.showStatus(lastTestingStatus());
                    return outcome;
                }
            }
            host.showNotice("");
        }
    }
    const Point at = host.clipPosition();
    learnLayout(data.layout, data.counters, at);
    host.showStatus("Joining clip with picture");
    preGrowForAllRows(data.picture, data.counters, at, data.clip.height());
    JoinClip(data, settings, host);
    ++data.joinCount;
    data.counters.advanceAfterJoin();
    host.setPictureMenuEnabled(true);
    outcome.joined = true;
    return outcome;
}

}  // namespace qm
