// Input that arrives while a best-fit search runs or asks its question: Print Screen presses and
// clipboard pictures wait and are carried out afterwards; other commands are refused, and the
// caption says why.
#include "WindowFixture.h"

#include "app/PictureView.h"
#include "platform/RemoteCommand.h"

#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdint>
#include <set>

using namespace qm;
using namespace qm::test;

namespace {

// Pixels that match nowhere but at their own place, so every search ends with the question.
Bitmap noise(int width, int height, std::uint32_t seed)
{
    Bitmap b(width, height, PixelFormat::Bit24);
    std::uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            b.setPixel(x, y, rgb(int(s >> 24), int((s >> 16) & 0xFF), int((s >> 8) & 0xFF)));
        }
    return b;
}

Bitmap cut(const Bitmap& from, Rect r)
{
    Bitmap b(r.width(), r.height(), from.format());
    b.copyRect(from, r, 0, 0);
    return b;
}

class BusyInputTest : public WindowTest {
protected:

    // Runs `during` once for each turn of the event loop while the next stitch runs, until it
    // returns false.
    void duringTheSearch(const std::function<bool()>& during)
    {
        auto* timer = new QTimer(form.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, during] {
            if (!during()) timer->deleteLater();
        });
        timer->start(0);
    }
};

}  // namespace

TEST_F(BusyInputTest, PrintScreenDuringTheSearchCapturesAndJoinsAfterItInOrder)
{
    // The best-fit search alone: the wide search would find the repeating pattern's later Clips.
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=0\n"
                  "Pop Up=0\nWide Search=0\n");
    T_Form1& f = makeForm({"-h"});
    screen.paintPositionPattern();  // no two places alike: every later Clip asks
    screen.changesEveryGrab = true;
    hotKey.press();                  // the first Clip is joined without a search
    ASSERT_EQ(f.joinCount(), 1);
    prompter.answers = {true, true, true};

    int turn = 0;
    std::string refusedCaption, waitingCaption;
    int grabsDuringSearch = -1;
    duringTheSearch([&] {
        switch (++turn) {
        case 1:
            child<QToolButton>("CaptB")->click();  // a button: refused
            refusedCaption = caption();
            return true;
        case 2: hotKey.press(); return true;
        default:
            hotKey.press();
            waitingCaption = caption();
            grabsDuringSearch = screen.grabCount;
            return false;
        }
    });
    hotKey.press();  // captures the second Clip and searches
    EXPECT_EQ(refusedCaption.substr(refusedCaption.find('(')), "(Busy: best-fit search)");
    EXPECT_EQ(waitingCaption.substr(waitingCaption.find('(')), "(Busy: best-fit search, 2 waiting)");
    EXPECT_EQ(grabsDuringSearch, 4) << "the waiting presses grabbed at once, the button did not";
    EXPECT_EQ(f.joinCount(), 2);
    EXPECT_EQ(f.busyState().waiting(), 2u);
    EXPECT_EQ(caption(), "Quiltmark  [Not Saved]") << "the note goes when the search ends";

    QApplication::processEvents();  // the waiting presses: each a capture with its search and join
    EXPECT_EQ(screen.grabCount, 4);
    EXPECT_EQ(f.joinCount(), 4);
    EXPECT_EQ(f.counters().hCnt(), 4);
    EXPECT_EQ(prompter.boxes.size(), 3u);
    EXPECT_EQ(f.picture().width(), 3 * 400 + 640) << "the Clips went to the next cells, one after another";
    EXPECT_EQ(f.busyState().waiting(), 0u);
}

TEST_F(BusyInputTest, ClipboardPicturesDuringTheSearchBecomeClipsAfterItInOrder)
{
    writeSettings("[CAPTUREINFO]\nCapture Type=2\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\n"
                  "Max Auto Error=5\nHorz Panes=0\nPop Up=0\nWide Search=0\n");
    T_Form1& f = makeForm({"-h"});
    const Rect rect{0, 0, 640, 480};
    clipboard.putBitmap(noise(1024, 768, 1));
    f.runCommand([&] { f.StitchBClick(); });
    clipboard.putBitmap(noise(1024, 768, 2));
    const Bitmap second = f.clip();
    const Bitmap a = noise(1024, 768, 3), b = noise(1024, 768, 4);

    int turn = 0;
    Bitmap clipDuringSearch;
    duringTheSearch([&] {
        clipboard.putBitmap(++turn == 1 ? a : b);
        clipDuringSearch = f.clip();
        return turn < 2;
    });
    f.runCommand([&] { f.StitchBClick(); });  // asks, and is cancelled
    ASSERT_EQ(turn, 2);
    EXPECT_TRUE(clipDuringSearch.samePixels(second)) << "the Clip being searched stays";
    EXPECT_EQ(f.joinCount(), 1);
    EXPECT_EQ(f.busyState().waiting(), 2u);

    clipboard.content.reset();  // what the clipboard holds now does not matter: each picture was kept
    QApplication::processEvents();
    EXPECT_EQ(f.busyState().waiting(), 0u);
    EXPECT_TRUE(f.clip().samePixels(cut(b, rect))) << "the later picture is the Clip that stays";
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(caption(), "Quiltmark  [Clip available]");
}

// The presses that waited are carried out as one series: its stage counts them, the window
// repaints between two joins, and input given meanwhile waits or is refused as during a search.
TEST_F(BusyInputTest, PressesThatWaitedShowTheirProgressAndTheWindowRepaintsBetweenJoins)
{
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=0\n"
                  "Pop Up=1\nWide Search=0\nDelay=1\n");
    T_Form1& f = makeForm({"-h"});
    screen.paintPositionPattern();
    screen.changesEveryGrab = true;
    hotKey.press();  // the first Clip is joined without a search
    f.show();
    f.progressDisplay().setShowAfter(std::chrono::milliseconds(0));
    prompter.answers = {true};
    duringTheSearch([&] {
        if (!f.busyState().busy()) return true;  // the capture's wait comes first
        for (int i = 0; i < 3; ++i) hotKey.press();
        child<QSpinBox>("AErrors")->setValue(0);  // the later Clips are joined where they fall
        return false;
    });
    hotKey.press();  // the second Clip: searched, asked about and joined; three presses wait
    ASSERT_EQ(f.joinCount(), 2);
    ASSERT_EQ(f.busyState().waiting(), 3u);
    EXPECT_FALSE(f.progressDisplay().shown());

    PaintWatch watch(f.pictureView()->viewport());
    std::set<std::string> stagesPainted;
    std::string refusedCaption;
    watch.during = [&] {
        if (!f.progressDisplay().shown()) return false;
        stagesPainted.insert(f.progressDisplay().stageLabel()->text().toStdString());
        // A paint the stage's first showing forces comes before the first join; input can only
        // arrive between two joins, where events run.
        if (refusedCaption.empty() && f.busyState().busy()) {
            child<QToolButton>("CaptB")->click();  // refused between two joins
            refusedCaption = caption();
            hotKey.press();  // waits behind the others
        }
        return true;
    };
    QApplication::processEvents();

    EXPECT_GT(watch.paints, 0);
    EXPECT_EQ(stagesPainted, (std::set<std::string>{"Joining clip 1 of 3", "Joining clip 2 of 4", "Joining clip 3 of 4",
                                                    "Joining clip 4 of 4"}));
    EXPECT_EQ(refusedCaption.substr(refusedCaption.find('(')), "(Busy: clips that waited, 2 waiting)");
    EXPECT_EQ(screen.grabCount, 6) << "the button grabbed nothing";
    EXPECT_EQ(f.joinCount(), 6);
    EXPECT_EQ(f.picture().width(), 5 * 400 + 640) << "the Clips went to the next cells, one after another";
    EXPECT_EQ(f.busyState().waiting(), 0u);
    EXPECT_FALSE(f.progressDisplay().shown());
    EXPECT_EQ(caption(), "Quiltmark  [Not Saved]");
}

// A press grabs the screen it was made on: the screen the user scrolled on to while the search
// and its question kept the program busy is not the one its Clip shows. A desktop shortcut's
// capture is such a press too.
TEST_F(BusyInputTest, APressThatWaitsShowsTheScreenAsItWasWhenItWasMade)
{
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=0\n"
                  "Pop Up=0\nWide Search=0\n");
    T_Form1& f = makeForm({"-h"});
    const Rect rect{0, 0, 640, 480};
    screen.pixels = noise(1024, 768, 1);
    hotKey.press();  // the first Clip is joined without a search
    ASSERT_EQ(f.joinCount(), 1);
    screen.pixels = noise(1024, 768, 2);  // matches nowhere: the search ends with its question
    prompter.answers = {true, true, true};
    std::vector<Bitmap> shown;  // every Clip presented reaches the clipboard
    clipboard.onChanged = [&] { shown.push_back(*clipboard.content); };

    const Bitmap atKey = noise(1024, 768, 3), atShortcut = noise(1024, 768, 4);
    std::optional<std::string> shortcutRefused = "not sent";
    int turn = 0;
    duringTheSearch([&] {
        switch (++turn) {
        case 1:
            screen.pixels = atKey;
            hotKey.press();
            return true;
        default:
            screen.pixels = atShortcut;
            shortcutRefused = f.RemoteCommandReceived(RemoteCommand::Capture);
            screen.pixels = noise(1024, 768, 5);      // scrolled on before the question is answered
            child<QSpinBox>("AErrors")->setValue(0);  // the waiting Clips are joined where they fall
            return false;
        }
    });
    hotKey.press();  // the second Clip, searched and asked about
    ASSERT_EQ(turn, 2);
    EXPECT_EQ(shortcutRefused, std::nullopt);
    ASSERT_EQ(f.busyState().waiting(), 2u);
    ASSERT_EQ(shown.size(), 1u) << "the waiting Clips are not shown before their turn";

    QApplication::processEvents();
    EXPECT_EQ(f.joinCount(), 4);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(sameColours(shown[1], cut(atKey, rect))) << "the key's Clip comes first, as it was pressed";
    EXPECT_TRUE(sameColours(shown[2], cut(atShortcut, rect)));
    EXPECT_TRUE(sameColours(f.clip(), cut(atShortcut, rect)));
}

// A press made while a waiting press hides the window for its Delay grabs at once too, yet is
// joined after it, in the order the two were made.
TEST_F(BusyInputTest, APressDuringTheDelayOfAWaitingPressGrabsAtOnceAndJoinsAfterIt)
{
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=0\n"
                  "Pop Up=1\nWide Search=0\nDelay=50\n");
    T_Form1& f = makeForm({"-h"});
    const Rect rect{0, 0, 640, 480};
    screen.pixels = noise(1024, 768, 1);
    hotKey.press();  // the first Clip is joined without a search
    screen.pixels = noise(1024, 768, 2);
    f.show();
    prompter.answers = {true};
    std::vector<Bitmap> shown;
    clipboard.onChanged = [&] { shown.push_back(*clipboard.content); };

    const Bitmap atSecondPress = noise(1024, 768, 3), afterTheDelay = noise(1024, 768, 4);
    int grabsBefore = -1, grabsAfter = -1;
    std::size_t waitingAfter = 0;
    auto* watch = new QTimer(form.get());
    QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
        if (f.isVisible()) return;  // the first waiting press hides the window for its Delay
        grabsBefore = screen.grabCount;
        screen.pixels = atSecondPress;
        hotKey.press();
        grabsAfter = screen.grabCount;
        waitingAfter = f.busyState().waiting();
        screen.pixels = afterTheDelay;
        watch->deleteLater();
    });
    duringTheSearch([&] {
        if (!f.busyState().busy()) return true;   // the capture's wait comes first
        child<QSpinBox>("AErrors")->setValue(0);  // the waiting Clips are joined where they fall
        watch->start(0);
        hotKey.press();
        return false;
    });
    hotKey.press();  // the second Clip: searched, asked about and joined; two presses wait
    ASSERT_NE(grabsBefore, -1) << "the waiting press hid the window for its Delay";
    EXPECT_EQ(grabsAfter, grabsBefore + 1) << "the second press grabbed during the Delay";
    EXPECT_EQ(waitingAfter, 2u);
    EXPECT_TRUE(f.isVisible()) << "the window came back after the grab";
    ASSERT_EQ(f.joinCount(), 2);

    const std::size_t before = shown.size();
    QApplication::processEvents();  // the series
    EXPECT_EQ(f.joinCount(), 4);
    ASSERT_EQ(shown.size(), before + 2);
    EXPECT_TRUE(sameColours(shown[before], cut(afterTheDelay, rect))) << "the first press, grabbed after its Delay";
    EXPECT_TRUE(sameColours(shown[before + 1], cut(atSecondPress, rect)));
    EXPECT_EQ(f.busyState().waiting(), 0u);
}

// While Exit asks whether to drop the unsaved Picture, the program is busy as during a search:
// a capture from a desktop shortcut grabs at once but is not shown under the question, and
// other commands are refused. Answering No carries the capture out.
TEST_F(BusyInputTest, TheExitQuestionHoldsCapturesBackUntilItIsAnswered)
{
    T_Form1& f = makeFormWithPicture();
    ASSERT_TRUE(f.pictureUnsaved());
    const Bitmap joined = f.clip();
    screen.pixels = noise(1024, 768, 1);
    const int grabsBefore = screen.grabCount;

    std::optional<std::string> captureRefused = "not sent", stitchRefused;
    int grabsDuring = -1;
    Bitmap clipDuring;
    std::string captionDuring;
    prompter.whileAsking = [&] {
        captureRefused = f.RemoteCommandReceived(RemoteCommand::Capture);
        stitchRefused = f.RemoteCommandReceived(RemoteCommand::Stitch);
        grabsDuring = screen.grabCount;
        clipDuring = f.clip();
        captionDuring = caption();
        screen.paintPositionPattern();  // the screen moves on before the answer
    };
    f.runCommand([&] { f.Exit1Click(); });  // answered No
    prompter.whileAsking = nullptr;
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_FALSE(f.exitRequested());
    EXPECT_EQ(captureRefused, std::nullopt) << "the capture waits, as a press would";
    EXPECT_EQ(stitchRefused, "Quiltmark is busy: exit question");
    EXPECT_EQ(grabsDuring, grabsBefore + 1);
    EXPECT_TRUE(clipDuring.samePixels(joined)) << "nothing was captured under the question";
    EXPECT_EQ(captionDuring.substr(captionDuring.find('(')), "(Busy: exit question, 1 waiting)");

    QApplication::processEvents();
    EXPECT_EQ(f.busyState().waiting(), 0u);
    EXPECT_TRUE(sameColours(f.clip(), cut(noise(1024, 768, 1), {0, 0, 200, 100})));
    EXPECT_TRUE(f.clipAvailable());
}
