/*
 * Plays a screen from an in-memory 32-bit picture whose colours encode position; grab() logs each
 * request and copies that area out.
 */
#include "platform/FakeScreen.h"

#include <algorithm>

namespace qm {

FakeScreen::FakeScreen(int width, int height, int bitsPerPixel)
    : pixels(width, height, PixelFormat::Bit32), bitsPerPixel_(bitsPerPixel)
{
    paintPositionPattern();
}

// Repeats every 256 pixels each way: (258, 3) gives red 2, green 3, blue 1.
Color FakeScreen::patternColor(int x, int y) { return rgb(unsigned(x) & 0xFF, unsigned(y) & 0xFF, unsigned(x ^ y) & 0xFF); }

void FakeScreen::paintPositionPattern()
{
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) pixels.setPixel(x, y, patternColor(x, y));
}

void FakeScreen::makePaletteBased(std::vector<Color> palette, int bitsPerPixel)
{
    paletteBased_ = true;
    palette_ = std::move(palette);
    bitsPerPixel_ = bitsPerPixel;
}

void FakeScreen::grab(int x, int y, int width, int height, Bitmap& target)
{
    ++grabCount;
    // Painted before the copy, so this grab already shows it; red repeats after 256 grabs.
    if (changesEveryGrab) pixels.setPixel(x, y, rgb(unsigned(grabCount) & 0xFF, 0x5A, 0xA5));
    grabbedAreas.push_back({x, y, x + width, y + height});
    target.resize(std::max(width, 0), std::max(height, 0));
    // Leaves black wherever copyRect writes nothing.
    target.fill(Black);
    target.copyRect(pixels, {x, y, x + width, y + height}, 0, 0);
}

}  // namespace qm
