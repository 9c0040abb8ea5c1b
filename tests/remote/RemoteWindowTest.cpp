#include "WindowFixture.h"

#include "platform/RemoteCommand.h"

#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

// A remote command is answered at once and carried out once the event loop runs.
void runTaken(T_Form1& f, RemoteCommand command)
{
    EXPECT_EQ(f.RemoteCommandReceived(command), std::nullopt) << remoteCommandName(command);
    QApplication::processEvents();
}

}  // namespace

TEST_F(WindowTest, RemoteCaptureIsPrintScreenAndJoinsInAutoMode)
{
    T_Form1& f = makeForm({"-h"});
    f.captureRect() = {0, 0, 320, 200};
    child<QCheckBox>("PopupC")->setChecked(false);
    EXPECT_EQ(f.RemoteCommandReceived(RemoteCommand::Capture), std::nullopt);
    EXPECT_EQ(screen.grabCount, 0) << "the sender has its answer before the capture runs";
    QApplication::processEvents();
    EXPECT_EQ(screen.grabCount, 1);
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(f.joinCount(), 0);
    EXPECT_FALSE(f.isVisible());

    child<QCheckBox>("AutoC")->setChecked(true);
    runTaken(f, RemoteCommand::Capture);
    EXPECT_EQ(screen.grabCount, 2);
    EXPECT_EQ(f.joinCount(), 1);
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_EQ(f.picture().width(), 320);

    // Also when Print Screen is not ours (Capture Type 2 registers no key).
    f.captureType() = 2;
    runTaken(f, RemoteCommand::Capture);
    EXPECT_EQ(screen.grabCount, 3);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(WindowTest, RemoteShowHideStitchAndExit)
{
    T_Form1& f = makeForm({"-h"});
    f.captureRect() = {0, 0, 100, 100};
    runTaken(f, RemoteCommand::Show);
    EXPECT_TRUE(f.isVisible());
    runTaken(f, RemoteCommand::Hide);
    EXPECT_FALSE(f.isVisible());

    EXPECT_EQ(f.RemoteCommandReceived(RemoteCommand::Stitch), "there is no Clip to combine with the Picture");
    f.runCommand([&] { f.CaptureClick(); });
    runTaken(f, RemoteCommand::Stitch);
    EXPECT_EQ(f.joinCount(), 1);

    // Exit asks first, as the menu's Exit does: the Picture is not saved.
    runTaken(f, RemoteCommand::Exit);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Picture not saved. Continue?");
    EXPECT_FALSE(f.exitRequested());
    prompter.answers = {true};
    runTaken(f, RemoteCommand::Exit);
    EXPECT_TRUE(f.exitRequested());
    EXPECT_TRUE(f.saveSettingsOnExit());
    EXPECT_EQ(f.RemoteCommandReceived(RemoteCommand::Capture), "Quiltmark is exiting");
}

// While a best-fit search runs, remote captures wait their turn as Print Screen presses do, until
// the queue is full: the next is refused with the reason, and so is a remote Stitch.
TEST_F(WindowTest, RemoteCommandsDuringASearchWaitOrAreRefusedWithTheReason)
{
    writeSettings("[CAPTUREINFO]\nCrop Right=640\nCrop Bottom=480\nAuto Mode=1\nMax Auto Error=5\nHorz Panes=0\n"
                  "Pop Up=0\nWide Search=0\n");
    T_Form1& f = makeForm({"-h"});
    screen.paintPositionPattern();  // no two places alike: every later Clip asks
    screen.changesEveryGrab = true;
    hotKey.press();  // the first Clip is joined without a search
    ASSERT_EQ(f.joinCount(), 1);

    std::vector<std::optional<std::string>> answers;
    std::optional<std::string> stitchAnswer;
    auto* during = new QTimer(&f);
    QObject::connect(during, &QTimer::timeout, during, [&] {
        if (!f.busyState().busy()) return;  // the capture's wait comes first
        for (std::size_t i = 0; i <= BusyState::MaxWaiting; ++i)
            answers.push_back(f.RemoteCommandReceived(RemoteCommand::Capture));
        stitchAnswer = f.RemoteCommandReceived(RemoteCommand::Stitch);
        during->deleteLater();
    });
    during->start(0);
    hotKey.press();  // captures the second Clip and searches; the question is answered No
    ASSERT_EQ(answers.size(), BusyState::MaxWaiting + 1);
    for (std::size_t i = 0; i < BusyState::MaxWaiting; ++i) EXPECT_EQ(answers[i], std::nullopt) << i;
    EXPECT_EQ(answers.back(), "Quiltmark is busy: 16 captures already waiting");
    EXPECT_EQ(stitchAnswer, "Quiltmark is busy: best-fit search");
    EXPECT_EQ(f.busyState().waiting(), BusyState::MaxWaiting);
    const std::size_t questionsBefore = prompter.boxes.size();
    QApplication::processEvents();
    EXPECT_EQ(f.busyState().waiting(), 0u);
    EXPECT_EQ(prompter.boxes.size(), questionsBefore + BusyState::MaxWaiting) << "each taken capture had its search";
}
