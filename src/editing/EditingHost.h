#pragma once

#include "core/BackgroundWork.h"

namespace qm {

struct CropMark;

// What the editing commands need the main window to do while they run. The window owns the
// Picture, the Clip, the crop mark and the flags; the commands change those directly and tell
// the window here what it has to bring up to date on screen.
class EditingHost : public LongWorkRunner {
public:
    // Long work (a quarter turn of a large Picture) runs where it is asked for by default.
    void runLong(const std::string&, const std::function<void(Progress&)>& work) override { work(unwatchedProgress()); }

    // The Picture's bitmap was replaced or transformed: repaint it; its control takes the
    // bitmap's size and keeps its top-left position.
    virtual void pictureChanged() = 0;
    // The same for the Clip's bitmap. The Clip's visibility is not to be changed.
    virtual void clipChanged() = 0;
    virtual void setScrollRanges(int width, int height) = 0;
    // The size labels W, H and K show a Picture of this size.
    virtual void showPictureSize(int width, int height) = 0;
    virtual void setScrollPositions(int x, int y) = 0;
    // The picture status refresh: scroll ranges to the Picture's size, the status "Not Saved"
    // and the size labels. The commands lay the crop mark over the Picture themselves.
    virtual void refreshPictureStatus() = 0;
    // Place, show or hide the crop mark as the state now says.
    virtual void cropMarkChanged(const CropMark& mark) = 0;
};

}  // namespace qm
