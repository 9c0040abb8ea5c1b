/*
 * Sends remote commands straight to a form started with "-h" and reads the outcome from the form,
 * the screen's grab counter and the prompter's recorded boxes. One form lives through a whole
 * test, so later expectations build on the grabs and joins made before them.
 */
#include "WindowFixture.h"

#include "platform/RemoteCommand.h"

using namespace qm;
using namespace qm::test;

TEST_F(WindowTest, RemoteCaptureIsPrintScreenAndJoinsInAutoMode)
{
    T_Form1& f = makeForm({"-h"});
    f.captureRect() = {0, 0, 320, 200};
    child<QCheckBox>("PopupC")->setChecked(false);
    f.RemoteCommandReceived(RemoteCommand::Capture);
    EXPECT_EQ(screen.grabCount, 1);
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(f.joinCount(), 0);
    EXPECT_FALSE(f.isVisible());

    // With auto mode on, the same command grabs and joins at once: joinCount goes from 0 to 1 and
    // the clip is used up.
    child<QCheckBox>("AutoC")->setChecked(true);
    f.RemoteCommandReceived(RemoteCommand::Capture);
    EXPECT_EQ(screen.grabCount, 2);
    EXPECT_EQ(f.joinCount(), 1);
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_EQ(f.picture().width(), 320);

    // Also when Print Screen is not ours (Capture Type 2 registers no key).
    f.captureType() = 2;
    f.RemoteCommandReceived(RemoteCommand::Capture);
    EXPECT_EQ(screen.grabCount, 3);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(WindowTest, RemoteShowHideStitchAndExit)
{
    T_Form1& f = makeForm({"-h"});
    f.captureRect() = {0, 0, 100, 100};
    f.RemoteCommandReceived(RemoteCommand::Show);
    EXPECT_TRUE(f.isVisible());
    f.RemoteCommandReceived(RemoteCommand::Hide);
    EXPECT_FALSE(f.isVisible());

    f.runCommand([&] { f.CaptureClick(); });
    f.RemoteCommandReceived(RemoteCommand::Stitch);
    EXPECT_EQ(f.joinCount(), 1);

    // Exit asks first, as the menu's Exit does: the Picture is not saved.
    f.RemoteCommandReceived(RemoteCommand::Exit);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Picture not saved. Continue?");
    EXPECT_FALSE(f.exitRequested());
    // The first Exit found no queued answer and counted as refused; the queued true lets this one
    // through.
    prompter.answers = {true};
    f.RemoteCommandReceived(RemoteCommand::Exit);
    EXPECT_TRUE(f.exitRequested());
    EXPECT_TRUE(f.saveSettingsOnExit());
}
