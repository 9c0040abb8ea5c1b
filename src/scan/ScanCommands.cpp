#include "scan/ScanCommands.h"

#include "scan/SaneScanner.h"
#include "scan/ScanSourceChooser.h"
#include "scan/TwainKit.h"

namespace qm {

namespace {

// Draws the image into a Clip of clipFormat and releases it, also when the Clip cannot grow to
// its size.
void drawIntoClip(TwainKit& kit, NativeImage image, Bitmap& clip, PixelFormat clipFormat)
{
    struct Release {
        TwainKit& kit;
        NativeImage image;
        ~Release() { kit.TWAIN_FreeImage(image); }
    } release{kit, image};
    clip.renew(clipFormat);
    clip.resize(kit.TWAIN_ImageWidth(image), kit.TWAIN_ImageHeight(image));
    kit.TWAIN_DrawImage(clip, 0, 0, clip.width(), clip.height(), image, 0, 0);
}

// The scan becomes the Clip in clipFormat (with that format's palette). Where the formats agree
// the scan's pixels are taken over, and the Clip they replace goes back to the scanner.
void drawIntoClip(SaneScanner& scanner, Bitmap&& image, Bitmap& clip, PixelFormat clipFormat)
{
    clip.renew(clipFormat);
    const bool sameFormat = image.format() == clip.format() && (!isIndexed(clip.format()) || image.palette() == clip.palette());
    if (sameFormat) {
        std::swap(clip, image);
        scanner.recycle(std::move(image));
        return;
    }
    clip.resize(image.width(), image.height());
    clip.draw(image, 0, 0);
}

// The steps every acquisition shares: the help and the Clip hide while it runs; an image that
// arrives (acquire() draws it into the Clip and says so) is presented and the window comes up.
template <typename Acquire>
void acquireIntoClip(ScanHost& host, Acquire acquire)
{
    host.hideHelp();
    host.hideClip();
    if (!acquire()) return;
    host.presentClip();
    host.bringUp();
}

}  // namespace

void Aquire1Click(TwainKit& kit, Bitmap& clip, PixelFormat clipFormat, ScanHost& host)
{
    acquireIntoClip(host, [&] {
        const NativeImage image = kit.TWAIN_AcquireImage();
        if (kit.TWAIN_ImageCount() == 0 || image == 0) return false;
        drawIntoClip(kit, image, clip, clipFormat);
        return true;
    });
}

void Aquire1Click(Scanners scanners, const std::string& scanSource, Bitmap& clip, PixelFormat clipFormat,
                  ScanHost& host)
{
    const std::optional<std::string> device = saneDeviceOf(scanSource);
    if (!device) {
        Aquire1Click(scanners.twain, clip, clipFormat, host);
        return;
    }
    acquireIntoClip(host, [&] {
        std::optional<Bitmap> image = scanners.sane.acquire(*device, host, host);
        if (image) drawIntoClip(scanners.sane, std::move(*image), clip, clipFormat);
        return image.has_value();
    });
}

void SelectSource1Click(TwainKit& kit) { kit.TWAIN_SelectImageSource(); }

void SelectSource1Click(Scanners scanners, std::string& scanSource)
{
    if (!scanners.sane.available()) {
        SelectSource1Click(scanners.twain);
        return;
    }
    scanners.chooser.offer(scanners.sane.devices(), scanSource);
    // Where TWAIN is missing, as on most Linux machines, the SANE devices are listed alone
    // instead of a message about the missing Source Manager.
    if (!scanners.twain.sourceManagerPresent()) scanners.chooser.choose({}, std::nullopt);
    else if (scanners.twain.TWAIN_SelectImageSource()) scanSource.clear();
    if (scanners.chooser.sanePick()) scanSource = *scanners.chooser.sanePick();
}

}  // namespace qm
