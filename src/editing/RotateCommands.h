#pragma once

#include "editing/EditingHost.h"
#include "image/Bitmap.h"

namespace qm {

// The turn, mirror and flip commands of the Picture's menu and of the Clip's menu. They check
// no state; a bitmap that cannot be transformed raises CommandError and stays as it was. The
// Picture's quarter turns also give the view the Picture's new size as its scroll ranges and
// show it in the size labels.

void Rotate1801Click(EditingHost& host, Bitmap& picture);  // "Rotate 180"
void Rotate903Click(EditingHost& host, Bitmap& picture);   // "Rotate 90"
void Rotate904Click(EditingHost& host, Bitmap& picture);   // "Rotate -90"
void Mirror1Click(EditingHost& host, Bitmap& picture);
void Flip2Click(EditingHost& host, Bitmap& picture);

void Rotate2Click(EditingHost& host, Bitmap& clip);    // "Rotate 180"
void Rotate901Click(EditingHost& host, Bitmap& clip);  // "Rotate 90"
void Rotate902Click(EditingHost& host, Bitmap& clip);  // "Rotate -90"
void Mirrir1Click(EditingHost& host, Bitmap& clip);    // "Mirror"
void Flip1Click(EditingHost& host, Bitmap& clip);

}  // namespace qm
