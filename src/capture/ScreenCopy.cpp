/*
 * Reads pixels and palette from the screen and cuts clips out of the result. CopyScreenArea sizes
 * the bitmap itself and keeps its format, while GrabDesktop insists on the Device format and
 * passes the bitmap to the grab without resizing it.
 */
#include "capture/ScreenCopy.h"

namespace qm {

void CaptureSystemPalette(const Screen& screen, PaletteBuffer& buffer)
{
    buffer.version = 0;
    buffer.entries.clear();
    if (!screen.paletteBased()) return;
    buffer.version = PaletteBuffer::Version;
    buffer.entries = screen.systemPalette();
    // A longer system palette is cut to its first 256 colours.
    if (buffer.entries.size() > PaletteBuffer::Capacity) buffer.entries.resize(PaletteBuffer::Capacity);
}

void CopyScreenArea(Screen& screen, int x, int y, int width, int height, Bitmap& bitmap)
{
    if (width == 0 || height == 0) return;
    bitmap.resize(width, height);
    if (screen.paletteBased()) {
        std::vector<Color> palette = screen.systemPalette();
        // An empty system palette is not handed on, so it cannot replace one the bitmap has.
        if (!palette.empty()) bitmap.setPalette(std::move(palette));
    }
    screen.grab(x, y, width, height, bitmap);
}

void GrabDesktop(Screen& screen, Bitmap& picture)
{
    if (picture.format() != PixelFormat::Device) picture = Bitmap(0, 0, PixelFormat::Device);
    screen.grab(0, 0, screen.width(), screen.height(), picture);
}

void CutClip(const Bitmap& screenImage, Rect area, Bitmap& clip) { cutArea(screenImage, area, clip, Black); }

}  // namespace qm
