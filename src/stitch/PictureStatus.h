#pragma once

#include "image/Bitmap.h"
#include "platform/Prompter.h"
#include "stitch/StitchCommands.h"
#include "stitch/StitchHost.h"

#include <string>

namespace qm {

// The texts of the Status box: width, height and area in units of 1024 pixels.
struct SizeLabels {
    std::string width, height, area;
    bool operator==(const SizeLabels&) const = default;
};
SizeLabels sizeLabelsFor(int width, int height);
SizeLabels emptySizeLabels();

// After the Picture changed: scroll ranges to its size, "Not Saved", size labels, crop mark
// over the whole Picture.
void RefreshPictureStatus(const Bitmap& picture, StitchHost& host);

// Clears the Picture and the Clip and returns to the empty state, asking first when the
// Picture has unsaved changes. Does nothing while a stitch is running.
void NewBClick(StitchData& data, StitchHost& host, Prompter& prompter);

}  // namespace qm
