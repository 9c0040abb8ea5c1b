#include "scan/ScanCommands.h"

#include "scan/TwainKit.h"

namespace qm {

namespace {

// Draws the image into the Clip and releases it, also when the Clip cannot grow to its size.
void drawIntoClip(TwainKit& kit, NativeImage image, Bitmap& clip)
{
    struct Release {
        TwainKit& kit;
        NativeImage image;
        ~Release() { kit.TWAIN_FreeImage(image); }
    } release{kit, image};
    clip.resize(kit.TWAIN_ImageWidth(image), kit.TWAIN_ImageHeight(image));
    kit.TWAIN_DrawImage(clip, 0, 0, clip.width(), clip.height(), image, 0, 0);
}

}  // namespace

void Aquire1Click(TwainKit& kit, Bitmap& clip, ScanHost& host)
{
    host.hideHelp();
    host.hideClip();
    const NativeImage image = kit.TWAIN_AcquireImage();
    if (kit.TWAIN_ImageCount() == 0 || image == 0) return;
    drawIntoClip(kit, image, clip);
    host.presentClip();
    host.bringUp();
}

void SelectSource1Click(TwainKit& kit) { kit.TWAIN_SelectImageSource(); }

}  // namespace qm
