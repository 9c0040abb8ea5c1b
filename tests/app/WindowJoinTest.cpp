// Joins in the window as the screen scrolls: drifting rows grow the Picture to the left, an
// unchanged screen is not joined, and the Status box says when Auto cannot search.
#include "WindowFixture.h"

#include "../stitch/TestImages.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace qm;
using namespace qm::test;

namespace {

class WindowJoinTest : public WindowTest {
protected:
    // Shows the map's part from (x, y) on the whole fake screen, as a viewer scrolled there.
    void scrollTo(const Bitmap& map, int x, int y)
    {
        screen.pixels.copyRect(map, {x, y, x + screen.pixels.width(), y + screen.pixels.height()}, 0, 0);
    }
};

}  // namespace

// A 2 x 2 grid whose second row starts 3 pixels left of the first, as a real scroll drifts: the
// Picture holds every pixel of the four Clips, and the next row's grid cell still lies where
// its content belongs.
TEST_F(WindowJoinTest, ARowDriftingLeftGrowsThePictureAndKeepsTheGrid)
{
    constexpr int W = 640, H = 480, StepX = 500, StepY = 400, Drift = 3;
    const Bitmap map = documentBitmap(2400, 2400, 11);
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=2\n"
                  "Horz Step=500\nVert Step=400\nPop Up=0\nDelay=1\n");
    screen.pixels = Bitmap(W, H, PixelFormat::Bit32);
    T_Form1& f = makeForm({"-h"});
    const Point origin{100, 100};  // where the first Clip lies in the map
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            scrollTo(map, origin.x + c * StepX - r * Drift, origin.y + r * StepY);
            hotKey.press();
        }
    }
    ASSERT_EQ(f.joinCount(), 4);
    EXPECT_TRUE(prompter.boxes.empty());
    const Bitmap& picture = f.picture();
    ASSERT_EQ(picture.width(), Drift + StepX + W);
    ASSERT_EQ(picture.height(), StepY + H);
    // Every pixel any Clip covered is the map's.
    const Point mapAtZero{origin.x - Drift, origin.y};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const int left = Drift + c * StepX - r * Drift, top = r * StepY;
            for (int y = top; y < top + H; y += 7)
                for (int x = left; x < left + W; x += 5)
                    ASSERT_EQ(picture.pixel(x, y), map.pixel(mapAtZero.x + x, mapAtZero.y + y)) << x << "," << y;
        }
    EXPECT_EQ(f.counters().origin(), (Point{Drift, 0}));

    // The third row drifts on by as much: its first Clip lands on its content.
    scrollTo(map, origin.x - 2 * Drift, origin.y + 2 * StepY);
    f.runCommand([&] { f.CaptureClick(); });
    EXPECT_EQ(f.pictureView()->clipPosition(), (Point{Drift - 2 * Drift, 2 * StepY}));
}

// Print Screen three times on a screen that did not move: one join, and the window says why
// the others were not joined.
TEST_F(WindowJoinTest, AnUnchangedScreenIsShownButNotJoined)
{
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=0\n"
                  "Pop Up=0\nDelay=1\n");
    T_Form1& f = makeForm({"-h"});
    for (int i = 0; i < 3; ++i) hotKey.press();
    EXPECT_EQ(f.joinCount(), 1);
    EXPECT_EQ(f.counters().hCnt(), 1);
    EXPECT_EQ(screen.grabCount, 3);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_NE(caption().find("The screen has not changed since the last capture"), std::string::npos) << caption();
    EXPECT_EQ(f.progressDisplay().note().toStdString(), "The screen has not changed since the last capture");
    EXPECT_TRUE(f.pictureView()->clipVisible()) << "the Clip is there to join by hand";

    // Once the screen moves on, the next press joins again and the note goes.
    screen.changesEveryGrab = true;
    hotKey.press();
    EXPECT_EQ(f.joinCount(), 2);
    EXPECT_TRUE(f.progressDisplay().note().isEmpty());
}

// Auto with Auto Errors of 0 or less never searches: the Auto box's hint and the Status box
// say so while it lasts.
TEST_F(WindowJoinTest, AutoWithoutErrorsSaysTheSearchIsOff)
{
    T_Form1& f = makeForm({"-h"});
    auto* autoBox = child<QCheckBox>("AutoC");
    auto* errors = child<QSpinBox>("AErrors");
    const std::string off = "Auto: search off while Auto Errors is 0";
    struct Step {
        bool autoOn;
        int errors;
        bool noted;
    };
    for (const Step s : {Step{true, 0, true}, Step{true, 50, false}, Step{true, -3, true}, Step{false, 0, false}}) {
        autoBox->setChecked(s.autoOn);
        errors->setValue(s.errors);
        EXPECT_EQ(f.progressDisplay().note().toStdString(), s.noted ? off : "") << s.autoOn << " " << s.errors;
        EXPECT_EQ(autoBox->toolTip().toStdString(), s.noted ? off : "Capture & Stitch in background");
    }
}

// Ctrl+C right after editing a spin box copies the Picture, and the box does not copy its
// number over it.
TEST_F(WindowJoinTest, CtrlCInASpinBoxCopiesThePicture)
{
    T_Form1& f = makeFormWithPicture();
    QSpinBox* delay = focusDelay(f);
    delay->setValue(321);
    delay->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const int puts = clipboard.putCount;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QApplication::sendEvent(delay, &press);
    EXPECT_EQ(clipboard.putCount, puts + 1) << "the Picture went to the clipboard";
    ASSERT_TRUE(clipboard.content.has_value());
    EXPECT_EQ(clipboard.content->width(), f.picture().width());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before") << "the spin box copied its number";
}
