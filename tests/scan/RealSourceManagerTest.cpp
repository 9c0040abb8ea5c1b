// The kit against the TWAIN Working Group's Source Manager, built from its published source,
// with our test data source installed as a flatbed (packed DIB) and a camera (TIFF).
#include "FakeDsmFixture.h"
#include "TestSourceImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qm;
using namespace scantest;

namespace {

// Gives each test a private HOME and removes it afterwards. GoogleTest builds the members before
// SetUp runs, so kit exists before HOME changes; nothing may be called on it until SetUp has
// finished.
class RealSourceManager : public testing::Test {
protected:
    void SetUp() override
    {
        // The Source Manager remembers the default source in a folder of the home folder: a
        // fresh one, as a user has who never scanned before.
        std::string pattern = testing::TempDir() + "twain-home-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own buffer, and
        // home_ is copied afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        const char* home = std::getenv("HOME");
        if (home) savedHome_ = home;
        setenv("HOME", home_.c_str(), 1);
        // A value inherited from the shell would change how the test source behaves.
        unsetenv("QUILTMARK_TEST_SOURCE");
    }
    void TearDown() override
    {
        if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
        unsetenv("QUILTMARK_TEST_SOURCE");
        std::filesystem::remove_all(home_);
    }

    // Makes the source with this product name the default through Select Source.
    void select(const std::string& productName)
    {
        // The first pass has no answer and thus serves to fill chooser.shown; the second picks by
        // the index found there, so both passes must list the sources in the same order.
        chooser.answer.reset();
        kit.TWAIN_SelectImageSource();
        for (std::size_t i = 0; i < chooser.shown.size(); ++i)
            if (chooser.shown[i].productName == productName) chooser.answer = i;
        // A fatal failure here leaves this helper but not the calling test, which goes on.
        ASSERT_TRUE(chooser.answer) << productName << " is not listed";
        ASSERT_TRUE(kit.TWAIN_SelectImageSource());
    }

    RecordingPrompter prompter;
    ScriptedChooser chooser;
    FakeScanHost host;
    // Declared after the three objects it is given, so they are built before it and destroyed
    // after it.
    TwainKit kit{prompter, chooser, host, {DSM_PATH}};

private:
    std::string home_;
    std::optional<std::string> savedHome_;
};

// The host's calls are compared as a whole, so order and repeats count: presentClip and bringUp
// follow when an image has arrived.
const std::vector<std::string> Presented = {"hideHelp", "hideClip", "presentClip", "bringUp"};
const std::vector<std::string> NotPresented = {"hideHelp", "hideClip"};

void expectSourceImage(const Bitmap& clip, int variant)
{
    ASSERT_EQ(clip.width(), testsource::width(variant));
    ASSERT_EQ(clip.height(), testsource::height(variant));
    for (int y = 0; y < clip.height(); ++y)
        for (int x = 0; x < clip.width(); ++x)
            ASSERT_EQ(clip.pixel(x, y), testsource::pixel(variant, x, y)) << "at " << x << "," << y;
}

TEST_F(RealSourceManager, SelectSourceListsBothInstalledSources)
{
    kit.TWAIN_SelectImageSource();
    ASSERT_EQ(chooser.calls, 1);
    std::vector<std::string> names;
    for (const SourceInfo& s : chooser.shown) {
        names.push_back(s.productName);
        EXPECT_EQ(s.manufacturer, "Quiltmark Tests");
        EXPECT_EQ(s.backend, SourceBackend::Twain);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Test Camera", "Test Flatbed"}));
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
    EXPECT_EQ(kit.state(), SourceManagerUnloaded);
}

// The flatbed sends a packed DIB, the camera a TIFF file; each becomes the Clip once chosen.
class RealSourceImage : public RealSourceManager, public testing::WithParamInterface<int> {};

TEST_P(RealSourceImage, TheChosenSourcesImageBecomesTheClip)
{
    const int variant = GetParam();
    select(variant == testsource::Flatbed ? "Test Flatbed" : "Test Camera");
    Bitmap clip(4, 4, PixelFormat::Bit24);
    Aquire1Click(kit, clip, clip.format(), host);
    EXPECT_EQ(host.calls, Presented);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
    EXPECT_EQ(kit.TWAIN_ImageCount(), 1);
    // highestState tells how far the session got, state that it was wound down again to the
    // unloaded library.
    EXPECT_EQ(kit.highestState(), Transferring);
    EXPECT_EQ(kit.state(), SourceManagerUnloaded);
    expectSourceImage(clip, variant);
    EXPECT_FALSE(host.timedOut);
}

// The lambda's results become part of the test names, which have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sources, RealSourceImage, testing::Values(int(testsource::Flatbed), int(testsource::Camera)),
                         [](const auto& info) { return info.param == testsource::Flatbed ? "PackedDib" : "Tiff"; });

TEST_F(RealSourceManager, ClosingTheSourcesDialogLeavesTheClipHiddenWithoutAMessage)
{
    setenv("QUILTMARK_TEST_SOURCE", "cancel", 1);
    Bitmap clip(3, 3, PixelFormat::Bit24);
    clip.fill(rgb(1, 2, 3));
    const Bitmap before = clip;
    Aquire1Click(kit, clip, clip.format(), host);
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
    // The source was enabled but no transfer began, which sets a cancel apart from the finished
    // scan above.
    EXPECT_EQ(kit.highestState(), SourceEnabled);
    EXPECT_EQ(kit.state(), SourceManagerUnloaded);
    EXPECT_TRUE(clip.samePixels(before));
}

TEST_F(RealSourceManager, ASourceThatCannotBeEnabledIsReported)
{
    setenv("QUILTMARK_TEST_SOURCE", "fail-enable", 1);
    Bitmap clip(3, 3, PixelFormat::Bit24);
    Aquire1Click(kit, clip, clip.format(), host);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{LastError});
    EXPECT_EQ(host.calls, NotPresented);
    // One state lower than after a cancel: the source opened but did not reach SourceEnabled.
    EXPECT_EQ(kit.highestState(), SourceOpen);
    EXPECT_EQ(kit.state(), SourceManagerUnloaded);
}

TEST_F(RealSourceManager, WithNoSourceInstalledAcquireReportsTheLastError)
{
    // A kit of its own on another Source Manager library; the fixture's kit stays unused.
    TwainKit bare(prompter, chooser, host, {DSM_WITHOUT_SOURCES_PATH});
    Bitmap clip(3, 3, PixelFormat::Bit24);
    Aquire1Click(bare, clip, clip.format(), host);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{LastError});
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_EQ(bare.highestState(), SourceManagerOpen);
    EXPECT_EQ(bare.state(), SourceManagerUnloaded);

    // Select Source opens an empty list.
    prompter.boxes.clear();
    EXPECT_FALSE(bare.TWAIN_SelectImageSource());
    // One call in all: the failed acquire did not ask for a source, and Select Source did so even
    // with nothing to list.
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_TRUE(chooser.shown.empty());
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
}

}  // namespace
