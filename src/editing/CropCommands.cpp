#include "editing/CropCommands.h"

#include <utility>

namespace qm {

namespace {

enum class Corner { UpperLeft, LowerRight };

// The press point is a view position; the mark lives in Picture coordinates.
void placeCorner(EditingHost& host, CropMark& mark, Point pressPoint, bool clipVisible, Point scroll,
                 const Bitmap& picture, Corner corner)
{
    if (clipVisible) return;
    const std::int32_t x = pressPoint.x + scroll.x;
    const std::int32_t y = pressPoint.y + scroll.y;
    Rect rect = ReadCropRect(mark);
    if (corner == Corner::UpperLeft) {
        rect.left = x;
        rect.top = y;
    } else {
        rect.right = x;
        rect.bottom = y;
    }
    ApplyCropRect(mark, rect, picture.width(), picture.height());
    host.cropMarkChanged(mark);
}

// What a crop and its undo share once the Picture holds its new pixels.
void finishPictureReplacement(EditingHost& host, const Bitmap& picture, CropMark& mark, bool& pictureUnsaved)
{
    host.setScrollPositions(0, 0);
    pictureUnsaved = true;
    host.refreshPictureStatus();
    mark.coverPicture(picture.width(), picture.height());
    mark.set = false;
    mark.visible = false;
    host.cropMarkChanged(mark);
}

}  // namespace

void FullImageMouseDown(Point& pressPoint, int x, int y, bool clipVisible, Point scroll)
{
    if (clipVisible) return;
    pressPoint = {x - scroll.x, y - scroll.y};
}

void FCropMarkMouseDown(Point& pressPoint, int x, int y, bool clipVisible, const CropMark& mark, Point scroll)
{
    if (clipVisible) return;
    pressPoint = {mark.left - scroll.x + x, mark.top - scroll.y + y};
}

void UpperLeft1Click(EditingHost& host, CropMark& mark, Point pressPoint, bool clipVisible, Point scroll,
                     const Bitmap& picture)
{
    placeCorner(host, mark, pressPoint, clipVisible, scroll, picture, Corner::UpperLeft);
}

void LowerRight1Click(EditingHost& host, CropMark& mark, Point pressPoint, bool clipVisible, Point scroll,
                      const Bitmap& picture)
{
    placeCorner(host, mark, pressPoint, clipVisible, scroll, picture, Corner::LowerRight);
}

void Crop1Click(EditingHost& host, Bitmap& picture, Bitmap& clip, CropMark& mark, bool& clipAvailable,
                bool& pictureUnsaved, bool clipVisible)
{
    if (clipVisible || !mark.visible || mark.width <= 0 || mark.height <= 0) return;

    // The cut is built first, so that running out of memory leaves everything as it was.
    Bitmap cut(0, 0, picture.format());
    cut.setPalette(picture.palette());
    cut.resize(mark.width, mark.height);
    cut.copyRect(picture, ReadCropRect(mark), 0, 0);
    // The uncut Picture itself becomes the undo copy; no second copy of it is made.
    clip = std::move(picture);
    picture = std::move(cut);
    host.pictureChanged();
    host.clipChanged();

    clipAvailable = false;
    finishPictureReplacement(host, picture, mark, pictureUnsaved);
}

void UndoCrop1Click(EditingHost& host, Bitmap& picture, const Bitmap& clip, CropMark& mark, bool& pictureUnsaved,
                    bool clipVisible, bool pictureVisible)
{
    if (clip.empty() || !pictureVisible || clipVisible) return;
    picture = clip;
    host.pictureChanged();
    finishPictureReplacement(host, picture, mark, pictureUnsaved);
}

}  // namespace qm
