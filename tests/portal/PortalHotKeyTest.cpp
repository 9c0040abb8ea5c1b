// Print Screen through the portal's global shortcuts, against the stand-in portal on a private
// session bus: bound with Print as the preferred trigger, one capture per activation of our
// shortcut, and silence where the portal has no global shortcuts.
#include "FakePortal.h"

#include "app/WindowRules.h"
#include "platform/PortalHotKey.h"

#include <QElapsedTimer>

#include <cstring>

using namespace qm;
using namespace qm::test;

namespace {

class PortalHotKeyTest : public PrivateBusTest {
protected:
    void TearDown() override
    {
        form.reset();
        portalHotKey.reset();
        PrivateBusTest::TearDown();
    }

    // The window over the fake screen with the portal's Print Screen.
    T_Form1& makePortalForm()
    {
        portalHotKey = std::make_unique<PortalHotKey>(*connection);
        form = std::make_unique<T_Form1>(
            PlatformServices{screen, *portalHotKey, clipboard, prompter, dialogs, [] { return true; }},
            std::vector<std::string>{});
        return *form;
    }

    static void runEventsFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::unique_ptr<PortalHotKey> portalHotKey;
};

}  // namespace

TEST_F(PortalHotKeyTest, OnlyTheActivationOfOurBoundShortcutCapturesOnce)
{
    FakePortal portal(bus.address, folder.path(), QStringLiteral("shortcuts"));
    ASSERT_TRUE(portal.ready);
    T_Form1& f = makePortalForm();
    EXPECT_TRUE(f.hotKeyRegistered());
    // Three activations arrive: another shortcut id, our id in another session, and ours. The
    // portal only sends them once it was asked for one shortcut with Print as its trigger.
    ASSERT_TRUE(portal.said("activated", 10000));
    QElapsedTimer clock;
    clock.start();
    while (screen.grabCount == 0 && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    runEventsFor(300);
    EXPECT_EQ(screen.grabCount, 1);
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(PortalHotKeyTest, WithoutGlobalShortcutsOrWithTheBindingRefusedStartUpSaysNothing)
{
    for (const char* mode : {"picture", "shortcuts-refused"}) {
        SCOPED_TRACE(mode);
        FakePortal portal(bus.address, folder.path(), QString::fromLatin1(mode));
        ASSERT_TRUE(portal.ready);
        testing::internal::CaptureStderr();
        T_Form1& f = makePortalForm();
        f.show();
        const bool activated = portal.said("activated", std::strcmp(mode, "picture") == 0 ? 0 : 10000);
        runEventsFor(300);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find(PrintScreenTakenText), std::string::npos) << said;
        EXPECT_EQ(f.hotKeyRegistered(), std::strcmp(mode, "picture") != 0);
        EXPECT_EQ(portalHotKey->offered(), std::strcmp(mode, "picture") != 0);
        // An activation of a binding the user refused captures nothing.
        EXPECT_EQ(activated, std::strcmp(mode, "picture") != 0);
        EXPECT_EQ(screen.grabCount, 0);
        EXPECT_TRUE(prompter.boxes.empty());
        form.reset();
        portalHotKey.reset();
    }
}
