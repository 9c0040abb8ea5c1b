#include "FakePortal.h"

#include "platform/PortalScreen.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QProcess>
#include <QToolButton>

using namespace qm;
using namespace qm::test;

namespace {

class PortalTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure()) return;
        // The desktop: 96 x 64 pixels, each telling its position.
        QImage desktop(96, 64, QImage::Format_RGB888);
        for (int y = 0; y < desktop.height(); ++y)
            for (int x = 0; x < desktop.width(); ++x) desktop.setPixel(x, y, FakeScreen::patternColor(x, y));
        ASSERT_TRUE(desktop.save(picture));
    }

    // The colour a screen grab should give at (x, y) of the desktop: the pattern, black outside.
    static Color desktopAt(int x, int y)
    {
        return x >= 0 && y >= 0 && x < 96 && y < 64 ? FakeScreen::patternColor(x, y) : Black;
    }
    // ASSERT_EQ needs a function returning void; a mismatch ends this helper at the first bad
    // pixel, while the calling test runs on.
    static void expectArea(const Bitmap& b, int left, int top)
    {
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                ASSERT_EQ(b.pixel(x, y), desktopAt(left + x, top + y)) << x << "," << y;
    }
    bool noShotsLeft() const { return QDir(folder.path()).entryList({QStringLiteral("shot-*")}, QDir::Files).isEmpty(); }

    QString picture = folder.filePath(QStringLiteral("desktop.png"));
};

}  // namespace

TEST_F(PortalTest, GrabsCutThePrimaryScreenOutOfTheDesktopAndRemoveThePortalsFile)
{
    FakePortal portal(bus.address, folder.path(), QStringLiteral("picture"), picture);
    ASSERT_TRUE(portal.ready);
    struct Case {
        Rect primary;
        int x, y, w, h;
        PixelFormat format;
    };
    // A second monitor left of the primary one; areas reaching past the screen read black.
    for (const Case& c : {Case{{0, 0, 96, 64}, 10, 5, 30, 20, PixelFormat::Device},
                          Case{{0, 0, 96, 64}, 0, 0, 96, 64, PixelFormat::Bit24},
                          Case{{32, 0, 96, 64}, 8, 4, 16, 8, PixelFormat::Device},
                          Case{{32, 0, 96, 64}, 50, 50, 30, 30, PixelFormat::Bit32},
                          Case{{0, 0, 96, 64}, -5, -3, 12, 9, PixelFormat::Bit16}}) {
        PortalScreen screen(*connection, c.primary);
        EXPECT_EQ(screen.width(), c.primary.width());
        // The target starts as 1 x 1, so the size checks below prove that grab resizes it; its
        // format has to stay as given.
        Bitmap target(1, 1, c.format);
        screen.grab(c.x, c.y, c.w, c.h, target);
        ASSERT_EQ(target.width(), c.w);
        ASSERT_EQ(target.height(), c.h);
        EXPECT_EQ(target.format(), c.format);
        if (c.format == PixelFormat::Bit16) continue;  // fewer bits: the colours are not exact
        expectArea(target, c.primary.left + c.x, c.primary.top + c.y);
        // Inside the primary screen only: what lies past its right edge is black.
        if (c.primary.left + c.x + c.w > c.primary.right) {
            // With the primary screen at 32 to 96 and x = 50, w = 30, the area would end at 112.
            // Column 96 - 32 - 50 = 14 is the first one past the edge.
            EXPECT_EQ(target.pixel(c.primary.right - c.primary.left - c.x, 0), Black);
        }
    }
    EXPECT_TRUE(noShotsLeft());
}

TEST_F(PortalTest, TheWindowCapturesThroughThePortalAndARefusalChangesNothing)
{
    auto portalScreen = std::make_unique<PortalScreen>(*connection, Rect{0, 0, 96, 64});
    form = std::make_unique<T_Form1>(
        PlatformServices{*portalScreen, hotKey, clipboard, prompter, dialogs, [] { return true; }},
        std::vector<std::string>{});
    T_Form1& f = *form;
    f.show();
    f.captureRect() = {10, 5, 50, 35};
    child<QSpinBox>("Delay")->setValue(1);

    {
        FakePortal portal(bus.address, folder.path(), QStringLiteral("picture"), picture);
        ASSERT_TRUE(portal.ready);
        child<QToolButton>("CaptB")->click();
        ASSERT_TRUE(prompter.boxes.empty()) << prompter.boxes[0].text;
        ASSERT_TRUE(f.clipAvailable());
        expectArea(f.clip(), 10, 5);
        EXPECT_EQ(clipboard.putCount, 1);
        EXPECT_TRUE(f.isVisible());
    }
    const Bitmap clipBefore = f.clip();
    const std::string captionBefore = caption();

    // A stand-in for the portal's program, for a machine where it is installed but not running.
    const QString installedProgram = folder.filePath(QStringLiteral("xdg-desktop-portal"));
    {
        QFile program(installedProgram);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        ASSERT_TRUE(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    }
    portalScreen->timeoutMs = 2000;
    portalScreen->slowAnswerMs = 500;
    int slowAnswers = 0;
    portalScreen->onSlowAnswer = [&] { ++slowAnswers; };
    struct Case {
        const char* mode;  // nullptr: no portal on the bus
        const char* box;
        bool installed = false;  // the portal's program is there
    };
    for (const Case& c : {
             Case{"cancel", "The desktop refused the screenshot."},
             Case{nullptr, "No screenshot portal: install xdg-desktop-portal and the one for your desktop."},
             Case{nullptr,
                  "The screenshot portal is installed but not running: xdg-desktop-portal has not started in this "
                  "session (log in again, or start it on the session bus)",
                  true},
             // Seen when it leaves the bus, long before the time is up.
             Case{"die", "The screenshot portal ended before it answered; no screenshot was taken."},
             Case{"silent", "The desktop did not answer the screenshot request within 2 seconds; no screenshot was "
                            "taken."},
         }) {
        portalScreen->portalPrograms = {c.installed ? installedProgram.toStdString() : std::string("/nonexistent/portal")};
        // The portal of the case before has left the bus.
        QElapsedTimer clock;
        clock.start();
        while (connection->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")) &&
               clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(connection->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")));
        std::unique_ptr<FakePortal> portal;
        if (c.mode) {
            portal = std::make_unique<FakePortal>(bus.address, folder.path(), QString::fromLatin1(c.mode));
            ASSERT_TRUE(portal->ready);
        }
        prompter.boxes.clear();
        child<QToolButton>("CaptB")->click();
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text, c.box);
        // Only the portal that keeps the user waiting has them told what they wait for.
        EXPECT_EQ(slowAnswers, c.mode && std::string(c.mode) == "silent" ? 1 : 0) << c.box;
        slowAnswers = 0;
        EXPECT_EQ(prompter.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(f.isVisible());  // back as after any failed capture
        EXPECT_TRUE(f.clip().samePixels(clipBefore));
        EXPECT_TRUE(f.clipAvailable());
        EXPECT_EQ(caption(), captionBefore);
        EXPECT_EQ(clipboard.putCount, 1);
        EXPECT_EQ(f.joinCount(), 0);
    }
    EXPECT_TRUE(noShotsLeft());
}

// The screen image a refused grab leaves behind must not fool the next grab of the same size
// into writing rows it does not have.
TEST_F(PortalTest, ACaptureAfterARefusedOneTakesTheWholeScreenAgain)
{
    auto portalScreen = std::make_unique<PortalScreen>(*connection, Rect{0, 0, 96, 64});
    form = std::make_unique<T_Form1>(
        PlatformServices{*portalScreen, hotKey, clipboard, prompter, dialogs, [] { return true; }},
        std::vector<std::string>{});
    T_Form1& f = *form;
    f.show();
    f.captureRect() = {0, 0, 96, 64};
    child<QSpinBox>("Delay")->setValue(1);
    // The portal is only ever started with a mode; a bus without one would start the system's.
    for (const char* mode : {"picture", "cancel", "picture"}) {
        SCOPED_TRACE(mode);
        FakePortal portal(bus.address, folder.path(), QString::fromLatin1(mode), picture);
        ASSERT_TRUE(portal.ready);
        prompter.boxes.clear();
        child<QToolButton>("CaptB")->click();
        if (std::string(mode) == "cancel") {
            ASSERT_EQ(prompter.boxes.size(), 1u);
            continue;
        }
        ASSERT_TRUE(prompter.boxes.empty()) << prompter.boxes[0].text;
        expectArea(f.clip(), 0, 0);
    }
    EXPECT_EQ(clipboard.putCount, 2);
    EXPECT_TRUE(noShotsLeft());
}
