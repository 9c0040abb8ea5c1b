// Saving from the window: the Picture on screen and in memory is never the file's reduced copy.
#include "WindowFixture.h"

#include <QFile>
#include <QImage>
#include <QToolButton>

using namespace qm;
using namespace qm::test;

namespace {

// Every pixel of the file, decoded by Qt, has the Picture's colour.
bool fileHoldsPicture(const QString& path, const Bitmap& picture)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (image.width() != picture.width() || image.height() != picture.height()) return false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != picture.pixel(x, y)) return false;
    return true;
}

}  // namespace

class SaveWindowTest : public WindowTest {
protected:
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
    const QImage shownBefore = f.pictureView()->grab().toImage();

    dialogs.saveAnswer = file("reduced.png").toStdString();
    child<QToolButton>("SaveB")->click();
    EXPECT_EQ(caption(), "Quiltmark  [Saved to " + *dialogs.saveAnswer + "]");
    EXPECT_FALSE(f.pictureUnsaved());
    EXPECT_TRUE(f.picture().samePixels(before));
    EXPECT_EQ(f.pictureView()->grab().toImage(), shownBefore);
    EXPECT_EQ(QImage(file("reduced.png")).format(), QImage::Format_Indexed8);

    dialogs.saveAnswer = file("whole.bmp").toStdString();
    child<QToolButton>("SaveB")->click();
    EXPECT_TRUE(fileHoldsPicture(file("whole.bmp"), before));
}

TEST_F(SaveWindowTest, ASaveThatWritesNothingKeepsThePictureUnsaved)
{
    writeSettings("[CAPTUREINFO]\nNo BMP Convert=1\n");
    T_Form1& f = formWithPicture();
    dialogs.saveAnswer = file("missing/x.bmp").toStdString();
    child<QToolButton>("SaveB")->click();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Unable to write to " + *dialogs.saveAnswer + ".");
    EXPECT_TRUE(f.pictureUnsaved());
    prompter.answers = {false};
    f.Exit1Click();
    EXPECT_EQ(prompter.boxes.back().text, "Picture not saved. Continue?");
}
