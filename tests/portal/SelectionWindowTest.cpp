#include "WindowFixture.h"

#include "app/SelectionWindow.h"

#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

// Plays the user's part once the selection window is up, and returns what it selected.
std::optional<Rect> selectWith(SelectionWindow& window, const Bitmap& screen, const std::function<void()>& user)
{
    QTimer::singleShot(0, &window, [&window, user] {
        if (!QTest::qWaitForWindowExposed(&window)) ADD_FAILURE() << "the selection window did not show";
        user();
        // Whatever the user did, never leave the test hanging.
        if (window.isVisible()) QTimer::singleShot(2000, &window, [&window] { window.close(); });
    });
    return window.select(screen);
}

// The window's pixel for a screen pixel (the picture is stretched over the window).
QPoint at(const SelectionWindow& w, const Bitmap& screen, int x, int y)
{
    return {x * w.width() / screen.width(), y * w.height() / screen.height()};
}

}  // namespace

TEST(SelectionWindow, DragReleaseReturnAndEscape)
{
    SelectionWindow window;
    Bitmap screen(800, 800, PixelFormat::Device);
    screen.fill(rgb(10, 20, 30));
    QString shownWhileDragging;

    // A drag from lower right to upper left, let go: the rectangle between the corners.
    std::optional<Rect> chosen = selectWith(window, screen, [&] {
        QTest::mousePress(&window, Qt::LeftButton, {}, at(window, screen, 300, 200));
        QTest::mouseMove(&window, at(window, screen, 150, 120));
        QTest::mouseMove(&window, at(window, screen, 100, 50));
        shownWhileDragging = window.sizeText();
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at(window, screen, 100, 50));
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (Rect{100, 50, 300, 200}));
    EXPECT_EQ(shownWhileDragging, QStringLiteral("200 x 150"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.sizeText().isEmpty());

    // Return takes the rectangle as it stands, before the button is let go.
    chosen = selectWith(window, screen, [&] {
        QTest::mousePress(&window, Qt::LeftButton, {}, at(window, screen, 2, 3));  // (0, 0) would mean the centre
        QTest::mouseMove(&window, at(window, screen, 400, 300));
        QTest::keyClick(&window, Qt::Key_Return);
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (Rect{2, 3, 400, 300}));

    // A click without a drag selects nothing and the window stays; Escape cancels.
    bool stayedAfterClick = false;
    chosen = selectWith(window, screen, [&] {
        QTest::mouseClick(&window, Qt::LeftButton, {}, at(window, screen, 50, 50));
        stayedAfterClick = window.isVisible();
        QTest::mousePress(&window, Qt::LeftButton, {}, at(window, screen, 10, 10));
        QTest::mouseMove(&window, at(window, screen, 90, 90));
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedAfterClick);
    EXPECT_FALSE(chosen);

    // Return with nothing dragged cancels too.
    chosen = selectWith(window, screen, [&] { QTest::keyClick(&window, Qt::Key_Return); });
    EXPECT_FALSE(chosen);
}

TEST(SelectionWindow, SaysWhatToDoUntilTheDragBegins)
{
    SelectionWindow window;
    Bitmap screen(800, 800, PixelFormat::Device);
    screen.fill(rgb(10, 20, 30));
    // The pixels of the top strip that are not the screen's (dimmed while dragging) colour there.
    const auto hintInked = [&] {
        const QImage shot = window.grab(QRect(0, 0, window.width(), 60)).toImage();
        const QRgb background = shot.pixel(0, 0);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) inked += shot.pixel(x, y) != background;
        return inked;
    };
    QString before, during;
    int inkedBefore = 0, inkedDuring = 0;
    selectWith(window, screen, [&] {
        before = window.hintText();
        inkedBefore = hintInked();
        QTest::mousePress(&window, Qt::LeftButton, {}, at(window, screen, 300, 400));
        QTest::mouseMove(&window, at(window, screen, 500, 600));
        during = window.hintText();
        inkedDuring = hintInked();
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(before, QStringLiteral("Drag the capture rectangle. Escape cancels, Return takes it."));
    EXPECT_GT(inkedBefore, 200) << "the hint is drawn";
    EXPECT_TRUE(during.isEmpty());
    EXPECT_EQ(inkedDuring, 0) << "the dragged rectangle lies below; the hint is gone";
}

TEST(SelectionWindow, DragRectStaysOnTheScreen)
{
    EXPECT_EQ(dragRect({-20, 700}, {50, 900}, 800, 800), (Rect{0, 700, 50, 800}));
    EXPECT_EQ(dragRect({5, 5}, {5, 9}, 800, 800).width(), 0);
}

namespace {

// Records what the window looked like when the user was asked, and answers from a script.
struct ScriptedSelector : AreaSelector {
    std::optional<Rect> answer;
    std::function<void()> whenAsked;
    int screenWidth = 0, screenHeight = 0;
    std::optional<Rect> select(const Bitmap& screen) override
    {
        screenWidth = screen.width();
        screenHeight = screen.height();
        if (whenAsked) whenAsked();
        return answer;
    }
};

}  // namespace

TEST_F(WindowTest, SetBDragsTheCaptureRectOnTheScreenWhereTheWindowCannotLearnItsPlace)
{
    ScriptedSelector selector;
    form = std::make_unique<T_Form1>(
        PlatformServices{screen, hotKey, clipboard, prompter, dialogs, [] { return true; }, &selector},
        std::vector<std::string>{});
    T_Form1& f = *form;
    f.show();
    child<QSpinBox>("Delay")->setValue(1);
    const Rect before = f.captureRect();
    bool shownWhileSelecting = true;
    selector.whenAsked = [&] { shownWhileSelecting = f.isVisible(); };

    selector.answer = Rect{120, 80, 520, 380};
    child<QToolButton>("SetB")->click();
    EXPECT_EQ(f.captureRect(), (Rect{120, 80, 520, 380}));
    EXPECT_FALSE(shownWhileSelecting);  // out of the picture of the screen
    EXPECT_EQ(selector.screenWidth, 1024);
    EXPECT_EQ(selector.screenHeight, 768);
    EXPECT_EQ(screen.grabCount, 1);
    EXPECT_TRUE(f.isVisible());

    selector.answer.reset();  // cancelled: the CaptureRect stays
    child<QToolButton>("SetB")->click();
    EXPECT_EQ(f.captureRect(), (Rect{120, 80, 520, 380}));
    EXPECT_TRUE(f.isVisible());
    EXPECT_NE(before, f.captureRect());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_FALSE(f.clipAvailable());  // neither the Clip nor the Picture changes
    EXPECT_EQ(f.picture().width(), 0);
}
