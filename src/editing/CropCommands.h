#pragma once

#include "editing/CropMark.h"
#include "editing/EditingHost.h"
#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"

namespace qm {

// The crop commands of the Picture's popup menu and the mouse presses that place its corner.
// pressPoint is the view position (Picture position minus the scroll positions) of the last
// press on the Picture or on the crop mark; scroll is the view's current scroll positions.
// Every command does nothing while the Clip is visible.

// A press on the Picture at (x, y) in Picture coordinates.
void FullImageMouseDown(Point& pressPoint, int x, int y, bool clipVisible, Point scroll);
// A press on the crop mark at (x, y) relative to the mark's top-left corner.
void FCropMarkMouseDown(Point& pressPoint, int x, int y, bool clipVisible, const CropMark& mark, Point scroll);

// Moves the mark's upper-left (lower-right) corner to the last press and sets the mark.
void UpperLeft1Click(EditingHost& host, CropMark& mark, Point pressPoint, bool clipVisible, Point scroll,
                     const Bitmap& picture);
void LowerRight1Click(EditingHost& host, CropMark& mark, Point pressPoint, bool clipVisible, Point scroll,
                      const Bitmap& picture);

// Cuts the Picture to the visible crop mark. The uncut Picture becomes the Clip's bitmap,
// which is the undo copy. Parts of the mark outside the Picture come out white. A hidden mark,
// or one with nothing inside (width or height 0 or less), leaves everything as it is.
void Crop1Click(EditingHost& host, Bitmap& picture, Bitmap& clip, CropMark& mark, bool& clipAvailable,
                bool& pictureUnsaved, bool clipVisible);

// Makes the Picture a copy of the Clip's bitmap again, as often as asked; nothing when that
// bitmap is empty or the Picture is hidden.
void UndoCrop1Click(EditingHost& host, Bitmap& picture, const Bitmap& clip, CropMark& mark, bool& pictureUnsaved,
                    bool clipVisible, bool pictureVisible);

}  // namespace qm
