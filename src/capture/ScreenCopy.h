#pragma once

#include "capture/PaletteBuffer.h"
#include "image/AreaCut.h"
#include "image/Bitmap.h"
#include "platform/Screen.h"

namespace qm {

// Refills the palette buffer from the screen's palette; on a display without one it is left
// cleared (version 0, no entries).
void CaptureSystemPalette(const Screen& screen, PaletteBuffer& buffer);

// Copies the screen area with its top-left corner at (x, y) into bitmap, resized to
// width x height. A palette display also hands its palette to the bitmap. Nothing happens
// when width or height is 0.
void CopyScreenArea(Screen& screen, int x, int y, int width, int height, Bitmap& bitmap);

// The whole primary screen into picture, in the display's own format.
void GrabDesktop(Screen& screen, Bitmap& picture);

// Makes clip the area of the screen image, clip keeping its pixel format: parts of the area
// outside the screen image are black, and an area with no width or height gives an empty clip
// (sides by areaSide).
void CutClip(const Bitmap& screenImage, Rect area, Bitmap& clip);

}  // namespace qm
