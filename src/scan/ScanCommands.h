#pragma once

#include "image/Bitmap.h"
#include "scan/TwainEventLoop.h"

namespace qm {

class TwainKit;

// What the acquire command needs of the main window. The event loop part serves the kit's
// wait while the source's dialog is open.
class ScanHost : public TwainEventLoop {
public:
    // Hides the keyboard help memo.
    virtual void hideHelp() = 0;
    // Hides the Clip control; the Clip bitmap and ClipAvailable stay as they are.
    virtual void hideClip() = 0;
    // PresentClip without scrolling to the Clip: place it at the counters' grid cell, widen the
    // scroll ranges, show it, show the status "Clip available" and set ClipAvailable.
    virtual void presentClip() = 0;
    // Shows the main window and puts it in front.
    virtual void bringUp() = 0;
};

// Acquire: the last image of an acquisition from the default source becomes the Clip, drawn
// into the Clip's own pixel format. An acquisition without an image leaves the Clip hidden.
void Aquire1Click(TwainKit& kit, Bitmap& clip, ScanHost& host);

// Select Source: the user picks the default source.
void SelectSource1Click(TwainKit& kit);

}  // namespace qm
