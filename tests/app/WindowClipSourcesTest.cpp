// Where Clips come from and what they carry: captures after palette pictures, files that cannot
// be read, and the size labels after a quarter turn.
#include "WindowFixture.h"

#include "image/GifWriter.h"

#include <QMenu>

#include <algorithm>
#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

const Rect Area{100, 50, 500, 350};

// A 4-colour GIF, as a user might load one before capturing.
std::string writeGreyGif(const std::string& folder)
{
    Bitmap greys(64, 32, PixelFormat::Bit8, {Black, rgb(85, 85, 85), rgb(170, 170, 170), White});
    for (int x = 0; x < 64; ++x) greys.setPixel(x, x % 32, White);
    std::string path = folder + "/greys.gif";
    writeGifFile(greys, path);
    return path;
}

}  // namespace

// A capture makes new pixels: whatever format and palette a loaded or pasted picture left in the
// Clip, the captured Clip has the program's format and holds the screen's colours exactly.
TEST_F(WindowTest, ACaptureAfterAPalettePictureHoldsTheScreenExactly)
{
    const std::string gif = writeGreyGif(configDir.path().toStdString());
    const auto load = [&](T_Form1& f) {
        dialogs.openAnswer = gif;
        f.runCommand([&] { f.LoadBClick(); });
        ASSERT_EQ(f.clip().format(), PixelFormat::Bit8) << "a loaded picture keeps its own format";
    };
    const struct {
        const char* before;
        std::function<void(T_Form1&)> run;
    } cases[] = {
        {"a GIF loaded", load},
        {"a GIF loaded, joined, then New",
         [&](T_Form1& f) {
             load(f);
             f.runCommand([&] { f.StitchBClick(); });
             prompter.answers = {true};
             f.runCommand([&] { f.NewBClick(); });
             ASSERT_EQ(f.joinCount(), 0);
         }},
        {"a palette bitmap pasted",
         [&](T_Form1& f) {
             clipboard.content = Bitmap(8, 8, PixelFormat::Bit8, {Black, White});
             f.runCommand([&] { f.PasteClip(); });
             ASSERT_EQ(f.clip().palette().size(), 2u);
         }},
    };
    for (const bool useDDB : {false, true}) {
        writeFile(settingsFile(), useDDB ? "[CAPTUREINFO]\nUse DDB=1\n" : "");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.before) + (useDDB ? ", Use DDB" : ""));
            T_Form1& f = makeForm({"-h"});
            f.captureRect() = Area;
            c.run(f);
            f.runCommand([&] { f.CaptureClick(); });
            EXPECT_EQ(f.clip().format(), useDDB ? PixelFormat::Device : PixelFormat::Bit24);
            EXPECT_TRUE(sameColours(f.clip(), screenArea(screen, Area)));
            EXPECT_TRUE(std::none_of(prompter.boxes.begin(), prompter.boxes.end(),
                                     [](const FakePrompter::Box& b) { return !b.question; }));
        }
    }
}

// A file that cannot be read shows the reader's reason and changes nothing but LoadDir: no
// Clip appears, and J joins only what was there before.
TEST_F(WindowTest, AFileThatCannotBeReadIsReportedAndLeavesTheClipAlone)
{
    const std::string folder = configDir.path().toStdString() + "/pictures";
    writeFile(folder + "/broken.png", "This is text, not a picture.\n");
    T_Form1& f = makeForm();
    f.captureRect() = Area;

    dialogs.openAnswer = folder + "/broken.png";
    f.runCommand([&] { f.LoadBClick(); });
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Cannot read broken.png: not a BMP, GIF or PNG file.");
    EXPECT_EQ(prompter.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_EQ(caption(), "Quiltmark  [Empty]");
    EXPECT_TRUE(f.pictureView()->helpShown());
    EXPECT_EQ(f.currentSettings().loadDir, folder + "/");
    f.runCommand([&] { f.StitchBClick(); });
    EXPECT_EQ(f.joinCount(), 0);

    // With a captured Clip waiting, a failed load keeps it and J joins that one.
    f.runCommand([&] { f.CaptureClick(); });
    const Bitmap captured = f.clip();
    dialogs.openAnswer = folder + "/missing.gif";
    f.runCommand([&] { f.LoadBClick(); });
    ASSERT_EQ(prompter.boxes.size(), 2u);
    EXPECT_EQ(prompter.boxes[1].text, "Cannot read missing.gif: the file cannot be opened: No such file or directory.");
    EXPECT_TRUE(f.clip().samePixels(captured));
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(caption(), "Quiltmark  [Clip available]");
    f.runCommand([&] { f.StitchBClick(); });
    EXPECT_EQ(f.joinCount(), 1);
    EXPECT_TRUE(sameColours(f.picture(), screenArea(screen, Area)));
}

TEST_F(WindowTest, AQuarterTurnShowsThePicturesNewSizeInTheLabels)
{
    T_Form1& f = makeFormWithPicture();
    QMenu* menu = f.pictureMenu();
    ASSERT_NE(menu, nullptr);
    const struct { int action; const char* width; const char* height; } turns[] = {
        {7, "W:100", "H:200"},  // Rotate 90
        {8, "W:200", "H:100"},  // Rotate -90
    };
    for (const auto& t : turns) {
        menu->actions().at(t.action)->trigger();
        EXPECT_EQ(child<QLabel>("WInfo")->text(), t.width);
        EXPECT_EQ(child<QLabel>("HInfo")->text(), t.height);
        EXPECT_EQ(child<QLabel>("KInfo")->text(), "K:19");
    }
}
