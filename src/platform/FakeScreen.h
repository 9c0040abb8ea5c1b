#pragma once

#include "platform/Screen.h"

namespace qm {

// A screen of fixed pixels for tests. Depth and palette are set freely; grabs copy from
// `pixels` with black outside, like the real screen.
class FakeScreen : public Screen {
public:
    FakeScreen(int width, int height, int bitsPerPixel = 24);

    int width() const override { return pixels.width(); }
    int height() const override { return pixels.height(); }
    int left() const override { return desktopLeft; }
    int top() const override { return desktopTop; }
    int bitsPerPixel() const override { return bitsPerPixel_; }
    bool paletteBased() const override { return paletteBased_; }
    std::vector<Color> systemPalette() const override { return paletteBased_ ? palette_ : std::vector<Color>{}; }
    void grab(int x, int y, int width, int height, Bitmap& target) override;

    // A palette display (8 bits or fewer) with this colormap.
    void makePaletteBased(std::vector<Color> palette, int bitsPerPixel = 8);
    // Fills the screen with a pattern whose every pixel tells its position.
    void paintPositionPattern();
    static Color patternColor(int x, int y);

    Bitmap pixels;
    int desktopLeft = 0, desktopTop = 0;  // where the screen lies on the desktop
    int grabCount = 0;
    // Every grab finds the area's top-left pixel changed, as on a screen that scrolls on
    // between captures, so no two Clips are alike.
    bool changesEveryGrab = false;
    std::vector<Rect> grabbedAreas;  // (x, y, x + width, y + height) of each grab

private:
    int bitsPerPixel_;
    bool paletteBased_ = false;
    std::vector<Color> palette_;
};

}  // namespace qm
