// Copying from the screen and cutting Clips out of the screen image.
#include "capture/ScreenCopy.h"

#include "platform/FakeScreen.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CutClip, EveryClipFormatGetsTheScreenColours)
{
    FakeScreen screen(50, 40);
    Bitmap image(0, 0, PixelFormat::Device);
    GrabDesktop(screen, image);
    // 30 by 20 pixels, away from the screen's edges, so a wrong offset shows at once.
    const Rect area{7, 3, 37, 23};
    for (PixelFormat format : {PixelFormat::Device, PixelFormat::Bit32, PixelFormat::Bit24, PixelFormat::Bit16,
                               PixelFormat::Bit15, PixelFormat::Bit8, PixelFormat::Bit4, PixelFormat::Bit1}) {
        SCOPED_TRACE(int(format));
        // The starting size is wrong on purpose: the cut must resize the Clip yet keep its format
        // and palette.
        Bitmap clip(3, 3, format);
        const std::vector<Color> palette = clip.palette();
        CutClip(image, area, clip);
        ASSERT_EQ(clip.format(), format);
        EXPECT_EQ(clip.palette(), palette);
        // The reference: each screen colour as this format holds it.
        Bitmap expected(area.width(), area.height(), format, palette);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) expected.setPixel(x, y, screen.pixels.pixel(area.left + x, area.top + y));
        EXPECT_TRUE(clip.samePixels(expected));
    }
}

TEST(CutClip, FromAnyScreenImageFormat)
{
    Bitmap image(20, 10, PixelFormat::Bit16);
    image.fill(rgb(255, 0, 255));
    image.setPixel(5, 5, rgb(0, 255, 0));
    Bitmap clip(0, 0, PixelFormat::Bit24);
    // The area is 20 by 4 and starts at 4,4, so the green pixel at 5,5 lands at 1,1. Column 16
    // stands for x = 20, the first beyond an image 20 wide.
    CutClip(image, {4, 4, 24, 8}, clip);
    EXPECT_EQ(clip.pixel(1, 1), rgb(0, 255, 0));
    EXPECT_EQ(clip.pixel(0, 0), rgb(255, 0, 255));
    EXPECT_EQ(clip.pixel(16, 0), Black);  // past the image's right edge
}

TEST(CopyScreenArea, NoWidthOrHeightLeavesTheBitmapAlone)
{
    FakeScreen screen(20, 20);
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
        Bitmap bitmap(3, 2, PixelFormat::Bit24);
        bitmap.fill(rgb(1, 2, 3));
        CopyScreenArea(screen, 0, 0, w, h, bitmap);
        EXPECT_EQ(bitmap.width(), 3);
        EXPECT_EQ(bitmap.pixel(2, 1), rgb(1, 2, 3));
    }
    // The screen is not even asked when there is nothing to copy.
    EXPECT_EQ(screen.grabCount, 0);
}

TEST(CopyScreenArea, PaletteDisplayHandsItsPaletteToTheBitmap)
{
    FakeScreen screen(20, 20);
    const std::vector<Color> system{Black, rgb(255, 0, 0), White};
    screen.makePaletteBased(system);
    Bitmap bitmap(0, 0, PixelFormat::Bit8);
    CopyScreenArea(screen, 2, 3, 10, 4, bitmap);
    EXPECT_EQ(bitmap.palette(), system);
    EXPECT_EQ(bitmap.width(), 10);
    EXPECT_EQ(bitmap.height(), 4);
    // The call takes a position and a size, the noted area is two corners: 2 + 10 = 12 and 3 + 4 =
    // 7.
    EXPECT_EQ(screen.grabbedAreas.back(), (Rect{2, 3, 12, 7}));
}

TEST(CaptureSystemPalette, FollowsTheDisplay)
{
    FakeScreen trueColour(4, 4);
    // Filled beforehand, so the test shows that a display without a palette empties the buffer and
    // sets its version to 0.
    PaletteBuffer buffer{PaletteBuffer::Version, {White, Black}};
    CaptureSystemPalette(trueColour, buffer);
    EXPECT_EQ(buffer.version, 0);
    EXPECT_TRUE(buffer.entries.empty());

    FakeScreen palette(4, 4);
    std::vector<Color> big(300);
    // Each entry holds its own index as its colour, so the check on entry 255 proves that the 300
    // colours are cut at the end and the first ones keep their places.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = Color(i);
    palette.makePaletteBased(big);
    CaptureSystemPalette(palette, buffer);
    EXPECT_EQ(buffer.version, PaletteBuffer::Version);
    ASSERT_EQ(buffer.entries.size(), PaletteBuffer::Capacity);
    EXPECT_EQ(buffer.entries[255], Color(255));
}

}  // namespace
}  // namespace qm
