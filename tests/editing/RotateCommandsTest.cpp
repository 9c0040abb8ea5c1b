/*
 * Runs ten rotate, mirror and flip commands from one table against a recording host and a small
 * bitmap. Each table row pairs a command with the RotateMode whose direct result it must reproduce
 * and with the exact calls the host should receive. One test uses a 24-bit bitmap the commands
 * accept, the other a 4-bit one they must refuse.
 */
#include "editing/RotateCommands.h"

#include "editing/RotateBitmap.h"
#include "core/CommandError.h"

#include "FakeEditingHost.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

using Calls = std::vector<std::string>;

// Unequal sides and a colour that depends on both coordinates, such as rgb(200, 200, 9) at (4, 2),
// make a wrong direction or a swapped axis visible in the pixels.
Bitmap asymmetric(PixelFormat format)
{
    Bitmap b(5, 3, format);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) b.setPixel(x, y, rgb(unsigned(x) * 50, unsigned(y) * 100, 9));
    return b;
}

struct Command {
    const char* name;
    void (*run)(EditingHost&, Bitmap&);
    RotateMode mode;
    Calls calls;  // what the window is asked to do for a 5 x 3 bitmap
};

const Command kCommands[] = {
    {"Rotate1801Click", Rotate1801Click, RotateMode::Rotate180, {"picture"}},
    {"Rotate903Click", Rotate903Click, RotateMode::RotateCw90, {"picture", "ranges 3x5", "size 3x5"}},
    {"Rotate904Click", Rotate904Click, RotateMode::RotateCcw90, {"picture", "ranges 3x5", "size 3x5"}},
    {"Mirror1Click", Mirror1Click, RotateMode::MirrorHorizontal, {"picture"}},
    {"Flip2Click", Flip2Click, RotateMode::FlipVertical, {"picture"}},
    {"Rotate2Click", Rotate2Click, RotateMode::Rotate180, {"clip"}},
    {"Rotate901Click", Rotate901Click, RotateMode::RotateCw90, {"clip"}},
    {"Rotate902Click", Rotate902Click, RotateMode::RotateCcw90, {"clip"}},
    {"Mirrir1Click", Mirrir1Click, RotateMode::MirrorHorizontal, {"clip"}},
    {"Flip1Click", Flip1Click, RotateMode::FlipVertical, {"clip"}},
};

}  // namespace

TEST(RotateCommands, EachTransformsItsBitmapAndUpdatesTheView)
{
    for (const Command& c : kCommands) {
        FakeEditingHost host;
        Bitmap bitmap = asymmetric(PixelFormat::Bit24);
        Bitmap expected = bitmap;
        // Transformed from a copy taken before the command runs, because the command changes its
        // bitmap in place.
        RotateBitmap(expected, c.mode);
        c.run(host, bitmap);
        EXPECT_TRUE(bitmap.samePixels(expected)) << c.name;
        // Compares the whole list, so an extra, absent or reordered call fails too.
        EXPECT_EQ(host.calls, c.calls) << c.name;
    }
}

TEST(RotateCommands, ARefusedBitmapIsNeitherChangedNorRepainted)
{
    for (const Command& c : kCommands) {
        FakeEditingHost host;
        Bitmap bitmap = asymmetric(PixelFormat::Bit4);
        const Bitmap original = bitmap;
        EXPECT_THROW(c.run(host, bitmap), CommandError) << c.name;
        EXPECT_TRUE(bitmap.samePixels(original)) << c.name;
        EXPECT_TRUE(host.calls.empty()) << c.name;
    }
}
