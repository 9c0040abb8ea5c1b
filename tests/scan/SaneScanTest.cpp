// SANE scanning against the real library and its "test" backend, in a configuration of its own.
#include "FakeDsmFixture.h"
#include "SaneTestBackend.h"

#include "image/Palettes.h"
#include "scan/SaneImageBuilder.h"
#include "scan/SaneScanner.h"
#include "scan/ScanSourceChooser.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace scantest;

namespace {

// What the fake host logs, in this order, for a scan that yields a picture. The tests compare the
// whole list, so an extra, missing or swapped call fails as well.
const std::vector<std::string> Presented = {"hideHelp", "hideClip", "scanStarted test:0", "scanEnded", "presentClip",
                                            "bringUp"};
// The log of a scan that started but gave no picture, as after a cancel or a read error: the same
// beginning, without the last two calls.
const std::vector<std::string> NotPresented = {"hideHelp", "hideClip", "scanStarted test:0", "scanEnded"};

// Compares colours, not formats, so a 24-bit Clip can be held against a 1-bit reference. A failed
// ASSERT returns from this helper only; the calling test goes on.
void expectSamePicture(const Bitmap& clip, const Bitmap& reference)
{
    ASSERT_EQ(clip.width(), reference.width());
    ASSERT_EQ(clip.height(), reference.height());
    for (int y = 0; y < clip.height(); ++y)
        for (int x = 0; x < clip.width(); ++x)
            ASSERT_EQ(clip.pixel(x, y), reference.pixel(x, y)) << "at " << x << "," << y;
}

// Joins a SANE scanner and a TWAIN one that loads the fake Source Manager, both talking to the
// base fixture's prompter. The order of the members matters: twain takes sources, and scanners
// takes the three before it.
class SaneScan : public FakeDsmTest {
protected:
    SaneScanner sane{prompter};
    ScanSourceChooser sources{chooser};
    TwainKit twain{prompter, sources, host, {FAKE_DSM_PATH}};
    Scanners scanners{twain, sane, sources};
};

// conf holds the keys of the test backend's configuration to change and their new values; name
// also becomes the last part of the test's name, so it may hold only letters and digits.
struct PictureCase {
    const char* name;
    std::map<std::string, std::string> conf;
    // scanimage reads three passes only at 8 bits: the same picture in one pass is the reference.
    bool referenceInOnePass = false;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class SanePicture : public SaneScan, public testing::WithParamInterface<PictureCase> {};

// The Clip gets the picture scanimage reads with the same settings, in the Clip's own format.
TEST_P(SanePicture, BecomesTheClipAsScanimageReadsIt)
{
    std::map<std::string, std::string> conf = GetParam().conf;
    // The quotes belong to the value in the configuration file. emplace would leave a test picture
    // chosen by the case as it is.
    conf.emplace("test-picture", "\"Color pattern\"");
    SaneTestBackend backend(conf);
    Bitmap clip(5, 5, PixelFormat::Bit24);
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(host.calls, Presented);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
    EXPECT_EQ(clip.format(), PixelFormat::Bit24);
    EXPECT_GT(host.lastRows, 0);
    if (GetParam().referenceInOnePass) conf["three-pass"] = "false";
    // Writes the configuration anew for scanimage, which runs as a process of its own and finds it
    // through SANE_CONFIG_DIR. It has to come after our scan, because both backends share one
    // folder and this one may switch three passes off.
    SaneTestBackend reference(conf);
    expectSamePicture(clip, scanimagePicture("test:0"));
}

// OneByteReads limits a read to 7 bytes, which is two RGB pixels and one byte of the third, so
// pixels and rows arrive in pieces; its small scan area keeps the number of reads down.
// ThreePass16 is the case that needs its reference in one pass.
INSTANTIATE_TEST_SUITE_P(
    Modes, SanePicture,
    testing::Values(PictureCase{"Colour8", {{"mode", "Color"}}},
                    PictureCase{"Colour16", {{"mode", "Color"}, {"depth", "16"}}},
                    PictureCase{"Grey8", {{"mode", "Gray"}}},
                    PictureCase{"Grey16", {{"mode", "Gray"}, {"depth", "16"}}},
                    PictureCase{"LineArt", {{"mode", "Gray"}, {"depth", "1"}}},
                    PictureCase{"ThreePass8", {{"mode", "Color"}, {"three-pass", "true"}, {"three-pass-order", "GBR"}}},
                    PictureCase{"ThreePass16", {{"mode", "Color"}, {"depth", "16"}, {"three-pass", "true"}}, true},
                    PictureCase{"HandScannerOfUnknownHeight", {{"mode", "Color"}, {"hand-scanner", "true"}}},
                    PictureCase{"OneByteReads", {{"mode", "Color"}, {"read-limit", "true"}, {"read-limit-size", "7"},
                                                 {"br_x", "20.0"}, {"br_y", "20.0"}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SaneScan, TheGridPictureHasItsTenMillimetreSquares)
{
    // At 254 dpi a 10 mm square is 100 pixels, the first one white.
    SaneTestBackend backend({{"test-picture", "\"Grid\""}, {"resolution", "254"}, {"br_x", "25.0"}, {"br_y", "12.0"}});
    Bitmap clip(1, 1, PixelFormat::Bit24);
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    // 25 mm are 250 pixels and 12 mm are 120. The points checked below lie at least 5 pixels
    // inside their square: (105, 5) is in the second square of the first row, hence black, and
    // (105, 110) one square further down, hence white again.
    ASSERT_EQ(clip.width(), 250);
    ASSERT_EQ(clip.height(), 120);
    EXPECT_EQ(clip.pixel(5, 5), White);
    EXPECT_EQ(clip.pixel(105, 5), Black);
    EXPECT_EQ(clip.pixel(205, 5), White);
    EXPECT_EQ(clip.pixel(5, 110), Black);
    EXPECT_EQ(clip.pixel(105, 110), White);
    EXPECT_EQ(host.expectedRows, 120);
    EXPECT_EQ(host.lastRows, 120);
}

TEST_F(SaneScan, AColourScanIsDrawnIntoAnEightBitClipThatKeepsItsPalette)
{
    SaneTestBackend backend({{"mode", "Color"}, {"test-picture", "\"Color pattern\""}});
    Bitmap clip(3, 3, PixelFormat::Bit8);
    const std::vector<Color> palette = clip.palette();
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(clip.format(), PixelFormat::Bit8);
    EXPECT_EQ(clip.palette(), palette);
    // The reference arrives with 24 bits and goes through convertTo with the Clip's own palette,
    // so the comparison also covers which palette entry each colour gets.
    Bitmap expected = scanimagePicture("test:0");
    expected.convertTo(PixelFormat::Bit8, palette);
    expectSamePicture(clip, expected);
}

TEST_F(SaneScan, ListsTheTestDevicesByNameVendorAndModel)
{
    SaneTestBackend backend;
    EXPECT_TRUE(sane.available());
    const SaneDeviceInfo device{"", "Noname", "frontend-tester", "virtual device"};
    std::vector<SaneDeviceInfo> expected{device, device};
    expected[0].name = "test:0";
    expected[1].name = "test:1";
    // The backend's dll.conf names the test backend alone, so the list can be compared whole,
    // order included.
    EXPECT_EQ(sane.devices(), expected);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
}

TEST_F(SaneScan, CancellingLeavesThePreviousClipHiddenWithoutAMessage)
{
    // Slow enough that the scan is still reading when the cancel comes, also on a busy machine.
    SaneTestBackend backend({{"mode", "Color"}, {"resolution", "300"}, {"read-limit", "true"}, {"read-limit-size", "4096"},
                             {"read-delay", "true"}, {"read-delay-duration", "2000"}});
    Bitmap clip(3, 3, PixelFormat::Bit24);
    // A colour of its own, so that a Clip left white or partly drawn would not pass for the old
    // one.
    clip.fill(rgb(1, 2, 3));
    const Bitmap before = clip;
    host.cancelAtRows = 1;
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
    EXPECT_TRUE(clip.samePixels(before));
    // Shows that the cancel came in the middle of the scan and not after its last row.
    EXPECT_LT(host.lastRows, host.expectedRows);

    // The device is free again for the next scan.
    host.cancelAtRows = -1;
    // The flag and the log still hold the first scan's state; without resetting them the second
    // scan would count as cancelled, or its calls would follow the four already logged.
    host.cancelled = false;
    host.calls.clear();
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(host.calls, Presented);
}

TEST_F(SaneScan, QuittingTheProgramStopsTheScan)
{
    SaneTestBackend backend({{"mode", "Color"}, {"resolution", "300"}});
    Bitmap clip(3, 3, PixelFormat::Bit24);
    // Set before the scan begins, yet the log below still has scanStarted and scanEnded: the scan
    // is started, then ended without a picture.
    host.quit = true;
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
}

struct FailureCase {
    const char* status;
    const char* text;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.status; }

class SaneFailure : public SaneScan, public testing::WithParamInterface<FailureCase> {};

TEST_P(SaneFailure, ShowsSanesOwnTextAndLeavesTheClip)
{
    // Makes the backend's reads return this status. Opening and starting still succeed, which is
    // why the scan appears in the log as started and ended.
    SaneTestBackend backend({{"read-status-code", std::string("\"") + GetParam().status + "\""}});
    Bitmap clip(3, 3, PixelFormat::Bit24);
    const Bitmap before = clip;
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(prompter.boxes, (std::vector<Box>{{SaneErrorCaption, GetParam().text, BoxIcon::Warning}}));
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_TRUE(clip.samePixels(before));
}

// The texts are compared letter by letter with what the SANE library says for each status.
INSTANTIATE_TEST_SUITE_P(Statuses, SaneFailure,
                         testing::Values(FailureCase{"SANE_STATUS_DEVICE_BUSY", "Device busy"},
                                         FailureCase{"SANE_STATUS_JAMMED", "Document feeder jammed"},
                                         FailureCase{"SANE_STATUS_NO_DOCS", "Document feeder out of documents"},
                                         FailureCase{"SANE_STATUS_COVER_OPEN", "Scanner cover is open"},
                                         FailureCase{"SANE_STATUS_IO_ERROR", "Error during device I/O"},
                                         FailureCase{"SANE_STATUS_NO_MEM", "Out of memory"}));

// A device that ends the scan before sending anything gives no white Clip, but the message.
TEST_F(SaneScan, AScanWithoutPictureDataIsAFailure)
{
    // End of file is also how a good scan ends, so the status alone does not tell this failure;
    // what gives it away is that no data came before it.
    SaneTestBackend backend({{"read-status-code", std::string("\"SANE_STATUS_EOF\"")}});
    Bitmap clip(3, 3, PixelFormat::Bit24);
    const Bitmap before = clip;
    Aquire1Click(scanners, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(prompter.boxes, (std::vector<Box>{{SaneErrorCaption, NoPictureDataText, BoxIcon::Warning}}));
    EXPECT_EQ(host.calls, NotPresented);
    EXPECT_TRUE(clip.samePixels(before));
}

TEST_F(SaneScan, ADeviceThatIsNotThereIsReported)
{
    SaneTestBackend backend;
    Bitmap clip(3, 3, PixelFormat::Bit24);
    Aquire1Click(scanners, "sane:test:7", clip, clip.format(), host);
    // An ASSERT, since the next lines read the first box.
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].caption, SaneErrorCaption);
    EXPECT_EQ(prompter.boxes[0].text, "Invalid argument");
}

TEST_F(SaneScan, SelectSourceListsTwainSourcesThenSaneDevicesAndRemembersASanePick)
{
    SaneTestBackend backend;
    script("one");
    std::string scanSource;
    // An index into the list shown: 0 and 1 are the TWAIN sources, 2 and 3 the SANE devices, so 3
    // picks test:1.
    chooser.answer = 3;
    SelectSource1Click(scanners, scanSource);
    ASSERT_EQ(chooser.shown.size(), 4u);
    EXPECT_EQ(chooser.shown[0].backend, SourceBackend::Twain);
    EXPECT_EQ(chooser.shown[2], (SourceInfo{"test:0", "Noname", "frontend-tester", "virtual device", SourceBackend::Sane}));
    EXPECT_EQ(chooser.shownCurrent, std::optional<std::size_t>(1));  // the Source Manager's default
    EXPECT_EQ(scanSource, "sane:test:1");
    EXPECT_EQ(recorded("set"), std::vector<std::string>{});  // TWAIN's default stays

    // The SANE device is preselected next time; picking a TWAIN source makes it the default again.
    chooser.answer = 0;
    // scanSource still holds "sane:test:1" from the first pick, which is what preselects entry 3.
    // Picking a TWAIN source empties it, because that choice is kept by the Source Manager, as the
    // recorded "set" shows.
    SelectSource1Click(scanners, scanSource);
    EXPECT_EQ(chooser.shownCurrent, std::optional<std::size_t>(3));
    EXPECT_EQ(scanSource, "");
    EXPECT_EQ(recorded("set"), std::vector<std::string>{"101 Flatbed A"});
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});
}

TEST_F(SaneScan, WithoutTwainTheSaneDevicesAreListedAloneWithoutAMessage)
{
    SaneTestBackend backend;
    TwainKit noTwain{prompter, sources, host, {"/nonexistent/libtwaindsm.so.2"}};
    std::string scanSource;
    chooser.answer = 0;
    // The list now has no TWAIN entries in front, so answer 0 means the first SANE device.
    SelectSource1Click({noTwain, sane, sources}, scanSource);
    EXPECT_EQ(chooser.shown.size(), 2u);
    EXPECT_EQ(scanSource, "sane:test:0");
    EXPECT_EQ(prompter.boxes, std::vector<Box>{});

    chooser.answer.reset();
    SelectSource1Click({noTwain, sane, sources}, scanSource);
    EXPECT_EQ(scanSource, "sane:test:0");  // a cancel changes nothing
}

TEST_F(SaneScan, WithoutSaneTheCommandsAreTheTwainOnes)
{
    SaneScanner missing(prompter, {"/nonexistent/libsane.so.1"});
    TwainKit noTwain{prompter, sources, host, {"/nonexistent/libtwaindsm.so.2"}};
    const Scanners none{noTwain, missing, sources};
    EXPECT_FALSE(missing.available());
    EXPECT_TRUE(missing.devices().empty());
    std::string scanSource;
    SelectSource1Click(none, scanSource);
    // With neither library there is one message, TWAIN's; nothing is said about SANE, and no empty
    // list is shown.
    EXPECT_EQ(prompter.boxes, std::vector<Box>{LoadFailed});
    EXPECT_EQ(chooser.calls, 0);

    // A remembered SANE device without SANE says what is missing.
    prompter.boxes.clear();
    Bitmap clip(3, 3, PixelFormat::Bit24);
    Aquire1Click(none, "sane:test:0", clip, clip.format(), host);
    EXPECT_EQ(prompter.boxes,
              (std::vector<Box>{{SaneErrorCaption, "Unable to load SANE (libsane.so.1)", BoxIcon::Warning}}));
    // The windows are hidden before the library is found missing, and scanStarted is not logged
    // because no scan began.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"hideHelp", "hideClip"}));
}

TEST(SaneImageBuilder, RefusesFramesItCannotTake)
{
    using namespace qm::sane;
    // A frame that is in order: 10 pixels of 8 bits in rows of 10 bytes. Each bad one below
    // departs from it in one field: an unknown format, a depth of 4, rows of 9 bytes for 10
    // pixels, and no pixels at all.
    const SANE_Parameters grey{SANE_FRAME_GRAY, 1, 10, 10, 4, 8};
    for (SANE_Parameters bad : {SANE_Parameters{7, 1, 10, 10, 4, 8}, SANE_Parameters{SANE_FRAME_GRAY, 1, 10, 10, 4, 4},
                                SANE_Parameters{SANE_FRAME_GRAY, 1, 9, 10, 4, 8},
                                SANE_Parameters{SANE_FRAME_GRAY, 1, 10, 0, 4, 8}}) {
        SaneImageBuilder builder;
        EXPECT_THROW(builder.beginFrame(bad), SaneFrameError);
    }
    // Only single-colour passes of the same width follow a first frame.
    SaneImageBuilder builder;
    // Not marked as the last frame, so more may follow. The green pass is then refused for its 12
    // pixels, and the grey frame, though 10 pixels wide, for not being a single-colour pass.
    builder.beginFrame({SANE_FRAME_RED, 0, 10, 10, 4, 8});
    builder.endFrame();
    EXPECT_THROW(builder.beginFrame({SANE_FRAME_GREEN, 0, 12, 12, 4, 8}), SaneFrameError);
    EXPECT_THROW(builder.beginFrame(grey), SaneFrameError);
}

// A device may stop before the rows it announced. The rows it left out are white, also where
// the image took over the memory of an earlier scan of the same size.
TEST(SaneImageBuilder, RowsADeviceLeftOutAreWhiteAlsoInAnEarlierScansMemory)
{
    using namespace qm::sane;
    struct Case {
        const char* name;
        std::vector<SANE_Parameters> frames;  // four rows announced in each
    };
    const Case cases[] = {
        {"colour", {{SANE_FRAME_RGB, 1, 12, 4, 4, 8}}},
        {"grey", {{SANE_FRAME_GRAY, 1, 4, 4, 4, 8}}},
        {"line art", {{SANE_FRAME_GRAY, 1, 1, 4, 4, 1}}},
        {"three passes",
         {{SANE_FRAME_RED, 0, 4, 4, 4, 8}, {SANE_FRAME_GREEN, 0, 4, 4, 4, 8}, {SANE_FRAME_BLUE, 1, 4, 4, 4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two dark rows arrive in every frame.
        const auto scan = [&c](Bitmap spare) {
            SaneImageBuilder builder(std::move(spare));
            for (const SANE_Parameters& frame : c.frames) {
                builder.beginFrame(frame);
                // Both values are dark: in SANE's line art a set bit is black, while 0x20 is a low
                // sample at 8 bits.
                const std::vector<std::uint8_t> rows(2 * std::size_t(frame.bytes_per_line), frame.depth == 1 ? 0xFF : 0x20);
                builder.addBytes(rows.data(), rows.size());
                builder.endFrame();
            }
            return builder.take();
        };
        const Bitmap fresh = scan({});
        EXPECT_NE(fresh.pixel(3, 1), White);
        EXPECT_EQ(fresh.pixel(3, 2), White);
        EXPECT_EQ(fresh.pixel(3, 3), White);

        Bitmap earlier = fresh;
        // Black in every pixel, so that a row the builder forgot to whiten would show.
        earlier.fill(Black);
        const std::uint8_t* memory = earlier.row(0);
        const Bitmap reused = scan(std::move(earlier));
        // The same address proves that the memory was taken over; with a new image the next check
        // would say nothing about old pixels.
        EXPECT_EQ(reused.row(0), memory);
        EXPECT_TRUE(reused.samePixels(fresh));
    }
}

}  // namespace
