#include "editing/CropMark.h"

#include <algorithm>

namespace qm {

void CropMark::coverPicture(int pictureWidth, int pictureHeight)
{
    left = 0;
    top = 0;
    width = pictureWidth;
    height = pictureHeight;
}

Rect ReadCropRect(const CropMark& mark)
{
    return {mark.left, mark.top, mark.left + mark.width, mark.top + mark.height};
}

void ApplyCropRect(CropMark& mark, Rect rect, int pictureWidth, int pictureHeight)
{
    mark.left = rect.left;
    mark.top = rect.top;
    mark.width = rect.width();
    mark.height = rect.height();
    mark.visible = mark.width > 0 && mark.height > 0;
    if (!mark.visible) mark.coverPicture(pictureWidth, pictureHeight);
    mark.set = true;
}

void NudgeCropMark(CropMark& mark, int kind, int pictureWidth, int pictureHeight)
{
    switch (kind) {
    case 1: ++mark.left; --mark.width; break;
    case 2: --mark.left; ++mark.width; break;
    case 3: ++mark.top; --mark.height; break;
    case 4: --mark.top; ++mark.height; break;
    case 5: ++mark.width; break;
    case 6: --mark.width; break;
    case 7: ++mark.height; break;
    case 8: --mark.height; break;
    default: break;
    }
    // The order matters: the left and top edges are pulled onto the Picture first, without
    // changing the size, and only then is the size cut at the Picture's far edges.
    mark.left = std::max(mark.left, 0);
    mark.top = std::max(mark.top, 0);
    mark.width = std::min(mark.width, pictureWidth - mark.left);
    mark.height = std::min(mark.height, pictureHeight - mark.top);
}

}  // namespace qm
