// What the user's keys, presses and choices do at the edges: keys with Alt or Meta, presses just
// outside the crop mark, Exit during a capture's wait, set names from other systems.
#include "WindowFixture.h"

#include "app/PictureView.h"
#include "app/SetForm.h"
#include "editing/CropMark.h"

#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

void press(PictureView* view, int contentX, int contentY)
{
    const QPointF at(contentX - view->scrollX(), contentY - view->scrollY());
    // With the position in the window as well, as the toolkit delivers presses.
    const QPointF inWindow = at + QPointF(view->viewport()->mapTo(view->window(), QPoint(0, 0)));
    QMouseEvent event(QEvent::MouseButtonPress, at, inWindow, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

}  // namespace

// Only plain and Ctrl letters are commands; with Alt or Meta the key still reaches the focused
// control but runs nothing.
TEST_F(WindowTest, AltOrMetaWithALetterRunsNoCommand)
{
    T_Form1& f = makeForm();
    QSpinBox* delay = focusDelay(f);
    ASSERT_EQ(QApplication::focusWidget(), delay);
    KeyCounter counter;
    delay->installEventFilter(&counter);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    } keys[] = {
        {Qt::Key_C, Qt::AltModifier, "c"},
        {Qt::Key_C, Qt::MetaModifier, "c"},
        {Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier, "C"},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, QString(QChar(3))},
        {Qt::Key_H, Qt::AltModifier, "h"},
        {Qt::Key_H, Qt::MetaModifier, "h"},
    };
    for (const auto& k : keys) typeKey(delay, k.key, k.modifiers, k.text);
    EXPECT_EQ(screen.grabCount, 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(counter.presses, 6);

    typeKey(delay, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(screen.grabCount, 1) << "the plain letter still captures";
}

// A press just outside the crop mark is not on it: a corner can no longer be set beyond the
// marked Picture, and the crop holds only Picture pixels.
TEST_F(WindowTest, PressesOutsideTheCropMarkDoNotSetItsCorner)
{
    T_Form1& f = makeFormWithPicture();
    QMenu* menu = f.pictureMenu();
    ASSERT_NE(menu, nullptr);
    PictureView* view = f.pictureView();
    press(view, 0, 0);
    menu->actions().at(0)->trigger();  // Upper Left: the mark now outlines the whole Picture
    ASSERT_TRUE(f.cropMark().visible);
    ASSERT_EQ(ReadCropRect(f.cropMark()), (Rect{0, 0, 200, 100}));

    press(view, 150, 60);  // inside the Picture
    press(view, 200, 50);  // one and two pixels right of the mark's right edge
    press(view, 201, 50);
    press(view, 100, 100);  // just below it
    menu->actions().at(1)->trigger();  // Lower Right
    EXPECT_EQ(ReadCropRect(f.cropMark()), (Rect{0, 0, 150, 60}));

    press(view, 149, 40);  // on the mark's right edge: that still counts
    menu->actions().at(1)->trigger();
    EXPECT_EQ(ReadCropRect(f.cropMark()), (Rect{0, 0, 149, 40}));
    menu->actions().at(3)->trigger();  // Crop Picture
    EXPECT_TRUE(sameColours(f.picture(), screenArea(screen, {0, 0, 149, 40})));
}

// Exit while a capture waits for the screen to redraw ends the program at once: the wait stops,
// nothing is grabbed and the window does not come back.
TEST_F(WindowTest, ExitWhileACaptureWaitsEndsAtOnce)
{
    T_Form1& f = makeForm();
    f.show();
    child<QSpinBox>("Delay")->setValue(10000);
    QTimer guard;  // ends the loop should Exit fail to
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &app(), &QCoreApplication::quit);
    guard.start(30000);
    QTimer::singleShot(0, &f, [&] { f.runCommand([&] { f.CaptureClick(); }); });
    QTimer::singleShot(20, &f, [&] { f.Exit1Click(); });
    QApplication::exec();
    EXPECT_TRUE(guard.isActive()) << "Exit ended the loop";
    EXPECT_TRUE(f.exitRequested());
    EXPECT_EQ(screen.grabCount, 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.clipAvailable());
}

// A settings file from another system may name a set in an 8-bit code page; choosing it in the
// real chooser selects that very section, and deleting it erases that section only.
TEST_F(WindowTest, ASetNameThatIsNotUtf8SelectsAndDeletesItsOwnSection)
{
    const std::string latin1 = "Stra\xDF" "e";
    writeFile(settingsFile(), "[CAPTUREINFO]\nCurrent Set=CAPTUREINFO\n[" + latin1 +
                                  "]\nCrop Left=10\nCrop Top=20\nCrop Right=310\nCrop Bottom=220\n[Other]\nDelay=5\n");
    T_Form1& f = makeForm({"-h"});
    TSetForm chooser;
    f.setSettingsChooser(&chooser);
    const auto pickOnOpening = [&chooser](int index) {
        QTimer::singleShot(0, &chooser, [&chooser, index] {
            chooser.SetSel->setCurrentIndex(index);
            chooser.Button1->click();
        });
    };

    pickOnOpening(1);
    f.runCommand([&] { f.SelectSettings1Click(); });
    EXPECT_EQ(f.currentSet(), latin1);
    EXPECT_EQ(f.captureRect(), (Rect{10, 20, 310, 220}));

    pickOnOpening(0);
    f.runCommand([&] { f.SelectSettings1Click(); });
    ASSERT_EQ(f.currentSet(), "CAPTUREINFO");

    pickOnOpening(1);
    prompter.answers = {true};
    f.runCommand([&] { f.DeleteSettings1Click(); });
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Delete section " + latin1);
    const std::string file = readFile(settingsFile());
    EXPECT_EQ(file.find(latin1), std::string::npos) << file;
    EXPECT_NE(file.find("[Other]\nDelay=5"), std::string::npos) << file;
}
