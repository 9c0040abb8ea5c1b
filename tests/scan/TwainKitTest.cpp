/*
 * Tests the kit's two operations, acquiring an image and selecting a source, against a fake Source
 * Manager whose behaviour a script sets. The fake records the triplets it receives and some of
 * their contents, while the prompter, chooser and host stand in for the user and the program. The
 * parameterised tests compare whole triplet sequences, final results and message boxes, and the
 * single tests look at identities, image handles, nested commands and quitting. The last tests
 * cover a library that cannot be loaded and the list of paths to try.
 */
#include "FakeDsmFixture.h"
#include "FakeScanImages.h"

#include "scan/SourceManagerLibrary.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace scantest;

namespace {

using Triplets = std::vector<std::string>;

// Joins the parts in the given order, so that a case can spell out its full sequence from the
// shared pieces below.
Triplets concat(std::initializer_list<Triplets> parts)
{
    Triplets all;
    for (const Triplets& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The callback is registered before the source is enabled, because a source may send its notice
// from inside the enabling call.
const Triplets Opening = {OpenDsm, EntryPoint, OpenDs, Callback2, EnableDs};
// Closing undoes the opening in reverse order: the source is disabled, then closed, then the
// Source Manager is closed.
const Triplets Closing = {DisableDs, CloseDs, CloseDsm};
const Triplets OneTransfer = {Transfer, EndXfer};

// A script and all that an acquisition under it must leave behind. highestState is the furthest
// state reached, not the state at the end, and tells apart failures that return the same empty
// result.
struct AcquireCase {
    const char* script;
    Triplets triplets;
    int highestState;
    int imageCount;
    bool image;
    std::vector<Box> boxes;
};

void PrintTo(const AcquireCase& c, std::ostream* os) { *os << c.script; }

class AcquireScript : public FakeDsmTest, public testing::WithParamInterface<AcquireCase> {};

TEST_P(AcquireScript, SendsTheTripletsReachesTheStateAndShowsTheMessages)
{
    const AcquireCase& c = GetParam();
    script(c.script);
    // Zero means that no image came; the cases below only state whether the handle is nonzero.
    const NativeImage image = kit.TWAIN_AcquireImage();

    EXPECT_EQ(triplets(), c.triplets);
    EXPECT_EQ(kit.highestState(), c.highestState);
    EXPECT_EQ(kit.TWAIN_ImageCount(), c.imageCount);
    EXPECT_EQ(image != 0, c.image);
    EXPECT_EQ(prompter.boxes, c.boxes);
    expectCleanEnd(kit);
}

const Box NotADib{"TWAIN Error", "Native image is not a packed DIB (header of 12 bytes instead of 40)", BoxIcon::Warning};

// What is closed depends on how far the kit got: "refuse" fails at opening the source, so only
// CloseDsm follows, and "dsmfail" never opened anything, so nothing is closed. A failed or
// cancelled transfer is still ended with EndXfer; the two differ in the highest state,
// TransferReady against Transferring.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AcquireScript,
    testing::Values(
        AcquireCase{"one", concat({Opening, OneTransfer, Closing}), Transferring, 1, true, {}},
        // Notices from inside the enabling call, before the kit counts the source as enabled.
        AcquireCase{"one+inline+checkstatus", concat({Opening, OneTransfer, Closing}), Transferring, 1, true, {}},
        AcquireCase{"one+callback1",
                    concat({{OpenDsm, EntryPoint, OpenDs, Callback2, Callback1, EnableDs}, OneTransfer, Closing}),
                    Transferring, 1, true, {}},
        AcquireCase{"three", concat({Opening, OneTransfer, OneTransfer, OneTransfer, Closing}), Transferring, 3, true, {}},
        AcquireCase{"closedialog", concat({Opening, Closing}), SourceEnabled, 0, false, {}},
        AcquireCase{"fail", concat({Opening, OneTransfer, Closing}), TransferReady, 0, false, {}},
        AcquireCase{"cancel+inline", concat({Opening, OneTransfer, Closing}), Transferring, 0, false, {}},
        AcquireCase{"notdib", concat({Opening, OneTransfer, Closing}), Transferring, 0, false, {NotADib}},
        AcquireCase{"refuse", {OpenDsm, EntryPoint, OpenDs, CloseDsm}, SourceManagerOpen, 0, false, {LastError}},
        AcquireCase{"nosource", {OpenDsm, EntryPoint, OpenDs, CloseDsm}, SourceManagerOpen, 0, false, {LastError}},
        // No TWAIN 2 flag from the Source Manager: too old to hand out memory functions.
        AcquireCase{"old", {OpenDsm, CloseDsm}, SourceManagerOpen, 0, false, {OpenFailed}},
        AcquireCase{"dsmfail", {OpenDsm}, SourceManagerLoaded, 0, false, {OpenFailed}}));

TEST_F(FakeDsmTest, AcquireSendsTheFixedIdentitiesAndTheUserInterfaceRequest)
{
    script("one");
    kit.TWAIN_AcquireImage();
    // The identity is compared as one recorded line, so a change to any field in it shows here.
    EXPECT_EQ(recorded("app"), std::vector<std::string>{"0 1.0 13 1 <?> 1.6 0x20000003 <?>/<?>/<?>"});
    EXPECT_EQ(recorded("parent"), std::vector<std::string>{"set"});
    EXPECT_EQ(recorded("opends"), std::vector<std::string>{"0 ''"});
    EXPECT_EQ(recorded("ui"), std::vector<std::string>{"show 1 modal 0 parent set"});
}

TEST_F(FakeDsmTest, EachOperationStartsFromAFreshIdentity)
{
    script("one");
    kit.TWAIN_AcquireImage();
    // Choosing a new script does not empty the record, so the checks below see the entries of both
    // acquisitions.
    script("closedialog");
    kit.TWAIN_AcquireImage();
    EXPECT_EQ(recorded("app").size(), 2u);
    // The line starts with the Id. A second acquisition that reused the identity of the first
    // would carry over the Id it had been given.
    for (const std::string& app : recorded("app")) EXPECT_EQ(app.substr(0, 2), "0 ");
    EXPECT_EQ(recorded("opends"), (std::vector<std::string>{"0 ''", "0 ''"}));
    expectCleanEnd(kit);
}

TEST_F(FakeDsmTest, TheLastOfSeveralImagesIsTheResultAndANewAcquisitionClearsTheList)
{
    script("three");
    const NativeImage image = kit.TWAIN_AcquireImage();
    ASSERT_EQ(kit.TWAIN_ImageWidth(image), fakescan::width(2));
    ASSERT_EQ(kit.TWAIN_ImageHeight(image), fakescan::height(2));

    // A part of the image, taken from inside it, lands at the given place of the target.
    Bitmap target(4, 4, PixelFormat::Bit24);
    target.fill(White);
    // Target (1, 2), size 2 by 2, image from (3, 1): target pixel (1, 2) shows image pixel (3, 1),
    // which is the x + 2, y - 1 used below.
    kit.TWAIN_DrawImage(target, 1, 2, 2, 2, image, 3, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The rectangle covers rows 2 and 3 and so ends at the target's bottom edge; no upper
            // limit for y is needed.
            const bool inside = x >= 1 && x < 3 && y >= 2;
            EXPECT_EQ(target.pixel(x, y), inside ? fakescan::pixel(2, x + 2, y - 1) : White) << x << "," << y;
        }

    script("closedialog");
    EXPECT_EQ(kit.TWAIN_AcquireImage(), 0u);
    EXPECT_EQ(kit.TWAIN_ImageCount(), 0);
    // The old handle is dead even though the second acquisition brought no image, and asking for
    // its width gives 0 rather than an error.
    EXPECT_EQ(kit.TWAIN_ImageWidth(image), 0);
}

TEST_F(FakeDsmTest, AFreedImageIsNoLongerDrawn)
{
    script("one");
    const NativeImage image = kit.TWAIN_AcquireImage();
    kit.TWAIN_FreeImage(image);
    Bitmap target(2, 2, PixelFormat::Bit24);
    target.fill(White);
    // Drawing with a freed handle must leave the target as it was, which the white pixel shows.
    kit.TWAIN_DrawImage(target, 0, 0, 2, 2, image, 0, 0);
    EXPECT_EQ(kit.TWAIN_ImageWidth(image), 0);
    EXPECT_EQ(target.pixel(0, 0), White);
    // Zero is what an acquisition without an image returns, so a caller may pass it on here.
    kit.TWAIN_FreeImage(0);
}

TEST_F(FakeDsmTest, ACommandGivenDuringTheWaitFindsTheKitBusyAndLeavesTheAcquisitionAlone)
{
    script("one");
    // Both start at the opposite of what is expected, so the test also fails if the host never
    // runs the nested commands.
    NativeImage nested = 1;
    bool nestedSelect = true;
    host.duringWait = [&] {
        nested = kit.TWAIN_AcquireImage();
        nestedSelect = kit.TWAIN_SelectImageSource();
    };
    const NativeImage image = kit.TWAIN_AcquireImage();

    EXPECT_EQ(nested, 0u);
    EXPECT_FALSE(nestedSelect);
    // One box for each of the two refused commands; the outer acquisition adds none.
    EXPECT_EQ(prompter.boxes, (std::vector<Box>{AssertionFailed, AssertionFailed}));
    EXPECT_NE(image, 0u);
    EXPECT_EQ(kit.TWAIN_ImageCount(), 1);
    EXPECT_EQ(triplets(), concat({Opening, OneTransfer, Closing}));
    EXPECT_EQ(chooser.calls, 0);
    expectCleanEnd(kit);
}

TEST_F(FakeDsmTest, AQuitRequestEndsTheWaitAndClosesTheSourceDown)
{
    script("idle");
    // The script gives the wait nothing to end it, so the quit request is what lets the
    // acquisition return. The source is still disabled and closed in the usual order.
    host.quit = true;
    EXPECT_EQ(kit.TWAIN_AcquireImage(), 0u);
    EXPECT_EQ(triplets(), concat({Opening, Closing}));
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
    EXPECT_EQ(kit.state(), SourceManagerUnloaded);
    EXPECT_FALSE(fakeStillLoaded());
}

struct SelectCase {
    const char* script;
    // The index picked from the list, or nothing when the user cancels the chooser.
    std::optional<std::size_t> answer;
    Triplets triplets;
    bool result;
    std::vector<std::string> stored;
    std::vector<Box> boxes;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.script << (c.answer ? " pick" : " cancel"); }

class SelectScript : public FakeDsmTest, public testing::WithParamInterface<SelectCase> {};

// The pick is stored only when the chooser gives an answer; a cancelled choice returns false and
// shows no message.
TEST_P(SelectScript, ListsTheSourcesAndStoresThePick)
{
    const SelectCase& c = GetParam();
    script(c.script);
    chooser.answer = c.answer;
    EXPECT_EQ(kit.TWAIN_SelectImageSource(), c.result);
    EXPECT_EQ(triplets(), c.triplets);
    EXPECT_EQ(recorded("set"), c.stored);
    EXPECT_EQ(prompter.boxes, c.boxes);
    expectCleanEnd(kit);
}

// Two sources take three requests: GetFirst and one GetNext deliver them, and the second GetNext
// finds the end of the list.
const Triplets Listing = {OpenDsm, EntryPoint, GetDefault, GetFirst, GetNext, GetNext};

// In "nosource" the list ends at GetFirst, so no GetNext follows. In "old" the prepared answer is
// never used, since the kit gives up before listing.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SelectScript,
    testing::Values(SelectCase{"one", 0, concat({Listing, {SetDefault, CloseDsm}}), true, {"101 Flatbed A"}, {}},
                    SelectCase{"one", std::nullopt, concat({Listing, {CloseDsm}}), false, {}, {}},
                    SelectCase{"nosource", std::nullopt, {OpenDsm, EntryPoint, GetDefault, GetFirst, CloseDsm}, false, {}, {}},
                    SelectCase{"old", 0, {OpenDsm, CloseDsm}, false, {}, {OpenFailed}}));

TEST_F(FakeDsmTest, TheChooserShowsEverySourceWithTheDefaultPreselected)
{
    script("one");
    chooser.answer = 1;
    kit.TWAIN_SelectImageSource();
    ASSERT_EQ(chooser.calls, 1);
    EXPECT_EQ(chooser.shown, (std::vector<SourceInfo>{{"Flatbed A", "Acme", "Flatbeds", "2.0 flatbed"},
                                                      {"Camera B", "Bolt", "Cameras", "2.1 camera"}}));
    // The default is preselected by its place in the list, here Camera B at index 1.
    EXPECT_EQ(chooser.shownCurrent, std::optional<std::size_t>(1));
    // Listing needs only an open Source Manager; no source is opened to fill the chooser.
    EXPECT_EQ(kit.highestState(), SourceManagerOpen);
}

TEST_F(FakeDsmTest, WithNoSourceTheChooserStillOpensEmpty)
{
    script("nosource");
    kit.TWAIN_SelectImageSource();
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_TRUE(chooser.shown.empty());
    // Without a source there is no index to preselect, so the value is absent rather than 0.
    EXPECT_EQ(chooser.shownCurrent, std::nullopt);
}

// A Source Manager that cannot be loaded: the kit says so and leaves nothing loaded behind.
class UnloadableLibrary : public testing::TestWithParam<const char*> {};

TEST_P(UnloadableLibrary, BothOperationsReportItAndReturnNothing)
{
    RecordingPrompter prompter;
    ScriptedChooser chooser;
    FakeScanHost host;
    TwainKit kit(prompter, chooser, host, {GetParam()});

    EXPECT_EQ(kit.TWAIN_AcquireImage(), 0u);
    EXPECT_EQ(kit.TWAIN_ImageCount(), 0);
    EXPECT_FALSE(kit.TWAIN_SelectImageSource());
    // Each operation tries the library anew and reports its own failure, hence two equal boxes.
    EXPECT_EQ(prompter.boxes, (std::vector<Box>{LoadFailed, LoadFailed}));
    EXPECT_EQ(kit.highestState(), SourceManagerUnloaded);
    EXPECT_EQ(chooser.calls, 0);

    // RTLD_NOLOAD loads nothing and returns a handle only if the library is still in the process.
    // Such a handle adds a reference, which is given back below.
    void* stillLoaded = dlopen(GetParam(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(stillLoaded, nullptr);
    if (stillLoaded) dlclose(stillLoaded);
}

INSTANTIATE_TEST_SUITE_P(Libraries, UnloadableLibrary,
                         testing::Values("/nonexistent/libtwaindsm.so.2", NO_ENTRY_LIBRARY_PATH));

TEST(SourceManagerCandidates, AnAbsoluteOverrideIsTheOnlyCandidateAndARelativeOneIsIgnored)
{
    setenv(SourceManagerPathVariable, "/opt/twain/libtwaindsm.so.2", 1);
    EXPECT_EQ(sourceManagerCandidates(), std::vector<std::string>{"/opt/twain/libtwaindsm.so.2"});

    const std::vector<std::string> standard{"libtwaindsm.so.2", "/usr/local/lib/libtwaindsm.so.2"};
    // A relative path yields the same standard list as no variable at all.
    setenv(SourceManagerPathVariable, "./libtwaindsm.so.2", 1);
    EXPECT_EQ(sourceManagerCandidates(), standard);
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run later.
    unsetenv(SourceManagerPathVariable);
    EXPECT_EQ(sourceManagerCandidates(), standard);
}

}  // namespace
