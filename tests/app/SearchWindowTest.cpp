// A search over a large overlap in the window: its stage and a bar show in the Status box, the
// window keeps repainting, and input waits or is refused as during any search.
#include "WindowFixture.h"

#include "../stitch/TestImages.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <set>

using namespace qm;
using namespace qm::test;

namespace {

class SearchWindowTest : public WindowTest {
protected:
    // A shown window whose Picture is one Clip of 2400 x 1600, the whole screen, in Auto mode:
    // the next Print Screen captures other pixels at cell (1, 0), an overlap of 2000 x 1600
    // that matches nowhere.
    T_Form1& shownFormWithLargePicture(bool wideSearch)
    {
        writeSettings("[CAPTUREINFO]\nCrop Right=2400\nCrop Bottom=1600\nAuto Mode=1\nMax Auto Error=5\n"
                      "Horz Panes=0\nPop Up=0\nDelay=1\nWide Search=" +
                      std::string(wideSearch ? "1" : "0") + "\n");
        screen.pixels = Bitmap(2400, 1600, PixelFormat::Bit32);
        screen.paintPositionPattern();
        screen.changesEveryGrab = true;
        T_Form1& f = makeForm({"-h"});
        hotKey.press();  // the first Clip is joined without a search
        EXPECT_EQ(f.joinCount(), 1);
        // The position pattern repeats every 256 pixels; what the screen shows next does not.
        screen.pixels = noiseBitmap(2400, 1600, 9);
        f.show();
        f.progressDisplay().setShowAfter(std::chrono::milliseconds(0));
        return f;
    }
};

}  // namespace

TEST_F(SearchWindowTest, TheSearchShowsItsStagesAndTheWindowRepaintsWhileInputWaits)
{
    // With or without the wide search after it, the best fit stays poor: the user is asked and
    // the Clip is joined at its cell.
    const struct {
        bool wideSearch;
        std::set<std::string> stages;  // seen on the bar
    } cases[] = {{false, {"Searching"}}, {true, {"Searching", "Searching the Picture"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wideSearch ? "with the wide search" : "best fit only");
        screen.grabCount = 0;
        prompter.boxes.clear();
        prompter.answers = {true};
        T_Form1& f = shownFormWithLargePicture(c.wideSearch);
        PaintWatch watch(f.pictureView()->viewport());
        watch.during = [&] { return f.progressDisplay().shown(); };
        std::set<std::string> stages;
        std::string refusedCaption, waitingCaption;
        QObject::connect(f.progressDisplay().bar(), &QProgressBar::valueChanged, [&] {
            stages.insert(f.progressDisplay().stageLabel()->text().toStdString());
            if (!refusedCaption.empty()) return;
            child<QToolButton>("SaveB")->click();  // refused: the Picture is being searched over
            refusedCaption = caption();
            hotKey.press();  // waits for the search to end
            waitingCaption = caption();
        });

        hotKey.press();

        EXPECT_EQ(stages, c.stages);
        EXPECT_GT(watch.paints, 0);
        ASSERT_FALSE(refusedCaption.empty());
        EXPECT_NE(refusedCaption.find("(Busy: "), std::string::npos) << refusedCaption;
        EXPECT_NE(waitingCaption.find(", 1 waiting)"), std::string::npos) << waitingCaption;
        EXPECT_TRUE(dialogs.requests.empty()) << "the refused save asked for no file";
        EXPECT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(f.joinCount(), 2);
        EXPECT_EQ(f.picture().width(), 400 + 2400);
        EXPECT_FALSE(f.progressDisplay().shown()) << "the bar goes with the search";
        EXPECT_TRUE(child<QLabel>("WInfo")->isVisible());
        EXPECT_EQ(screen.grabCount, 3) << "the waiting press grabbed at once; only its join waits";
        EXPECT_EQ(f.busyState().waiting(), 1u);
        form.reset();
    }
}
