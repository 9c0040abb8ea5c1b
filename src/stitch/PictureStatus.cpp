/*
 * Keeps the window's labels, scroll ranges and crop mark in step with the Picture.
 * RefreshPictureStatus reports the present size to the host, while NewBClick discards Picture and
 * Clip and puts both the data and the window into the empty state.
 */
#include "stitch/PictureStatus.h"

namespace qm {

SizeLabels sizeLabelsFor(int width, int height)
{
    // Multiplied in 64 bits, then rounded down: 400 x 300 gives 120000 / 1024, shown as K:117.
    const std::int64_t kilopixels = std::int64_t(width) * height / 1024;
    return {"W:" + std::to_string(width), "H:" + std::to_string(height), "K:" + std::to_string(kilopixels)};
}

SizeLabels emptySizeLabels() { return {"W:?", "H:?", "K:?"}; }

namespace {

void showSizeLabels(StitchHost& host, const SizeLabels& labels)
{
    host.setSizeLabels(labels.width, labels.height, labels.area);
}

}  // namespace

void RefreshPictureStatus(const Bitmap& picture, StitchHost& host)
{
    host.setScrollRanges(picture.width(), picture.height());
    host.showStatus("Not Saved");
    showSizeLabels(host, sizeLabelsFor(picture.width(), picture.height()));
    host.resetCropMark(picture.width(), picture.height());
}

void NewBClick(StitchData& data, StitchHost& host, Prompter& prompter)
{
    if (data.busy.busy()) return;
    // Asked before anything changes, so a refusal leaves Picture, Clip and counters as they were.
    if (data.pictureUnsaved && !confirmDiscard(prompter)) return;
    data.pictureUnsaved = false;
    // The storage of a large Picture is given back rather than kept for the next one.
    data.picture.resize(1, 1);
    data.picture.shrinkToFit();
    data.clip.resize(1, 1);
    data.clip.shrinkToFit();
    host.setScrollRanges(data.picture.width(), data.picture.height());
    host.setClipShown(false);
    host.setPictureShown(false);
    data.clipAvailable = false;
    data.joinCount = 0;
    // Restarts at cell (0, 0) but keeps a fixed row length for the next Picture.
    data.counters.clear();
    host.showStatus("Empty");
    showSizeLabels(host, emptySizeLabels());
    host.unsetCropMark();
    host.clearSaveFileName();
    host.setPictureMenuEnabled(false);
    host.setHelpShown(true);
}

}  // namespace qm
