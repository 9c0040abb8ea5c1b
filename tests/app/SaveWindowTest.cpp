// Saving from the window: the Picture on screen and in memory is never the file's reduced copy.
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <set>

using namespace qm;
using namespace qm::test;

namespace {

// Every pixel of the file, decoded by Qt, has the Picture's colour.
bool fileHoldsPicture(const QString& path, const Bitmap& picture)
{
    // Converting to RGB32 lets pixel() return colours whatever the file's own format, palettes
    // included. A file Qt cannot read gives a null image of size 0 x 0, which the size check then
    // turns down.
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (image.width() != picture.width() || image.height() != picture.height()) return false;
    // The mask drops the top byte, which RGB32 fills with 0xFF: 0xFF808080 is compared as
    // 0x808080.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != picture.pixel(x, y)) return false;
    return true;
}

}  // namespace

class SaveWindowTest : public WindowTest {
protected:
    // One 640 x 480 capture, joined by the Stitch button, becomes the whole Picture, still
    // unsaved. Tests write their settings before calling this, since the form is made here.
    T_Form1& formWithPicture()
    {
        T_Form1& f = makeForm({"-h"});
        f.captureRect() = {0, 0, 640, 480};
        f.runCommand([&] { f.CaptureClick(); });
        child<QToolButton>("StitchB")->click();
        return f;
    }
    QString file(const char* name) const { return configDir.filePath(QString::fromLatin1(name)); }
};

TEST_F(SaveWindowTest, AReducedSaveLeavesThePictureAsItWasForALaterTrueColourBmp)
{
    writeSettings("[CAPTUREINFO]\nNo BMP Convert=1\n");
    T_Form1& f = formWithPicture();
    const Bitmap before = f.picture();
    // A grab of the view checks what is painted, which could change even if the Picture in memory
    // did not.
    const QImage shownBefore = f.pictureView()->grab().toImage();

    dialogs.saveAnswer = file("reduced.png").toStdString();
    child<QToolButton>("SaveB")->click();
    EXPECT_EQ(caption(), "Quiltmark  [Saved to " + *dialogs.saveAnswer + "]");
    EXPECT_FALSE(f.pictureUnsaved());
    EXPECT_TRUE(f.picture().samePixels(before));
    EXPECT_EQ(f.pictureView()->grab().toImage(), shownBefore);
    // The indexed format proves that the file really was reduced; without that, an unchanged
    // Picture would show nothing.
    EXPECT_EQ(QImage(file("reduced.png")).format(), QImage::Format_Indexed8);

    // The second save starts from the same Picture, so the BMP can match `before` pixel for pixel
    // only if the reduced colours never replaced it.
    dialogs.saveAnswer = file("whole.bmp").toStdString();
    child<QToolButton>("SaveB")->click();
    EXPECT_TRUE(fileHoldsPicture(file("whole.bmp"), before));
}

// A Picture that takes a while to reduce and write.
class LongSaveTest : public SaveWindowTest {
protected:
    // The new bitmap has to be in place before the pattern is painted, as the pattern goes into
    // the screen's current pixels. At 2400 x 1600 it holds 3,840,000 pixels, against 307,200 in a
    // 640 x 480 Clip.
    void SetUp() override
    {
        SaveWindowTest::SetUp();
        screen.pixels = Bitmap(2400, 1600, PixelFormat::Bit32);
        screen.paintPositionPattern();
    }
    T_Form1& shownFormWithLargePicture()
    {
        T_Form1& f = makeForm({"-h"});
        f.captureRect() = {0, 0, 2400, 1600};
        f.runCommand([&] { f.CaptureClick(); });
        child<QToolButton>("StitchB")->click();
        f.show();
        // With no delay before the progress display appears, the tests do not depend on how fast
        // the machine saves.
        f.progressDisplay().setShowAfter(std::chrono::milliseconds(0));
        return f;
    }
};

TEST_F(LongSaveTest, TheWindowShowsTheStagesAndKeepsRepaintingWhileCommandsWait)
{
    T_Form1& f = shownFormWithLargePicture();
    ASSERT_EQ(f.picture().width(), 2400);
    ASSERT_EQ(f.picture().height(), 1600);
    PaintWatch watch(f.pictureView()->viewport());
    // Limits the watch to the time the progress display is up, so a paint from showing the window
    // does not count.
    watch.during = [&] { return f.progressDisplay().shown(); };
    std::set<std::string> stages;
    int barValues = 0;
    // The slot runs directly inside the save, so both locals are complete when click() returns.
    QObject::connect(f.progressDisplay().bar(), &QProgressBar::valueChanged, [&] {
        ++barValues;
        stages.insert(f.progressDisplay().stageLabel()->text().toStdString());
    });
    // A capture asked for while the save runs is refused, as during a search.
    std::string captionWhileBusy;
    QObject::connect(f.progressDisplay().bar(), &QProgressBar::valueChanged, [&] {
        // One attempt is enough: the caption is filled at the first change of the bar, and later
        // changes return here.
        if (!captionWhileBusy.empty()) return;
        f.runCommand([&] { f.CaptureClick(); });
        captionWhileBusy = caption();
    });
    const Bitmap before = f.picture();
    dialogs.saveAnswer = file("large.png").toStdString();
    child<QToolButton>("SaveB")->click();

    EXPECT_GT(watch.paints, 0);
    EXPECT_GT(barValues, 0);
    // Any one of the three stages will do; the test does not rely on each of them moving the bar.
    EXPECT_TRUE(stages.contains("Reducing colours") || stages.contains("Mapping colours") || stages.contains("Writing"));
    EXPECT_NE(captionWhileBusy.find("Busy: saving"), std::string::npos) << captionWhileBusy;
    // A capture that got through would have left a Clip waiting to be joined.
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_FALSE(f.progressDisplay().shown());
    EXPECT_TRUE(child<QLabel>("WInfo")->isVisible());
    EXPECT_EQ(caption(), "Quiltmark  [Saved to " + *dialogs.saveAnswer + "]");
    EXPECT_TRUE(f.picture().samePixels(before));
    EXPECT_EQ(QImage(file("large.png")).size(), QSize(2400, 1600));
}

TEST_F(LongSaveTest, ExitNoSaveDuringASaveLeavesNoHalfWrittenFile)
{
    T_Form1& f = shownFormWithLargePicture();
    // Exit is requested from inside the running save, and again at each further change of the bar.
    QObject::connect(f.progressDisplay().bar(), &QProgressBar::valueChanged, [&] { f.ExitNoSave1Click(); });
    dialogs.saveAnswer = file("cut.png").toStdString();
    child<QToolButton>("SaveB")->click();
    EXPECT_TRUE(f.exitRequested());
    EXPECT_FALSE(QFile::exists(file("cut.png")));
    // Hidden files are listed too, and the filter matches part of a name, so a leftover such as
    // "cut.png.tmp" would also be found.
    const QStringList left = QDir(configDir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.filter(QStringLiteral("cut.png")).isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(f.pictureUnsaved());
}

TEST_F(SaveWindowTest, ASaveThatWritesNothingKeepsThePictureUnsaved)
{
    writeSettings("[CAPTUREINFO]\nNo BMP Convert=1\n");
    T_Form1& f = formWithPicture();
    const std::string before = caption();
    // The folder "missing" is never created, so the file cannot be opened for writing.
    dialogs.saveAnswer = file("missing/x.bmp").toStdString();
    child<QToolButton>("SaveB")->click();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Unable to write to " + *dialogs.saveAnswer + ": No such file or directory.");
    EXPECT_TRUE(f.pictureUnsaved());
    EXPECT_EQ(caption(), before) << "no \"Saving....\" left behind";
    // Exit must still ask about the Picture, which shows that the failed save did not mark it as
    // saved. The answer No keeps the program open.
    prompter.answers = {false};
    f.Exit1Click();
    EXPECT_EQ(prompter.boxes.back().text, "Picture not saved. Continue?");
}

// The display's depth picks the reduction a save applies to a true-colour Picture: Reduction8 on
// a display of exactly 256 colours, Reduction24 on every other, 16 colours as much as millions.
TEST_F(SaveWindowTest, TheDisplaysDepthPicksTheReductionSetting)
{
    const std::set<QRgb> blackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const std::set<QRgb> fourGreys{qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(255, 255, 255)};
    const struct {
        int bits;
        const std::set<QRgb>* colours;  // the screen's stripes take every colour of the palette
    } cases[] = {{4, &fourGreys}, {8, &blackWhite}, {24, &fourGreys}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        screen = FakeScreen(1024, 768, c.bits);
        const Color stripes[] = {Black, rgb(128, 128, 128), rgb(192, 192, 192), White};
        // Squares of 8 x 8 pixels step through the four colours along both axes: at x = 16, y = 8
        // the index is (2 + 1) % 4 = 3, White.
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) screen.pixels.setPixel(x, y, stripes[(x / 8 + y / 8) % 4]);
        // A true-colour Picture whatever the display; Reduction8 black and white, Reduction24 four greys.
        writeSettings("[CAPTUREINFO]\nPixel Format=6\nReduction8=4\nReduction24=3\n");
        T_Form1& f = formWithPicture();
        // The Picture has the same format in each case, so only the display's depth can account
        // for a different result.
        ASSERT_EQ(f.picture().format(), PixelFormat::Bit24);
        dialogs.saveAnswer = file("reduced.gif").toStdString();
        child<QToolButton>("SaveB")->click();
        const QImage saved = QImage(file("reduced.gif")).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(saved.size(), QSize(640, 480));
        std::set<QRgb> used;
        // The alpha byte is set so that the values compare equal to those qRgb() makes.
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x) used.insert(saved.pixel(x, y) | 0xFF000000u);
        // Equal sets rule out both extra and missing colours: at 8 bits the two greys must end up
        // as black or white, while at 4 and 24 bits all four colours must survive.
        EXPECT_EQ(used, *c.colours);
    }
}
