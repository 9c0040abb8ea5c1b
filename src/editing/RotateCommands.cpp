/*
 * Binds each menu handler to one RotateMode and passes it to a helper for the Picture or for the
 * Clip. Both helpers change the bitmap first and notify the host afterwards, so an exception from
 * the transform skips the notifications.
 */
#include "editing/RotateCommands.h"

#include "editing/RotateBitmap.h"

namespace qm {

namespace {

void transformPicture(EditingHost& host, Bitmap& picture, RotateMode mode)
{
    // A quarter turn of a large Picture takes a while: the turned bitmap is built as long work
    // beside the Picture, which the window keeps showing, and replaces it at the end.
    if (mode == RotateMode::RotateCw90 || mode == RotateMode::RotateCcw90) {
        Bitmap turned;
        // The work must have finished when runLong returns: the lambda writes to the local bitmap
        // by reference, and the result is moved out right after.
        host.runLong("turning the Picture", [&](Progress& progress) {
            progress.start("Turning", 0);
            turned = quarterTurned(picture, mode == RotateMode::RotateCw90);
        });
        picture = std::move(turned);
    } else {
        // These modes swap pixels in place and keep width and height, so no new size is reported
        // below.
        RotateBitmap(picture, mode);
    }
    host.pictureChanged();
    // The sizes are read after the replacement: a 300 x 200 Picture reports 200 x 300 here.
    if (mode == RotateMode::RotateCw90 || mode == RotateMode::RotateCcw90) {
        host.setScrollRanges(picture.width(), picture.height());
        host.showPictureSize(picture.width(), picture.height());
    }
}

void transformClip(EditingHost& host, Bitmap& clip, RotateMode mode)
{
    // Quarter turns also run directly here, without runLong.
    RotateBitmap(clip, mode);
    host.clipChanged();
}

}  // namespace

void Rotate1801Click(EditingHost& host, Bitmap& picture) { transformPicture(host, picture, RotateMode::Rotate180); }
// The trailing digit is no angle: 903 turns clockwise, 904 counterclockwise.
void Rotate903Click(EditingHost& host, Bitmap& picture) { transformPicture(host, picture, RotateMode::RotateCw90); }
void Rotate904Click(EditingHost& host, Bitmap& picture) { transformPicture(host, picture, RotateMode::RotateCcw90); }
void Mirror1Click(EditingHost& host, Bitmap& picture) { transformPicture(host, picture, RotateMode::MirrorHorizontal); }
void Flip2Click(EditingHost& host, Bitmap& picture) { transformPicture(host, picture, RotateMode::FlipVertical); }

void Rotate2Click(EditingHost& host, Bitmap& clip) { transformClip(host, clip, RotateMode::Rotate180); }
void Rotate901Click(EditingHost& host, Bitmap& clip) { transformClip(host, clip, RotateMode::RotateCw90); }
void Rotate902Click(EditingHost& host, Bitmap& clip) { transformClip(host, clip, RotateMode::RotateCcw90); }
void Mirrir1Click(EditingHost& host, Bitmap& clip) { transformClip(host, clip, RotateMode::MirrorHorizontal); }
void Flip1Click(EditingHost& host, Bitmap& clip) { transformClip(host, clip, RotateMode::FlipVertical); }

}  // namespace qm
