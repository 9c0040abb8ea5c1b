// The mouse on the Picture and the Clip counts in screen pixels at every scale of the desktop.
// Run once per scale factor (QT_SCALE_FACTOR): events take the toolkit's own path from the
// window to the view, with the pointer's position in the window as a platform reports it, the
// screen pixel divided by the scale.
#include "WindowFixture.h"

#include "app/PictureView.h"
#include "editing/CropMark.h"

#include <QMenu>
#include <QTest>
#include <QWindow>

#include <map>

using namespace qm;
using namespace qm::test;

namespace {

class WindowPointerTest : public WindowTest {
protected:
    // Sends a mouse event at the window's screen pixel `at`.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::NoButton)
    {
        QWindow* window = form->windowHandle();
        ASSERT_NE(window, nullptr);
        const qreal r = window->devicePixelRatio();
        ASSERT_EQ(r, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble()) << "the run's scale";
        const QPointF local(at.x() / r, at.y() / r);
        qt_handleMouseEvent(window, local, window->mapToGlobal(QPoint(0, 0)) + local, buttons, button, type,
                            Qt::NoModifier, timestamp += 1000);
    }
    void press(QPoint at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    void release(QPoint at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton); }

    // The view's middle as a screen pixel of the window.
    QPoint viewMiddle() const
    {
        const QWidget* viewport = form->pictureView()->viewport();
        const qreal r = viewport->devicePixelRatioF();
        const QPoint middle = viewport->mapTo(form.get(), viewport->rect().center());
        return {int(middle.x() * r), int(middle.y() * r)};
    }

    int timestamp = 0;  // a second apart: no two clicks make a double click
};

}  // namespace

// Dragging by an odd number of screen pixels moves the Clip by exactly that many, also where one
// toolkit unit is two screen pixels or one and a half.
TEST_F(WindowPointerTest, DraggingTheClipMovesItByTheScreenPixelsThePointerMoved)
{
    T_Form1& f = makeForm({"-h"});
    f.runCommand([&] { f.CaptureClick(); });  // the whole screen: the Clip fills the view
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const Point start = f.clipPosition();
    const QPoint at = viewMiddle() + QPoint(1, 0);
    press(at);
    for (const QPoint by : {QPoint(1, 0), QPoint(3, 5), QPoint(-7, 1), QPoint(2, -3)}) {
        moveTo(at + by);
        EXPECT_EQ(f.clipPosition(), (Point{start.x + by.x(), start.y + by.y()}))
            << "pointer moved by " << by.x() << ", " << by.y();
    }
    release(at + QPoint(2, -3));
    moveTo(at + QPoint(9, 9));
    EXPECT_EQ(f.clipPosition(), (Point{start.x + 2, start.y - 3})) << "the drag ended with the release";
}

// A corner of the crop mark goes to the Picture pixel shown under the pointer, whichever screen
// pixel it is, odd ones included.
TEST_F(WindowPointerTest, CropMarkCornersLandOnThePixelClicked)
{
    T_Form1& f = makeFormWithPicture();  // 200 x 100 of the screen's position pattern
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Which Picture pixel each screen pixel of the window shows.
    const QImage shown = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<Color, QPoint> inPicture;
    for (int y = 0; y < f.picture().height(); ++y)
        for (int x = 0; x < f.picture().width(); ++x) inPicture[f.picture().pixel(x, y)] = {x, y};
    const auto pictureAt = [&](QPoint p) -> std::optional<QPoint> {
        const auto found = inPicture.find(shown.pixel(p) & 0x00FFFFFFu);
        return found == inPicture.end() ? std::nullopt : std::optional<QPoint>(found->second);
    };
    // The screen pixel that shows the Picture's pixel (0, 0).
    QPoint origin(-1, -1);
    for (int y = 0; y < shown.height() && origin.x() < 0; ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (pictureAt({x, y}) == QPoint(0, 0)) {
                origin = {x, y};
                break;
            }
    ASSERT_GE(origin.x(), 0) << "the Picture is not shown";

    QMenu* menu = f.pictureMenu();
    const struct {
        QPoint upperLeft, lowerRight;  // screen pixels of the window, from the Picture's first one
    } cases[] = {
        {{1, 1}, {151, 73}},
        {{37, 21}, {38, 22}},
        {{0, 0}, {199, 99}},
    };
    for (const auto& c : cases) {
        const auto upperLeft = pictureAt(origin + c.upperLeft), lowerRight = pictureAt(origin + c.lowerRight);
        ASSERT_TRUE(upperLeft && lowerRight);
        press(origin + c.upperLeft);
        release(origin + c.upperLeft);
        menu->actions().at(0)->trigger();  // Upper Left
        // Press where the mark's outline is not: the second corner lies inside it.
        press(origin + c.lowerRight);
        release(origin + c.lowerRight);
        menu->actions().at(1)->trigger();  // Lower Right
        EXPECT_EQ(ReadCropRect(f.cropMark()), (Rect{upperLeft->x(), upperLeft->y(), lowerRight->x(), lowerRight->y()}))
            << "clicked " << c.upperLeft.x() << "," << c.upperLeft.y() << " and " << c.lowerRight.x() << ","
            << c.lowerRight.y();
    }
}
