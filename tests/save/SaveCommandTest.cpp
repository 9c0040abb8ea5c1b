/*
 * Drives the picture save command end to end: a fixture supplies a picture, the window state and
 * the settings, a scripted dialog answers with a path, and SaveBClick runs against a temporary
 * folder. The tests then judge the status messages, the state written back and the files decoded
 * from disk. They cover which conversion a save uses, what is written when converting or writing
 * fails, and which failures are thrown as CommandError. Through nearly all of this the picture in
 * memory must keep its pixels, so several tests compare it with a copy taken earlier. The last
 * tests check extension parsing, the fallback path and the dialog filter without a save.
 */
#include "files/SaveCommand.h"
#include "image/ColorReduction.h"
#include "image/Palettes.h"
#include "core/CommandError.h"

#include "FileDecoding.h"
#include "platform/QtFileDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace qm {
namespace {

// Stands in for the save dialog. An empty answer means the user cancelled; otherwise the answer is
// returned with filter, the zero-based index of the chosen file type. Requests are recorded even
// when cancelled, so a test can tell a cancelled dialog from one that never opened.
class FakeDialogs : public FileDialogs {
public:
    std::optional<std::string> openPicture(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest& request) override
    {
        requests.push_back(request);
        if (!answer) return std::nullopt;
        return SaveDialogAnswer{*answer, filter};
    }
    std::optional<std::string> answer;
    std::size_t filter = 0;
    std::vector<FileDialogRequest> requests;
};

// Keeps status texts in the order they were shown. The list grows across saves, so tests that
// compare the whole list after several saves clear it first.
class FakeHost : public SaveHost {
public:
    void ShowStatus(const std::string& status) override { statuses.push_back(status); }
    std::vector<std::string> statuses;
};

using Statuses = std::vector<std::string>;

// A 24-bit picture with 600 distinct colours, plus a window's worth of state around it.
class SaveTest : public testing::Test {
protected:
    SaveTest()
    {
        // Red and green alone identify x and y, because x * 8 stays at or below 232 and y * 8 at
        // or below 152. Neither wraps, so no two pixels share a colour and no 256-entry palette
        // can hold them all.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, rgb(unsigned(x * 8), unsigned(y * 8), unsigned((x * y) % 256)));
        original = picture;
        // Keeps fallback files inside the temporary folder, where entries() can see them and they
        // go nowhere near the real home directory.
        settings.FailFile = dir.path("FAILFILE.BMP");
    }

    // Runs one save as if the user had typed this name in the dialog; an empty name plays a
    // cancel. The name may contain a folder, and "gone/x.png" is how tests aim at a directory that
    // does not exist.
    void save(const std::string& name)
    {
        dialogs.answer = name.empty() ? std::nullopt : std::optional<std::string>(dir.path(name));
        // The state is built anew for every save from the fixture's members, and the tests read
        // unsaved, saveDir and fileName back from those members, so SaveBClick's changes have to
        // reach them through it.
        SaveState state{picture, joinCount, unsaved, saveDir, fileName};
        SaveBClick(state, settings, gif, dialogs, host);
    }
    std::string folder() const { return dir.path(""); }

    test::TempFolder dir;
    Bitmap picture{30, 20, PixelFormat::Bit24};
    // Filled at the end of the constructor. A test that replaces picture must also replace this
    // copy, or take its own, before comparing against it.
    Bitmap original;
    int joinCount = 3;
    bool unsaved = true;
    std::string saveDir = "/initial/";
    std::string fileName = "remembered.bmp";
    SaveOptions settings;
    GifImage gif;
    FakeDialogs dialogs;
    FakeHost host;
};

TEST_F(SaveTest, NothingHappensBeforeTheFirstJoin)
{
    // With no joins the command must return before it asks for a name, so the request list stays
    // empty although the scripted dialog would have answered.
    joinCount = 0;
    save("a.bmp");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(unsaved);
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(SaveTest, TheDialogOpensInSaveDirWithTheRememberedNameAndCancelChangesNothing)
{
    save("");
    // An assertion that stops the test, since the next line indexes the first request.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const auto& r = dialogs.requests[0];
    // Labels and patterns alternate between bars, giving five entries. Their order matters: the
    // dialog reports its choice as an index into this list.
    EXPECT_EQ(r.filter, "All (*.bmp;*.gif, *.png)|*.bmp; *.gif;*.png|Bitmaps (*.bmp)|*.bmp|GifFiles (*.gif)|*.gif|PngFiles)*.png)|*.png"
                        "|PNG true colour (*.png)|*.png");
    EXPECT_EQ(r.defaultExtension, "bmp");
    EXPECT_EQ(r.initialDir, "/initial/");
    EXPECT_EQ(r.fileName, "remembered.bmp");
    EXPECT_TRUE(unsaved);
    EXPECT_EQ(saveDir, "/initial/");
    EXPECT_EQ(fileName, "remembered.bmp");
    EXPECT_TRUE(picture.samePixels(original));
    EXPECT_TRUE(host.statuses.empty());
}

struct DirectCase {
    bool noBmpConvert;
    std::uint64_t displayColors;
};

TEST_F(SaveTest, DirectPathWritesThePictureUnchanged)
{
    // Two separate reasons lead to a direct write: NoBmpConvert is set, here with a 24-bit
    // display, or the display has few colours, here 256 and 16, with NoBmpConvert off.
    for (const auto c : {DirectCase{true, 1ull << 24}, DirectCase{false, 256}, DirectCase{false, 16}}) {
        SCOPED_TRACE(c.displayColors);
        settings.NoBmpConvert = c.noBmpConvert;
        settings.DisplayColorCount = c.displayColors;
        host.statuses.clear();
        unsaved = true;
        save("Direct.BMP");
        const auto bytes = test::readBytes(dir.path("Direct.BMP"));
        // 54 is the 14-byte file header plus the 40-byte info header; the check also guards the
        // index below.
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes[28], 24);  // the Picture's own format
        EXPECT_TRUE(picture.samePixels(original));
        // No "Converting..." appears between the two messages, which is what marks the direct
        // path.
        EXPECT_EQ(host.statuses, (Statuses{"Saving....", "Saved to " + dir.path("Direct.BMP")}));
        EXPECT_FALSE(unsaved);
        // After a save the folder is remembered on its own, while fileName takes the full path
        // rather than the bare name.
        EXPECT_EQ(saveDir, folder());
        EXPECT_EQ(fileName, dir.path("Direct.BMP"));
    }
}

TEST_F(SaveTest, ConvertingBmpWritesTheReducedImageAndThePictureKeepsItsColours)
{
    save("c.bmp");
    // The converting path announces "Saving...." twice, once on entry and again after the
    // reduction, when the file is written.
    EXPECT_EQ(host.statuses, (Statuses{"Saving....", "Converting...", "Saving....", "Saved to " + dir.path("c.bmp")}));
    EXPECT_TRUE(picture.samePixels(original));
    const auto bytes = test::readBytes(dir.path("c.bmp"));
    EXPECT_EQ(bytes[28], 8);
    // The low two bytes of the header's count of used colours, little-endian: bytes 0x00 and 0x01
    // give 256. One byte would not do, as a full palette would then read as 0.
    const std::size_t used = std::size_t(bytes[46]) | (std::size_t(bytes[47]) << 8);
    EXPECT_GT(used, 1u);
    EXPECT_LE(used, 256u);
    EXPECT_FALSE(unsaved);
    // The reduced image is only needed for the write and must not stay in gif afterwards.
    EXPECT_TRUE(gif.empty());
}

TEST_F(SaveTest, AReducedSaveLeavesThePictureWholeForALaterTrueColourBmp)
{
    save("reduced.png");
    // If the reduction worked on the picture itself, the true-colour save below would have only
    // the reduced colours left to write.
    EXPECT_TRUE(picture.samePixels(original));
    EXPECT_FALSE(test::sameColors(original, test::decodePng(dir.path("reduced.png"))));  // 600 colours do not fit
    settings.NoBmpConvert = true;
    save("whole.bmp");
    EXPECT_TRUE(test::sameColors(original, test::decodeWithQt(dir.path("whole.bmp"))));
}

TEST_F(SaveTest, TheExtensionDecidesTheFileTypeWhateverItsCase)
{
    const std::vector<std::pair<std::string, std::string>> cases = {{"a.Gif", "GIF8"}, {"b.gif", "GIF8"}, {"c.pNg", "\x89PNG"}};
    for (const auto& [name, magic] : cases) {
        SCOPED_TRACE(name);
        picture = original;
        save(name);
        const auto bytes = test::readBytes(dir.path(name));
        // Only as many bytes as the signature has are compared. The escape \x89 ends before the P,
        // which is no hex digit, so the PNG signature here is four bytes long.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(magic.size())), magic);
        EXPECT_EQ(host.statuses.back(), "Saved to " + dir.path(name));
    }
    const auto png = test::pngFacts(dir.path("c.pNg"));
    // Colour type 3 is a palette image, 2 is plain RGB.
    EXPECT_EQ(png.colorType, 3);
    EXPECT_EQ(png.bitDepth, 8);
    // Both formats must receive the same reduced colours, so the choice of file type does not
    // alter the picture's look.
    EXPECT_TRUE(test::sameColors(test::decodeGif(dir.path("b.gif")), test::decodePng(dir.path("c.pNg"))));
}

TEST_F(SaveTest, GifReductionFollowsTheDisplay)
{
    // The two settings give results that are easy to tell apart, so the table in the file shows
    // which one was used: Reduction8 at 256 display colours, Reduction24 at 65536.
    settings.Reduction8 = 4;   // black and white
    settings.Reduction24 = 5;  // greys
    settings.DisplayColorCount = 256;
    save("d8.gif");
    auto table = test::gifFacts(dir.path("d8.gif")).globalTable;
    // Sorted because the writer may order the table as it likes; only its contents matter here.
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, (std::vector<Color>{Black, White}));

    settings.DisplayColorCount = 1ull << 16;
    save("d16.gif");
    table = test::gifFacts(dir.path("d16.gif")).globalTable;
    for (Color c : table) EXPECT_TRUE(redOf(c) == greenOf(c) && greenOf(c) == blueOf(c));
    // Rules out the black and white result, whose entries would also pass the grey check, and an
    // empty table, for which the loop checks nothing.
    EXPECT_GT(table.size(), 2u);
}

TEST_F(SaveTest, Reduction24Of9ConvertsToHalftoneForEveryType)
{
    settings.Reduction24 = 9;
    const auto halftone = halftonePalette256();
    // The expected pixels come from converting a copy, leaving both picture and original
    // untouched.
    Bitmap expected = original;
    convertTo8BitHalftone(expected);
    for (const std::string name : {"h.png", "h.bmp", "h.gif"}) {
        SCOPED_TRACE(name);
        host.statuses.clear();
        save(name);
        EXPECT_TRUE(picture.samePixels(original));
        // Halftone conversion goes without the "Converting..." message that the other reductions
        // show.
        EXPECT_EQ(host.statuses, (Statuses{"Saving....", "Saved to " + dir.path(name)}));
    }
    // The PNG must carry the palette entry for entry; the decoded files are compared by colour
    // only.
    EXPECT_EQ(test::decodePng(dir.path("h.png")).palette(), halftone);
    EXPECT_TRUE(test::sameColors(expected, test::decodeGif(dir.path("h.gif"))));
    EXPECT_TRUE(test::sameColors(expected, test::decodePng(dir.path("h.png"))));
}

TEST_F(SaveTest, TrueColourKeepsEveryColourInPngAndBmpAndGifFallsBackToQuantizing)
{
    settings.Reduction24 = TrueColourReduction;
    for (const std::string name : {"t.png", "t.bmp"}) {
        SCOPED_TRACE(name);
        host.statuses.clear();
        save(name);
        EXPECT_EQ(host.statuses, (Statuses{"Saving....", "Saved to " + dir.path(name)}));
        EXPECT_TRUE(picture.samePixels(original));
    }
    EXPECT_EQ(test::pngFacts(dir.path("t.png")).colorType, 2);
    EXPECT_EQ(test::pngFacts(dir.path("t.png")).bitDepth, 8);
    EXPECT_TRUE(test::sameColors(original, test::decodePng(dir.path("t.png"))));
    EXPECT_EQ(test::readBytes(dir.path("t.bmp"))[28], 24);
    EXPECT_TRUE(test::sameColors(original, test::decodeWithQt(dir.path("t.bmp"))));

    // A 16-bit Picture's colours, and a 256-colour display's Reduction8, likewise.
    picture = original.converted(PixelFormat::Bit16);
    // 7 would reduce the colours, so the picture can only survive if the 256-colour display makes
    // Reduction8 decide.
    settings.Reduction24 = 7;
    settings.Reduction8 = TrueColourReduction;
    settings.DisplayColorCount = 256;
    save("t16.png");
    EXPECT_TRUE(test::sameColors(picture, test::decodePng(dir.path("t16.png"))));

    picture = original;
    settings.DisplayColorCount = 1ull << 24;
    settings.Reduction24 = TrueColourReduction;
    host.statuses.clear();
    save("t10.gif");
    EXPECT_EQ(host.statuses, (Statuses{"Saving....", "Converting...", "Saving....", "Saved to " + dir.path("t10.gif")}));
    settings.Reduction24 = 7;
    save("t7.gif");
    // A GIF cannot hold true colour, so that setting has to act exactly like reduction 7, down to
    // the last byte.
    EXPECT_EQ(test::readBytes(dir.path("t10.gif")), test::readBytes(dir.path("t7.gif")));
}

TEST_F(SaveTest, TheDialogsTrueColourChoiceWinsOverTheSettings)
{
    // 4 is black and white, so a full-colour result can only come from the dialog's choice.
    settings.Reduction24 = 4;
    dialogs.filter = TrueColourFilterIndex;
    save("choice.png");
    EXPECT_EQ(test::pngFacts(dir.path("choice.png")).colorType, 2);
    EXPECT_TRUE(test::sameColors(original, test::decodePng(dir.path("choice.png"))));
    dialogs.filter = 3;  // "PngFiles"
    save("plain.png");
    EXPECT_EQ(test::pngFacts(dir.path("plain.png")).colorType, 3);
    // The dialog's choice holds for one save only. It must not be written into the settings, or
    // the plain PNG above would have come out in true colour as well.
    EXPECT_EQ(settings.Reduction24, 4);
}

TEST(SaveReduction, TheDisplayChoosesTheSettingExceptForTheHalftoneConversionAndTheDialogsChoice)
{
    // The order of precedence shows in the rows: {0, 9, 1u << 24, true} gives 10, so the dialog's
    // choice beats halftone, and {3, 9, 256, false} gives 9, so halftone beats Reduction8 even on
    // a 256-colour display.
    const struct {
        std::uint8_t r8, r24;
        std::uint64_t colors;
        bool trueColour;
        std::uint8_t expected;
    } cases[] = {
        {3, 5, 256, false, 3}, {3, 5, 1u << 16, false, 5}, {3, 9, 256, false, 9}, {10, 7, 256, false, 10},
        {7, 10, 1u << 24, false, 10}, {10, 7, 1u << 24, false, 7}, {0, 9, 1u << 24, true, 10},
        {3, 5, 16, false, 5}, {3, 5, 2, false, 5}, {3, 5, 257, false, 5},  // 256 exactly, no fewer or more
    };
    for (const auto& c : cases) {
        SaveOptions s;
        s.Reduction8 = c.r8;
        s.Reduction24 = c.r24;
        s.DisplayColorCount = c.colors;
        s.TrueColour = c.trueColour;
        // The settings are cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(effectiveReduction(s), c.expected) << int(c.r8) << " " << int(c.r24) << " " << c.colors;
    }
}

TEST_F(SaveTest, An8BitPictureKeepsItsOwnColours)
{
    const std::vector<Color> own = {rgb(1, 100, 200), rgb(201, 5, 77), rgb(33, 33, 33)};
    picture = Bitmap(9, 9, PixelFormat::Bit8, own);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) picture.row(y)[x] = std::uint8_t((x + y) % 3);
    original = picture;
    // Black and white would destroy these three colours, so finding them in the file shows that an
    // 8-bit picture skips the reduction.
    settings.Reduction24 = 4;
    save("own.png");
    EXPECT_TRUE(test::sameColors(picture, original));
    EXPECT_TRUE(test::sameColors(original, test::decodePng(dir.path("own.png"))));
}

TEST_F(SaveTest, APaletteDisplayHandsThePictureItsPaletteFirst)
{
    picture = Bitmap(6, 1, PixelFormat::Bit8, {rgb(250, 0, 0), rgb(0, 0, 250), rgb(10, 10, 10)});
    for (int x = 0; x < 6; ++x) picture.row(0)[x] = std::uint8_t(x % 3);
    settings.PaletteDevice = true;
    settings.PaletteBuffer = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(0, 0, 0), rgb(255, 255, 255)};
    settings.DisplayColorCount = 256;
    // The fixture's original still holds the 24-bit picture, so this test needs its own copy.
    const Bitmap before = picture;
    for (int captureType : {1, 2}) {
        SCOPED_TRACE(captureType);
        settings.CaptureType = captureType;
        save("p.gif");
        // Pixel 0 uses index 0, which is (250, 0, 0) in the picture's palette and (255, 0, 0) in
        // the display's. CaptureType 1 takes the display's colour and 2 keeps the picture's own;
        // in both cases only the file may differ, not the picture.
        EXPECT_EQ(test::decodeGif(dir.path("p.gif")).pixel(0, 0), captureType == 1 ? rgb(255, 0, 0) : rgb(250, 0, 0));
        EXPECT_TRUE(picture.samePixels(before));
    }
}

TEST_F(SaveTest, AFailedConversionLeavesTheFallbackFile)
{
    settings.Reduction24 = 0;  // 600 colours are too many to keep
    fileName.clear();
    save("x.gif");
    EXPECT_EQ(host.statuses, (Statuses{"Saving....", "Converting...", "Conversion failed. Temp saved in " + dir.path("FAILFILE.BMP")}));
    // The fallback is the only file, so a failed conversion leaves no partial x.gif behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"FAILFILE.BMP"}));
    EXPECT_TRUE(test::sameColors(original, test::decodeWithQt(dir.path("FAILFILE.BMP"))));
    EXPECT_FALSE(unsaved);  // the fallback file holds the Picture
    EXPECT_EQ(saveDir, folder());
    EXPECT_TRUE(gif.empty());
    EXPECT_EQ(gif.reduction(), Reduction::OwnColors);  // the settings stay for the next use
}

TEST_F(SaveTest, AFailedWriteSaysSoAndLeavesTheFallbackFile)
{
    for (const std::string name : {"gone/x.png", "gone/x.gif", "gone/x.bmp"}) {
        SCOPED_TRACE(name);
        // With the earlier fallback still there, the next one would take a stamped name and the
        // expected message would not match.
        std::filesystem::remove(dir.path("FAILFILE.BMP"));
        host.statuses.clear();
        unsaved = true;
        save(name);
        EXPECT_EQ(host.statuses.back(), "Writing failed. Temp saved in " + dir.path("FAILFILE.BMP"));
        EXPECT_TRUE(test::sameColors(original, test::decodeWithQt(dir.path("FAILFILE.BMP"))));
        EXPECT_FALSE(unsaved);
        EXPECT_TRUE(picture.samePixels(original));
    }
}

// Each fallback is a file of its own: a Picture counted as saved in one must survive the next
// failed save of another, even within the same second.
TEST_F(SaveTest, AFailedSaveNeverOverwritesAnEarlierFallback)
{
    const std::string prefix = "Writing failed. Temp saved in ";
    std::vector<std::string> fallbacks;
    std::vector<Bitmap> pictures;
    for (unsigned i = 0; i < 3; ++i) {
        // A different red each round, 0, 40 and 80, so an overwritten fallback would show up as
        // the wrong picture below.
        picture.fill(rgb(i * 40, 0, 0));
        pictures.push_back(picture);
        unsaved = true;
        save("gone/x.png");
        ASSERT_TRUE(host.statuses.back().starts_with(prefix)) << host.statuses.back();
        fallbacks.push_back(host.statuses.back().substr(prefix.size()));
        EXPECT_FALSE(unsaved);
    }
    EXPECT_EQ(fallbacks[0], dir.path("FAILFILE.BMP"));
    // Later fallbacks add eight digits and six digits to the name, plus a counter when needed,
    // since this loop can finish within one second and the stamp alone would repeat.
    const std::regex stamped(".*/FAILFILE-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.BMP");
    EXPECT_TRUE(std::regex_match(fallbacks[1], stamped)) << fallbacks[1];
    EXPECT_TRUE(std::regex_match(fallbacks[2], stamped)) << fallbacks[2];
    EXPECT_EQ(dir.entries().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(test::sameColors(pictures[i], test::decodeWithQt(fallbacks[i]))) << fallbacks[i];
}

TEST_F(SaveTest, FailuresTheSaveDoesNotCatchReachTheErrorBoxAndThePictureStaysUnsaved)
{
    // The fallback cannot be written either, after a failed conversion and after a failed write.
    settings.FailFile = dir.path("no/such/FAILFILE.BMP");
    // Reduction 0 fails on 600 colours before x.png is written; reduction 7 succeeds but its
    // target folder is missing. Both then need the fallback, which fails too, and only then does
    // the error reach the caller.
    for (const auto& [reduction, name] : {std::pair{0, "x.png"}, std::pair{7, "gone/x.png"}}) {
        SCOPED_TRACE(name);
        settings.Reduction24 = std::uint8_t(reduction);
        unsaved = true;
        EXPECT_THROW(save(name), CommandError);
        EXPECT_TRUE(unsaved);
        EXPECT_TRUE(picture.samePixels(original));
    }
    // The chosen folder is remembered even though the save failed.
    EXPECT_EQ(saveDir, dir.path("gone/"));

    // A direct write into a missing folder.
    host.statuses.clear();
    settings.NoBmpConvert = true;
    try {
        save("missing/d.bmp");
        ADD_FAILURE();
    } catch (const CommandError& e) {
        // The error names the chosen path and not the fallback, so a direct write that fails
        // raises its error without trying FailFile.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.path("missing/d.bmp") + ": No such file or directory");
    }
    EXPECT_EQ(host.statuses, (Statuses{"Saving...."}));
    EXPECT_TRUE(unsaved);
    EXPECT_EQ(saveDir, dir.path("missing/"));
}

TEST_F(SaveTest, AnUnknownTypeIsRefusedBeforeAnythingIsWritten)
{
    // Only the last extension counts, so "x.bmp.txt" is refused despite the .bmp inside it.
    for (const std::string name : {"x.jpg", "noextension", "x.bmp.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(save(name), CommandError);
        EXPECT_TRUE(unsaved);
        EXPECT_TRUE(picture.samePixels(original));
        EXPECT_EQ(saveDir, folder());
        // The refusal comes before the first "Saving....", yet after the folder has been
        // remembered.
        EXPECT_TRUE(host.statuses.empty());
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(SaveFileNames, ExtensionsAndTheFallbackPath)
{
    // The result is in capitals and includes the dot. A dot in a folder name must not count, as
    // the next case shows.
    EXPECT_EQ(upperExtension("/a/b.c/pic.Png"), ".PNG");
    EXPECT_EQ(upperExtension("/a/b.c/pic"), "");
    EXPECT_EQ(upperExtension("pic.tar.gif"), ".GIF");
    const char* home = std::getenv("HOME");
    // Copied because the string getenv returned may change once setenv is called. The pointer is
    // afterwards used only to tell whether HOME was set at all, so that an unset variable is unset
    // again.
    const std::string saved = home ? home : "";
    setenv("HOME", "/home/someone", 1);
    // A non-fatal check, so HOME is restored even if it fails.
    EXPECT_EQ(failFilePath(), "/home/someone/FAILFILE.BMP");
    if (home) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
}  // namespace qm

TEST(SaveDialogFilter, ANameWithoutExtensionTakesTheChosenTypes)
{
    // Each entry of the save dialog's filter, as the dialog shows it, and the extension a typed
    // name without one then gets: the "All" entry names three and keeps the request's own.
    const QStringList filters = qm::qtNameFilters(qm::SavePictureFilter);
    // In the order of the filter's entries. The request's own suffix is "bmp", so the first result
    // shows the fallback for an entry with several patterns, while "gif" and "png" must come from
    // the entry itself.
    const QStringList expected{"bmp", "bmp", "gif", "png", "png"};
    ASSERT_EQ(filters.size(), expected.size());
    for (qsizetype i = 0; i < filters.size(); ++i)
        EXPECT_EQ(qm::defaultSuffixFor(filters[i], QStringLiteral("bmp")), expected[i]) << filters[i].toStdString();
    // Ties the constant to a PNG entry, so reordering the filter without updating the index can be
    // noticed here.
    EXPECT_EQ(qm::defaultSuffixFor(filters[qm::TrueColourFilterIndex], QStringLiteral("bmp")), "png");
}
