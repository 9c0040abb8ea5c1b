/*
 * Drives the click handlers Aquire1Click and SelectSource1Click against a scripted Source Manager
 * and checks what reaches the Clip, the host and the message boxes. A test names its script first,
 * then calls the handler, then reads the records that the fixture's host, prompter and chooser
 * kept. Whether the Clip was presented is read from the order of the host's calls, and its
 * contents are compared pixel by pixel with the numbered fake image.
 */
#include "FakeDsmFixture.h"
#include "FakeScanImages.h"

#include "image/Palettes.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace scantest;

namespace {

// Compared as whole lists, so order and number count: both outcomes begin by hiding, and only a
// scan that gave an image adds the last two calls.
const std::vector<std::string> Presented = {"hideHelp", "hideClip", "presentClip", "bringUp"};
const std::vector<std::string> NotPresented = {"hideHelp", "hideClip"};

// The sizes are asserted before the pixels, so the loop never asks the fake image for a point
// outside it. A failed ASSERT leaves only this function; the caller's later checks still run.
void expectImage(const Bitmap& clip, int index)
{
    ASSERT_EQ(clip.width(), fakescan::width(index));
    ASSERT_EQ(clip.height(), fakescan::height(index));
    for (int y = 0; y < clip.height(); ++y)
        for (int x = 0; x < clip.width(); ++x)
            ASSERT_EQ(clip.pixel(x, y), fakescan::pixel(index, x, y)) << "at " << x << "," << y;
}

using AquireTest = FakeDsmTest;

TEST_F(AquireTest, TheThirdOfThreeImagesBecomesTheClipAndIsPresented)
{
    // Images are numbered from 0, so the third one is index 2.
    script("three");
    Bitmap clip(20, 10, PixelFormat::Bit24);
    Aquire1Click(kit, clip, clip.format(), host);
    expectImage(clip, 2);
    EXPECT_EQ(clip.format(), PixelFormat::Bit24);
    EXPECT_EQ(host.calls, Presented);
    EXPECT_TRUE(prompter.boxes.empty());
    expectCleanEnd(kit);
}

// The scan is drawn into a Clip of the program's format: whatever format and palette a loaded
// picture left in the Clip, an 8-bit program gets the halftone palette and a 24-bit one every
// colour of the scan.
TEST_F(AquireTest, TheScanTakesTheProgramsFormatNotTheOneTheClipHad)
{
    const std::vector<Color> greys = {Black, rgb(85, 85, 85), rgb(170, 170, 170), White};
    const struct { Bitmap clip; PixelFormat program; std::vector<Color> palette; } cases[] = {
        {Bitmap(10, 10, PixelFormat::Bit8), PixelFormat::Bit8, halftonePalette256()},
        {Bitmap(10, 10, PixelFormat::Bit8, greys), PixelFormat::Bit8, halftonePalette256()},
        {Bitmap(10, 10, PixelFormat::Bit8, greys), PixelFormat::Bit24, {}},
        {Bitmap(10, 10, PixelFormat::Bit4), PixelFormat::Bit32, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.program));
        script("one+inline");
        // The host serves all four rounds; calls left from one round would make the next
        // comparison fail.
        host.calls.clear();
        Bitmap clip = c.clip;
        Aquire1Click(kit, clip, c.program, host);
        EXPECT_EQ(clip.format(), c.program);
        EXPECT_EQ(clip.palette(), c.palette);
        expectImage(clip, 0);
        EXPECT_EQ(host.calls, Presented);
    }
}

TEST_F(AquireTest, ATopDownScanArrivesTheRightWayUp)
{
    script("topdown");
    Bitmap clip(1, 1, PixelFormat::Bit32);
    Aquire1Click(kit, clip, clip.format(), host);
    expectImage(clip, 0);
}

// Without an image the Clip stays hidden and untouched, and only the kit's own messages show.
struct NoImageCase {
    const char* script;
    const char* library;
    std::vector<Box> boxes;
};

void PrintTo(const NoImageCase& c, std::ostream* os) { *os << c.script << " " << c.library; }

class AquireWithoutImage : public FakeDsmTest, public testing::WithParamInterface<NoImageCase> {};

TEST_P(AquireWithoutImage, LeavesTheClipHiddenAndUnchanged)
{
    const NoImageCase& c = GetParam();
    script(c.script);
    // The library path differs by case, so the case needs its own kit; it shares the fixture's
    // prompter, chooser and host, where the checks below look.
    TwainKit kitForCase(prompter, chooser, host, {c.library});
    Bitmap clip(3, 3, PixelFormat::Bit24);
    // A colour that is neither black nor white, so that clearing the Clip would show as a change
    // too.
    clip.fill(rgb(1, 2, 3));
    const Bitmap before = clip;

    Aquire1Click(kitForCase, clip, PixelFormat::Bit24, host);
    EXPECT_TRUE(clip.samePixels(before));
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_EQ(prompter.boxes, c.boxes);
    EXPECT_FALSE(fakeStillLoaded());
}

INSTANTIATE_TEST_SUITE_P(Scripts, AquireWithoutImage,
                         testing::Values(NoImageCase{"cancel", FAKE_DSM_PATH, {}},
                                         NoImageCase{"closedialog", FAKE_DSM_PATH, {}},
                                         NoImageCase{"fail+inline", FAKE_DSM_PATH, {}},
                                         NoImageCase{"refuse", FAKE_DSM_PATH, {LastError}},
                                         NoImageCase{"one", "/nonexistent/libtwaindsm.so.2", {LoadFailed}}));

TEST_F(FakeDsmTest, SelectSourceStoresTheChosenSource)
{
    script("one");
    // The answer is an index from 0 into the listed sources, so 1 picks Camera B.
    chooser.answer = 1;
    SelectSource1Click(kit);
    EXPECT_EQ(recorded("set"), std::vector<std::string>{"102 Camera B"});
    EXPECT_TRUE(host.calls.empty());
    expectCleanEnd(kit);
}

}  // namespace
