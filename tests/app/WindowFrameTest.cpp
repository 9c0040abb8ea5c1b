// The window's outer rectangle, a window manager's frame included, over the CaptureRect, and
// Set Croping to Current Layout reading that same rectangle back.
#include "WindowFixture.h"

#include "platform/FakeWindowFrame.h"

#include <QToolButton>

using namespace qm;
using namespace qm::test;

namespace {

class WindowFrameTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        frame.frame = {2, 24, 3, 4};  // title bar and borders of unequal widths
        windowFrame = &frame;
    }

    FakeWindowFrame frame;
};

}  // namespace

// Also where the primary screen does not start at the desktop's corner: grabs count the
// CaptureRect from the primary screen's corner, and so do the window's place and SetB.
TEST_F(WindowFrameTest, TheFrameCoversTheCaptureRectAndSetBReadsItBackOverRestarts)
{
    const struct {
        int left, top;  // the primary screen's place on the desktop
    } screens[] = {{0, 0}, {1920, 120}, {-800, -600}};
    for (const auto& s : screens) {
        screen.desktopLeft = s.left;
        screen.desktopTop = s.top;
        writeSettings("[CAPTUREINFO]\nCrop Left=100\nCrop Top=50\nCrop Right=900\nCrop Bottom=650\n");
        for (int round = 0; round < 3; ++round) {
            T_Form1& f = makeForm();
            EXPECT_EQ(frame.client, (Rect{s.left + 102, s.top + 74, s.left + 897, s.top + 646}))
                << "screen at " << s.left << "," << s.top << ", round " << round;
            f.show();
            child<QToolButton>("SetB")->click();
            EXPECT_EQ(f.captureRect(), (Rect{100, 50, 900, 650}))
                << "screen at " << s.left << "," << s.top << ", round " << round;
            f.Exit1Click();
            form.reset();  // Exit stores the settings
        }
    }
}

TEST_F(WindowFrameTest, SetBTakesTheFrameOfAMovedWindowWithinTheScreen)
{
    T_Form1& f = makeForm();
    const struct {
        Rect client, captureRect;
    } cases[] = {
        {{302, 224, 697, 526}, {300, 200, 700, 530}},
        {{-8, 10, 500, 300}, {0, 0, 513, 318}},  // beyond the top-left corner: moved onto the screen
        {{802, 524, 1202, 900}, {800, 500, 1024, 768}},  // beyond the bottom-right corner
    };
    for (const auto& c : cases) {
        frame.client = c.client;
        child<QToolButton>("SetB")->click();
        EXPECT_EQ(f.captureRect(), c.captureRect);
    }
}
