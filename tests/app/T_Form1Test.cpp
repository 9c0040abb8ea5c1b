/*
 * Drives the main window through its public handlers, child controls and menus, and checks
 * captions, bitmaps and control values. The fixture supplies the screen, clipboard, hot key,
 * prompter and settings folder, so a test sets a condition there, acts on the window and reads the
 * result from either side. What the window looks at while it is made, such as settings, switches,
 * palette and tray, has to be in place before makeForm. Captures and pastes called directly go
 * through runCommand. A later makeForm in the same test replaces the window held in form, so a
 * reference to the earlier one must not be used after it.
 */
#include "WindowFixture.h"

#include "app/PictureView.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <functional>
#include <random>

using namespace qm;
using namespace qm::test;

namespace {

// Whether the view shows any white pixel: the keys' help is white text on the view's dark colour.
bool viewShowsWhite(const PictureView& view)
{
    // RGB32 pixels read back with full alpha, which is also what qRgb produces, so the comparison
    // below can be exact. Grey edge pixels of smoothed text do not count; one pure white pixel is
    // enough.
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) return true;
    return false;
}

}  // namespace

TEST_F(WindowTest, StartUpShowsTheEmptyStateOverTheCaptureRect)
{
    T_Form1& f = makeForm();
    EXPECT_EQ(caption(), "Quiltmark  [Empty]");
    EXPECT_TRUE(f.hotKeyRegistered());
    // This is the id the window takes for its key; PrintScreenCapturesOnlyForOurId sends 102 to
    // show that another id is ignored.
    EXPECT_EQ(hotKey.registeredId, 101);
    EXPECT_FALSE(f.inClipboardViewerChain());
    EXPECT_FALSE(f.startHidden());
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_EQ(f.pixelFormat(), PixelFormat::Bit24);
    EXPECT_EQ(f.initialHeight(), T_Form1::DesignedHeight);
    EXPECT_EQ(f.frameGeometry(), QRect(0, 0, 1024, 768));  // the whole screen by default, frame included
    EXPECT_TRUE(f.pictureView()->helpShown());
    // The count includes the empty lines and the last two lines, which hold a single space each.
    // TheKeyboardHelpAndTheHintsReadAsGiven compares the wording.
    EXPECT_EQ(qm::PictureView::helpText().split(u'\n').size(), 25);
    EXPECT_TRUE(viewShowsWhite(*f.pictureView())) << "the help is painted over the view";
    EXPECT_EQ(child<QLabel>("WInfo")->text(), "W:?");
}

TEST_F(WindowTest, HiddenSwitchAndHotKeyHeldElsewhere)
{
    // The key has to be taken before the window is made, because registration is tried while it
    // starts.
    hotKey.heldElsewhere = true;
    T_Form1& f = makeForm({"/hidden"});
    EXPECT_TRUE(f.startHidden());
    EXPECT_FALSE(f.hotKeyRegistered());
    EXPECT_TRUE(prompter.boxes.empty()) << "a failed registration is silent";
}

// Started hidden, the tray icon is all the user has, so it is there as the window is made;
// otherwise it follows once the event loop runs, with the tray menu as its menu.
TEST_F(WindowTest, TheTrayIconIsThereAtOnceWhenHiddenAndOnceTheLoopRunsOtherwise)
{
    // Each pass makes its own window. The hidden one is checked before events run, the shown one
    // must not have built its tray menu by then, and both must meet the same checks after one
    // round of events.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "-h" : "shown");
        T_Form1& f = makeForm(hidden ? std::vector<std::string>{"-h"} : std::vector<std::string>{});
        if (hidden) {
            ASSERT_NE(f.trayIcon(), nullptr);
        } else {
            EXPECT_EQ(f.trayMenu(), nullptr) << "the tray menu waits for the window";
        }
        QCoreApplication::processEvents();
        ASSERT_NE(f.trayIcon(), nullptr);
        EXPECT_TRUE(f.trayIcon()->isVisible());
        EXPECT_EQ(f.trayIcon()->contextMenu(), f.trayMenu());
        EXPECT_FALSE(f.trayIcon()->icon().isNull());
    }
}

// What the window does not show at once is made when first needed, not while it starts.
TEST_F(WindowTest, MenusAreBuiltWhenFirstAskedForAndButtonGlyphsWhenPainted)
{
    T_Form1& f = makeForm();
    // The menus are found as children of the window, so an empty list here shows that starting up
    // built none of them.
    EXPECT_TRUE(f.findChildren<QMenu*>().isEmpty());
    QMenu* clipMenu = f.clipMenu();
    QMenu* pictureMenu = f.pictureMenu();
    // A second request must hand back the same menu. Together with the count of two children
    // below, this shows that asking again does not build another one.
    EXPECT_EQ(f.clipMenu(), clipMenu);
    EXPECT_EQ(f.pictureMenu(), pictureMenu);
    EXPECT_EQ(clipMenu->actions().size(), 7);
    EXPECT_EQ(pictureMenu->actions().size(), 11);
    EXPECT_EQ(f.findChildren<QMenu*>().size(), 2);

    for (const char* name : {"CaptB", "QuitB"}) {
        const QImage glyph = child<QToolButton>(name)->icon().pixmap(16, 16).toImage();
        ASSERT_EQ(glyph.size(), QSize(16, 16)) << name;
        // Counts the pixels that are not fully transparent. A 16 by 16 glyph has 256 of them, and
        // more than 40 must be inked, so an empty icon or a few stray dots would fail.
        int inked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) inked += qAlpha(glyph.pixel(x, y)) != 0;
        EXPECT_GT(inked, 40) << name << ": the glyph is drawn";
    }
}

TEST_F(WindowTest, WithoutATrayTheWindowStartsShownSaysHowToBringItBackAndStillHides)
{
    // Set before makeForm, since the lack of a tray changes both the start state and the caption:
    // the window ignores -h here, while elsewhere the same switch starts it hidden.
    trayAvailable = false;
    T_Form1& f = makeForm({"-h"});
    EXPECT_FALSE(f.startHidden()) << "the caption's hint must be seen once";
    EXPECT_EQ(caption(), "Quiltmark  [Empty; no tray: after H, quiltmark --show brings the window back]");
    f.show();
    // A QCloseEvent starts out accepted, so finding it not accepted afterwards proves that the
    // window itself turned the request down.
    QCloseEvent close;
    QApplication::sendEvent(&f, &close);
    EXPECT_FALSE(close.isAccepted()) << "closing hides, it does not end the program";
    EXPECT_FALSE(f.isVisible()) << "a minimised window would count as shown and come back at every capture";
    f.Show1Click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    // Both ways of hiding, the menu command and the button, must give the same result. Show1Click
    // comes first in each round so that the window is visible and the hiding can be seen to work.
    for (const auto& hide : std::initializer_list<std::function<void()>>{[&] { f.Hide1Click(); }, [&] { f.HideBClick(); }}) {
        f.Show1Click();
        hide();
        EXPECT_FALSE(f.isVisible());
    }
}

TEST_F(WindowTest, WithoutATrayACaptureWithPopUpOffLeavesTheHiddenWindowHidden)
{
    trayAvailable = false;
    T_Form1& f = makeForm();
    f.show();
    // With PopUp ticked a capture shows the window even if it was hidden, so the box has to be off
    // for this case to mean anything.
    child<QCheckBox>("PopupC")->setChecked(false);
    f.Hide1Click();
    f.runCommand([&] { f.CaptureClick(); });
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(caption(), "Quiltmark  [Clip available]");
}

TEST_F(WindowTest, PaletteDisplayGivesEightBitBitmaps)
{
    // The display is changed before the window exists because the pixel format asked for below
    // follows from the screen found at start-up.
    screen.makePaletteBased({Black, White}, 8);
    T_Form1& f = makeForm();
    EXPECT_TRUE(f.paletteDevice());
    EXPECT_EQ(f.pixelFormat(), PixelFormat::Bit8);
}

TEST_F(WindowTest, CaptureFromAShownWindowCutsTheCaptureRect)
{
    T_Form1& f = makeForm();
    f.show();
    // The sides are left, top, right and bottom, with right and bottom exclusive: 500 - 100 gives
    // a Clip 400 wide and 350 - 50 gives 300 high.
    f.captureRect() = {100, 50, 500, 350};
    // A count of 1 puts the Clip in the second column, so that its position and the scrolling can
    // be told from the starting corner.
    child<QSpinBox>("HCnt")->setValue(1);
    // The starting values are ones the checks below reject, so the test also fails if the timer
    // never runs during the capture.
    int grabsDuringWait = -1;
    bool shownDuringWait = true;
    // An event that runs during the Delay sees the window hidden and nothing grabbed yet.
    QTimer::singleShot(20, [&] {
        grabsDuringWait = screen.grabCount;
        shownDuringWait = f.isVisible();
    });
    child<QCheckBox>("PopupC")->setChecked(false);
    f.runCommand([&] { f.CaptureClick(); });
    EXPECT_EQ(grabsDuringWait, 0);
    EXPECT_FALSE(shownDuringWait);
    EXPECT_TRUE(f.isVisible()) << "a window shown before comes back even without PopUp";
    EXPECT_FALSE(f.pictureView()->helpShown());
    EXPECT_FALSE(viewShowsWhite(*f.pictureView())) << "the Clip replaces the help";
    EXPECT_EQ(f.clip().width(), 400);
    EXPECT_EQ(f.clip().height(), 300);
    // The Clip is compared with the screen's own pixels, which shows that the right area was cut
    // and that the window's image is not in it.
    EXPECT_TRUE(sameColours(f.clip(), screenArea(screen, {100, 50, 500, 350})));
    ASSERT_TRUE(clipboard.content);
    EXPECT_TRUE(sameColours(*clipboard.content, f.clip()));
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(caption(), "Quiltmark  [Clip available]");
    // One column at a step of 400 gives x = 1 * 400, and row 0 gives y = 0.
    EXPECT_EQ(f.clipPosition(), (Point{400, 0}));
    EXPECT_TRUE(f.pictureView()->clipVisible());
    // The view scrolls to 25 pixels short of the Clip, 400 - 25 = 375, so a strip of what lies to
    // its left stays in sight. At y = 0 there is nothing to scroll to.
    EXPECT_EQ(f.pictureView()->scrollX(), 375);
    EXPECT_EQ(f.pictureView()->scrollY(), 0);
}

TEST_F(WindowTest, CaptureFromTheTrayStaysHiddenUnlessPopUp)
{
    T_Form1& f = makeForm({"-h"});
    // The same hidden window captures twice, first with PopUp off and then on, so the box alone
    // accounts for the different outcome.
    child<QCheckBox>("PopupC")->setChecked(false);
    f.runCommand([&] { f.CaptureClick(); });
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(screen.grabCount, 1);

    child<QCheckBox>("PopupC")->setChecked(true);
    f.runCommand([&] { f.CaptureClick(); });
    EXPECT_TRUE(f.isVisible());
}

TEST_F(WindowTest, PrintScreenCapturesOnlyForOurId)
{
    T_Form1& f = makeForm({"-h"});
    // The handler is called directly with an id that is not the registered 101, and it must return
    // without grabbing.
    f.HotKeyPressed(102);
    EXPECT_EQ(screen.grabCount, 0);
    hotKey.press();
    EXPECT_EQ(screen.grabCount, 1);
    EXPECT_TRUE(f.clipAvailable());
}

TEST_F(WindowTest, ClipboardRefusingShowsTheErrorAndPresentsNothing)
{
    T_Form1& f = makeForm();
    // Refusal is switched on once the window is up, so the error box counted below comes from the
    // capture.
    clipboard.refuse = true;
    f.runCommand([&] { f.CaptureClick(); });
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].caption, "Quiltmark");
    EXPECT_EQ(prompter.boxes[0].text, "Cannot open clipboard.");
    EXPECT_EQ(prompter.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_EQ(caption(), "Quiltmark  [Empty]");
    // 1024 is the width of the default CaptureRect. The bitmap is filled before the clipboard is
    // tried, so a filled clip() does not mean that a Clip is available; clipAvailable() has to be
    // asked.
    EXPECT_EQ(f.clip().width(), 1024) << "the Clip bitmap holds the new image all the same";
}

TEST_F(WindowTest, ScrollBarsAndDragMoveTheClip)
{
    T_Form1& f = makeForm({"-h"});
    f.runCommand([&] { f.CaptureClick(); });
    // Later positions are given relative to this one, so the test does not depend on where a first
    // Clip is placed.
    const Point start = f.clipPosition();
    auto* pv = child<QScrollBar>("PV");
    auto* ph = child<QScrollBar>("PH");
    // The bars act as nudges: the value set is added to the Clip's position and the bar springs
    // back to 0. Here 25 moves the Clip 25 to the right, and -1 on the other bar moves it one
    // pixel up.
    ph->setValue(25);  // one click in the track
    EXPECT_EQ(ph->value(), 0);
    pv->setValue(-1);
    EXPECT_EQ(pv->value(), 0);
    EXPECT_EQ(f.clipPosition(), (Point{start.x + 25, start.y - 1}));

    PictureView* view = f.pictureView();
    // The view's signals are emitted directly, so it is the window's handling of a drag that is
    // tested and not how the view finds what lies under the mouse.
    emit view->clipMousePressed(Qt::RightButton, 5, 5);  // no drag with the right button
    emit view->clipMouseMoved(50, 50);
    EXPECT_EQ(f.clipPosition(), (Point{start.x + 25, start.y - 1}));
    emit view->clipMousePressed(Qt::LeftButton, 10, 10);
    // The Clip moves by the distance from the pressed point: 13 - 10 = 3 and 8 - 10 = -2. Added to
    // the earlier 25 and -1 this gives 28 and -3.
    emit view->clipMouseMoved(13, 8);
    EXPECT_EQ(f.clipPosition(), (Point{start.x + 28, start.y - 3}));
    emit view->clipMouseReleased(Qt::RightButton);  // any button ends the drag
    emit view->clipMouseMoved(30, 30);
    EXPECT_EQ(f.clipPosition(), (Point{start.x + 28, start.y - 3}));
}

TEST_F(WindowTest, NewRowAndResetFromTheControls)
{
    T_Form1& f = makeForm();
    auto* hCnt = child<QSpinBox>("HCnt");
    auto* vCnt = child<QSpinBox>("VCnt");
    auto* hrzP = child<QSpinBox>("HrzP");
    // New Row in the middle of a row takes the count reached as the row length: HCnt 4 becomes
    // HrzP 4, HCnt goes back to 0 and VCnt rises from 0 to 1. The length is marked as free because
    // it was learned and not typed.
    hCnt->setValue(4);
    child<QToolButton>("HReturn")->click();
    EXPECT_EQ(hrzP->value(), 4);
    EXPECT_EQ(hCnt->value(), 0);
    EXPECT_EQ(vCnt->value(), 1);
    EXPECT_TRUE(f.counters().freeRowLength());

    // One double click event serves both labels. sendEvent delivers it at once and does not take
    // ownership, so it can live on the stack and be sent again.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(child<QLabel>("Label4"), &dbl);
    EXPECT_EQ(vCnt->value(), 0);
    EXPECT_EQ(hrzP->value(), 0) << "a row length learned by New Row is freed by the reset";

    // Setting the box directly counts as the user fixing the row length, so the reset that cleared
    // the learned 4 must leave this 3 alone.
    hrzP->setValue(3);  // typed: fixed
    EXPECT_FALSE(f.counters().freeRowLength());
    QApplication::sendEvent(child<QLabel>("Label3"), &dbl);
    EXPECT_EQ(hrzP->value(), 3);
}

TEST_F(WindowTest, SetAndFullScreenButtonsSetTheCaptureRect)
{
    T_Form1& f = makeForm();
    // The window reaches past the right edge of the screen on purpose: 800 + 500 = 1300, while the
    // screen ends at 1024.
    f.setGeometry(800, 100, 500, 300);
    child<QToolButton>("SetB")->click();
    const QRect frame = f.frameGeometry();
    // The right side is cut to 1024 and the bottom, which lies within 768, is kept. The bottom is
    // taken as top plus height because QRect::bottom() is one less than the exclusive side that
    // Rect holds.
    EXPECT_EQ(f.captureRect(), (Rect{frame.left(), frame.top(), 1024, frame.top() + frame.height()}));
    child<QToolButton>("FullScB")->click();
    EXPECT_EQ(f.captureRect(), (Rect{0, 0, 1024, 768}));
}

TEST_F(WindowTest, SidePanelFollowsTheWindowHeight)
{
    T_Form1& f = makeForm();
    f.show();
    f.resize(709, 660);
    // Events are run after each resize so that the panel has reacted before the boxes are looked
    // at.
    QApplication::processEvents();
    // isHidden tells whether the box itself was hidden, whatever the state of its parents, which
    // is what the panel's rule sets.
    EXPECT_TRUE(child<QGroupBox>("ISize")->isHidden());
    EXPECT_FALSE(child<QGroupBox>("SBox")->isHidden());
    f.resize(709, 400);
    QApplication::processEvents();
    EXPECT_TRUE(child<QGroupBox>("SBox")->isHidden());
    EXPECT_FALSE(child<QGroupBox>("MoveBox")->isHidden());
    f.resize(709, 700);
    QApplication::processEvents();
    EXPECT_FALSE(child<QGroupBox>("ISize")->isHidden());
    EXPECT_FALSE(child<QGroupBox>("BBox")->isHidden());
}

// Each threshold of the side panel, from both sides, in a window as tall as designed: a box
// shows only while the window is taller than its threshold (660 for Status, 552 for Settings,
// 348 for Move); the buttons always show.
TEST_F(WindowTest, SidePanelThresholdsTellTheBoxesApart)
{
    T_Form1& f = makeForm();
    f.show();
    ASSERT_EQ(f.initialHeight(), 660);
    // Heights are paired around each threshold: at 661 Status shows and at 660 it does not, and
    // likewise 553 and 552 for Settings and 349 and 348 for Move. The last row grows the window
    // again to show that dropped boxes come back.
    const struct {
        int height;
        bool status, settings, move;
    } cases[] = {
        {661, true, true, true},   {660, false, true, true},  {553, false, true, true},   {552, false, false, true},
        {500, false, false, true}, {349, false, false, true}, {348, false, false, false}, {700, true, true, true},
    };
    for (const auto& c : cases) {
        f.resize(709, c.height);
        QApplication::processEvents();
        // Had the window not taken the height asked for, the rows would test something else, so
        // the test stops here.
        ASSERT_EQ(f.height(), c.height);
        EXPECT_EQ(!child<QGroupBox>("ISize")->isHidden(), c.status) << c.height;
        EXPECT_EQ(!child<QGroupBox>("SBox")->isHidden(), c.settings) << c.height;
        EXPECT_EQ(!child<QGroupBox>("MoveBox")->isHidden(), c.move) << c.height;
        EXPECT_FALSE(child<QGroupBox>("BBox")->isHidden()) << c.height;
    }
}

// A window placed lower than designed (scale 2 on a 1080p screen gives 960 x 517 units) keeps
// every box within reach by scrolling the side panel; boxes drop only as the user makes the window
// lower than it started, by the same steps as in a window as tall as designed.
TEST_F(WindowTest, AWindowPlacedLowKeepsEveryBoxReachable)
{
    // The file must be written before makeForm, as the window takes its place and size from the
    // crop sides while it starts.
    writeSettings("[CAPTUREINFO]\nCrop Right=960\nCrop Bottom=517\n");
    T_Form1& f = makeForm();
    f.show();
    QApplication::processEvents();
    // The starting height is measured and not assumed, because the steps below are counted from
    // it.
    const int first = f.height();
    ASSERT_LT(first, 552) << "low enough that the designed rule would drop Settings";
    auto* scroll = child<QScrollArea>("PanelScroll");
    for (const char* box : {"BBox", "MoveBox", "ISize", "SBox"}) {
        auto* b = child<QGroupBox>(box);
        EXPECT_FALSE(b->isHidden()) << box;
        // Scrolled to, the whole box lies in the panel's view.
        scroll->ensureWidgetVisible(b, 0, 0);
        // mapTo gives the box's place in the viewport after scrolling, so the rectangle must lie
        // wholly inside the viewport; a box taller than the panel's view would fail here.
        const QRect inView(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << box << " " << inView.x() << "," << inView.y() << " " << inView.width() << "x" << inView.height() << " in " << scroll->viewport()->width() << "x" << scroll->viewport()->height();
    }
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // Kept from the state with a scroll bar, to be compared at the end with the state without one.
    const int lowWidth = child<QGroupBox>("SBox")->width();
    scroll->verticalScrollBar()->setValue(0);
    // Where the buttons stand from the window's right edge, with the scroll bar there.
    const auto fromRight = [&] {
        // Measured afresh at each call, and from the right edge, since the distance from the left
        // changes with the window's width.
        auto* capture = child<QToolButton>("CaptB");
        return f.width() - capture->mapTo(&f, QPoint(0, 0)).x();
    };
    const int lowFromRight = fromRight();

    // The designed steps are 660 - 552 = 108 and 660 - 348 = 312, here counted down from first -
    // 1, the height where Status drops. With a start of 517, Settings would still show at 409 and
    // be gone at 408. The last row makes the window taller than at the start and expects every box
    // back.
    const struct {
        int height;
        bool status, settings, move;
    } cases[] = {
        {first, true, true, true},       {first - 1, false, true, true},   {first - 108, false, true, true},
        {first - 109, false, false, true}, {first - 312, false, false, true}, {first - 313, false, false, false},
        {first + 50, true, true, true},
    };
    for (const auto& c : cases) {
        f.resize(f.width(), c.height);
        QApplication::processEvents();
        EXPECT_EQ(!child<QGroupBox>("ISize")->isHidden(), c.status) << c.height;
        EXPECT_EQ(!child<QGroupBox>("SBox")->isHidden(), c.settings) << c.height;
        EXPECT_EQ(!child<QGroupBox>("MoveBox")->isHidden(), c.move) << c.height;
    }
    // At 700 the panel has room for its boxes, so the scroll bar must go without moving or
    // resizing what is beside it.
    f.resize(f.width(), 700);
    QApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "a window tall enough needs no scroll bar";
    EXPECT_EQ(child<QGroupBox>("SBox")->width(), lowWidth) << "the scroll bar widens the panel, not narrows the boxes";
    EXPECT_EQ(fromRight(), lowFromRight) << "the buttons stay where they are, scroll bar or not";
}

// The keyboard help the view shows before the first Clip, line by line, and every control's hint.
TEST_F(WindowTest, TheKeyboardHelpAndTheHintsReadAsGiven)
{
    T_Form1& f = makeForm();
    EXPECT_TRUE(f.pictureView()->helpShown());
    const QStringList lines = PictureView::helpText().split(u'\n');
    const QStringList expected = {
        "--- Keyboard Help ---",
        "Ctlr+C: Copy to clipboard",
        "Ctrl+V: Paste from clipboard",
        "Ctrl+T: Get clip from Twain device.",
        "H: Hide",
        "R: Reset Row/Column Counters",
        "N: New Row",
        "C / Print+Scrn: Capture",
        "",
        "--- When clip is available ---",
        "A: Move clip left",
        "Z: Move clip down",
        "S: Move clip right",
        "W: Move clip up",
        "J: Join",
        "F: Flash",
        "",
        "--- Move Image Cropping Area ---",
        "Use A/Z/S/W to move upper left corner",
        "Use Ctrl + A/Z/S/W to move lower right corner",
        "",
        "- Use quick buttons and popup menus for other functions -",
        "",
        " ",
        " ",
    };
    // The texts are compared character for character as whole lists, so a changed, added or
    // dropped line fails, including the blank ones.
    EXPECT_EQ(lines, expected);

    // An empty hint is a statement too: VertP and AErrors must have no tool tip. Controls are
    // looked up as QWidget because the table mixes buttons, boxes, scroll bars and a group.
    const struct {
        const char* name;
        const char* hint;
    } hints[] = {
        {"CaptB", "Capture Clip from Screen"},
        {"SetB", "Set Croping to Current Layout"},
        {"StitchB", "Combine Clip with Picture"},
        {"FullScB", "Set Croping to Full Screen"},
        {"TwainB", "Capture from Twain"},
        {"LoadB", "Load Clip from file"},
        {"SaveB", "Save Picture to file"},
        {"NewB", "Clear and Start New"},
        {"HideB", "Put in System Tray"},
        {"QuitB", "Close Quiltmark"},
        {"MoveBox", "Move Clip"},
        {"PV", "Vertical Position"},
        {"PH", "Horizontal Position"},
        {"HCnt", "Current Horizontal Count"},
        {"VCnt", "Current Vertical Count"},
        {"AutoC", "Capture & Stitch in background"},
        {"PopupC", "Popup after Capture"},
        {"HrzP", "Total Horizontal Clips"},
        {"HReturn", "Start new row"},
        {"Delay", "Wait for screen redraw"},
        {"VertP", ""},
        {"AErrors", ""},
    };
    for (const auto& h : hints) EXPECT_EQ(child<QWidget>(h.name)->toolTip().toStdString(), h.hint) << h.name;
}

// The spin boxes hold what is typed within their bounds: Delay 1 to 10000 ms, the counters and
// row lengths 0 to 99, and Auto Errors any 32-bit number.
TEST_F(WindowTest, SpinBoxesKeepTheirBounds)
{
    makeForm();
    const struct {
        const char* name;
        int minimum, maximum;
    } cases[] = {
        {"Delay", 1, 10000}, {"AErrors", INT_MIN, INT_MAX}, {"HrzP", 0, 99}, {"VertP", 0, 99}, {"HCnt", 0, 99},
        {"VCnt", 0, 99},
    };
    for (const auto& c : cases) {
        QSpinBox* box = child<QSpinBox>(c.name);
        EXPECT_EQ(box->minimum(), c.minimum) << c.name;
        EXPECT_EQ(box->maximum(), c.maximum) << c.name;
    }
    QSpinBox* delay = child<QSpinBox>("Delay");
    // One step outside either bound is pulled back to the bound and not refused: 0 becomes 1 and
    // 10001 becomes 10000.
    delay->setValue(0);
    EXPECT_EQ(delay->value(), 1);
    delay->setValue(10001);
    EXPECT_EQ(delay->value(), 10000);
    QSpinBox* errors = child<QSpinBox>("AErrors");
    // Large values of both signs and -1 must come back unchanged, which shows that nothing narrows
    // the number or treats a negative one specially.
    for (int v : {-2000000000, 2000000000, -1}) {
        errors->setValue(v);
        EXPECT_EQ(errors->value(), v);
    }
}

TEST_F(WindowTest, ClosingAVisibleWindowSendsItToTheTray)
{
    T_Form1& f = makeForm();
    f.show();
    QCloseEvent close;
    QApplication::sendEvent(&f, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(f.isVisible());
    // Going to the tray must leave the program running, unlike a close request to a hidden window,
    // which the next test covers.
    EXPECT_FALSE(f.exitRequested());
}

// A close request while the window is hidden (the session ending, say) is granted and ends the
// program: the event loop returns without Exit.
TEST_F(WindowTest, ClosingAHiddenWindowEndsTheProgram)
{
    T_Form1& f = makeForm({"-h"});
    ASSERT_FALSE(f.isVisible());
    QTimer guard;  // ends the loop should the close request fail to
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &app(), &QCoreApplication::quit);
    guard.start(30000);
    bool accepted = false;
    // The request is queued to run inside exec(), because asking Qt to quit before the loop has
    // started would have no effect. The result is copied out since the event lives only in the
    // lambda.
    QTimer::singleShot(0, &f, [&] {
        QCloseEvent close;
        QApplication::sendEvent(&f, &close);
        accepted = close.isAccepted();
    });
    QApplication::exec();
    // A single-shot timer is no longer active once it has fired, so an active guard means that
    // something else ended the loop.
    EXPECT_TRUE(guard.isActive()) << "the close request ended the loop";
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(f.exitRequested());
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowTest, ExitAsksOnlyForAnUnsavedPictureAndExitNoSaveNever)
{
    T_Form1& f = makeForm();
    f.Exit1Click();
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(f.exitRequested());
    EXPECT_TRUE(f.saveSettingsOnExit());

    // A fresh window is needed because the first already has its exit request and its wish to save
    // set. From here on the test goes through form, as f refers to the window that was replaced.
    makeForm();
    form->ExitNoSave1Click();
    EXPECT_TRUE(form->exitRequested());
    EXPECT_FALSE(form->saveSettingsOnExit());
    // Called by hand so that the release of the key can be checked while the test still runs.
    form->FormDestroy();
    EXPECT_FALSE(hotKey.registeredId) << "the hot key is given back at shut-down";
}

TEST_F(WindowTest, StitchJoinsTheClipAndNewAsksBeforeDiscarding)
{
    T_Form1& f = makeForm({"-h"});
    f.captureRect() = {0, 0, 640, 480};
    // Two Clips to a row, so the second join below completes the row and the counters can be seen
    // to wrap.
    child<QSpinBox>("HrzP")->setValue(2);
    f.runCommand([&] { f.CaptureClick(); });
    child<QToolButton>("StitchB")->click();
    EXPECT_EQ(f.joinCount(), 1);
    EXPECT_TRUE(f.pictureUnsaved());
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_FALSE(f.pictureView()->clipVisible());
    EXPECT_TRUE(f.pictureView()->pictureVisible());
    EXPECT_EQ(caption(), "Quiltmark  [Not Saved]");
    EXPECT_EQ(child<QLabel>("WInfo")->text(), "W:640");
    // 640 * 480 = 307200, and divided by 1024 that is 300.
    EXPECT_EQ(child<QLabel>("KInfo")->text(), "K:300");
    EXPECT_EQ(child<QSpinBox>("HCnt")->value(), 1);
    EXPECT_TRUE(sameColours(f.picture(), screenArea(screen, {0, 0, 640, 480})));

    // The second clip lands one step to the right and widens the Picture.
    f.runCommand([&] { f.CaptureClick(); });
    EXPECT_EQ(f.clipPosition(), (Point{400, 0}));
    child<QToolButton>("StitchB")->click();
    // The second Clip starts at 400 and is 640 wide, so the Picture grows to 400 + 640 = 1040; the
    // two overlap by 240 pixels.
    EXPECT_EQ(f.picture().width(), 1040);
    // HCnt reaches the row length of 2, so it returns to 0 and VCnt moves on to 1.
    EXPECT_EQ(child<QSpinBox>("HCnt")->value(), 0);
    EXPECT_EQ(child<QSpinBox>("VCnt")->value(), 1);

    child<QToolButton>("NewB")->click();  // answered No
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Picture not saved. Continue?");
    EXPECT_EQ(prompter.boxes[0].caption, "Confirm");
    // The refused question must leave both joined Clips in place.
    EXPECT_EQ(f.joinCount(), 2);

    // The prompter says No unless it is given an answer, so the Yes has to be queued before the
    // click.
    prompter.answers = {true};
    child<QToolButton>("NewB")->click();
    EXPECT_EQ(f.joinCount(), 0);
    EXPECT_FALSE(f.pictureUnsaved());
    EXPECT_EQ(caption(), "Quiltmark  [Empty]");
    EXPECT_EQ(child<QLabel>("WInfo")->text(), "W:?");
    EXPECT_TRUE(f.pictureView()->helpShown());
    EXPECT_EQ(child<QSpinBox>("VCnt")->value(), 0);
}

TEST_F(WindowTest, ExitWithAnUnsavedPictureAsks)
{
    T_Form1& f = makeForm({"-h"});
    f.runCommand([&] { f.CaptureClick(); });
    f.runCommand([&] { f.StitchBClick(); });
    f.Exit1Click();  // answered No
    EXPECT_EQ(prompter.boxes.size(), 1u);
    // Refusing the question must undo nothing and set nothing: neither the exit nor the saving of
    // settings may be marked, or a later shutdown would act on a request that was turned down.
    EXPECT_FALSE(f.exitRequested());
    EXPECT_FALSE(f.saveSettingsOnExit());
    prompter.answers = {true};
    f.Exit1Click();
    EXPECT_TRUE(f.exitRequested());
    EXPECT_TRUE(f.saveSettingsOnExit());
}

namespace {

// Answers the question for a settings set without a dialog. With ok true it returns the scripted
// answer; with ok false it acts like a cancelled dialog and returns the current set, which it also
// keeps as the remembered text.
struct ScriptedChooser : SettingsSetChooser {
    std::string answer;
    bool ok = true;
    std::string remembered;
    // The list of known sets is ignored, so a test may script a name whether or not it is offered.
    std::string chooseSettingsSet(const std::vector<std::string>&, const std::string& current) override
    {
        remembered = ok ? "" : current;
        return ok ? answer : current;
    }
    std::string rememberedText() const override { return remembered; }
};

}  // namespace

TEST_F(WindowTest, SettingsAreReadAtStartAndWrittenOnlyByExit)
{
    T_Form1& f = makeForm();
    const std::string path = f.settingsPath();
    EXPECT_EQ(path, configDir.path().toStdString() + "/quiltmark/dedizizu.ini");
    f.ExitNoSave1Click();
    f.FormDestroy();
    // readFile gives an empty string here, so leaving without saving must not put even a default
    // section in the file.
    EXPECT_EQ(readFile(path), "") << "Exit NoSave writes nothing";

    // The second window changes one value and leaves through Exit, and the file is read after
    // FormDestroy. The third window below then has to start with the 500 that was written.
    makeForm();
    child<QSpinBox>("Delay")->setValue(500);
    form->Exit1Click();
    form->FormDestroy();
    const std::string written = readFile(path);
    EXPECT_NE(written.find("Current Set=CAPTUREINFO"), std::string::npos);
    // Nobody set a crop, so this is the default right side, the full width of the 1024 pixel
    // screen.
    EXPECT_NE(written.find("Crop Right=1024"), std::string::npos);
    EXPECT_NE(written.find("Delay=500"), std::string::npos);

    makeForm();
    EXPECT_EQ(child<QSpinBox>("Delay")->value(), 500);
}

TEST_F(WindowTest, ASettingsFileThatCannotBeWrittenOnExitIsReportedAndTheHotKeyStillGoesBack)
{
    T_Form1& f = makeForm();
    ASSERT_TRUE(hotKey.registeredId.has_value());
    // A folder of that name makes opening the file for writing fail. It is created after makeForm
    // because one found at start-up would be reported as unreadable, and the count of boxes below
    // would be wrong.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f.settingsPath())));  // a folder where the file goes
    f.Exit1Click();
    // Destroys the window, so f must not be used from here on; the checks look at the prompter and
    // the hot key, which belong to the fixture.
    form.reset();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_NE(prompter.boxes[0].text.find("Unable to write to " + configDir.path().toStdString()), std::string::npos)
        << prompter.boxes[0].text;
    EXPECT_EQ(prompter.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(hotKey.registeredId.has_value());
}

// A settings file that is there but cannot be read is said at start-up, while the user can still
// do something about it, and is left as it was: neither read nor overwritten at Exit.
TEST_F(WindowTest, ASettingsFileThatCannotBeReadIsReportedAtStartAndLeftAlone)
{
    // Just over 2 MB, as 2 << 20 is 2097152 semicolons. The Delay line stands at the front so that
    // reading even the beginning of the file would show up as 777 in the spin box.
    const std::string tooLarge = "[CAPTUREINFO]\nDelay=777\n" + std::string(std::size_t(2) << 20, ';');
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder);
        prompter.boxes.clear();
        // The first pass leaves a file at the path where the second needs a folder, so the whole
        // settings folder is cleared each time.
        QDir(configDir.path()).removeRecursively();
        if (folder) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(settingsFile())));
        else writeSettings(tooLarge);
        T_Form1& f = makeForm();
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].icon, BoxIcon::Warning);
        // Only the start of the message is compared, because the reason in brackets may differ
        // between a folder and a file that is too large.
        EXPECT_TRUE(prompter.boxes[0].text.starts_with("The settings file " + settingsFile() + " cannot be read ("))
            << prompter.boxes[0].text;
        EXPECT_NE(child<QSpinBox>("Delay")->value(), 777);
        f.Exit1Click();
        form.reset();
        ASSERT_EQ(prompter.boxes.size(), 2u);  // and again when Exit cannot keep the settings
        EXPECT_EQ(prompter.boxes[1].icon, BoxIcon::Error);
        // A folder has no content to compare, so the check that nothing was overwritten applies to
        // the file case.
        if (!folder) {
            EXPECT_EQ(readFile(settingsFile()), tooLarge);
        }
    }
}

TEST_F(WindowTest, ClipboardCaptureTypeJoinsTheViewerChainInsteadOfTheHotKey)
{
    writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini",
              "[CAPTUREINFO]\nCapture Type=2\nCrop Left=100\nCrop Top=50\nCrop Right=900\nCrop Bottom=650\n");
    T_Form1& f = makeForm();
    EXPECT_FALSE(f.hotKeyRegistered());
    EXPECT_FALSE(hotKey.registeredId);
    EXPECT_TRUE(f.inClipboardViewerChain());
    // The window is laid over the stored crop: 900 - 100 = 800 wide and 650 - 50 = 600 high, frame
    // included.
    EXPECT_EQ(f.frameGeometry(), QRect(100, 50, 800, 600));
}

TEST_F(WindowTest, SelectingASetLoadsItPlacesTheWindowAndNamesIt)
{
    writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini",
              "[CAPTUREINFO]\nCurrent Set=CAPTUREINFO\n[Maps]\nCrop Left=500\nCrop Top=400\nCrop Right=1600\n"
              "Crop Bottom=1200\nDelay=700\n");
    T_Form1& f = makeForm();
    ScriptedChooser chooser;
    chooser.answer = "Maps";
    // The window is given the chooser's address, so the chooser has to outlive the last call that
    // asks for a set.
    f.setSettingsChooser(&chooser);
    f.SelectSettings1Click();
    EXPECT_EQ(f.currentSet(), "Maps");
    EXPECT_EQ(caption(), "Quiltmark , Settings: Maps [Empty]") << "the status stays";
    EXPECT_EQ(child<QSpinBox>("Delay")->value(), 700);
    // The stored rectangle runs past the 1024 by 768 screen and is cut to it: 1024 - 500 = 524
    // wide and 768 - 400 = 368 high.
    EXPECT_EQ(f.frameGeometry(), QRect(500, 400, 524, 368));
}

// Switching away from a set and back keeps what was changed in it, as the switch stores the
// active set first; a set's Use DDB does not change the kind of later Clips.
TEST_F(WindowTest, SwitchingSetsKeepsWhatChangedInEachAndNotTheBitmapKind)
{
    writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini",
              "[CAPTUREINFO]\nCurrent Set=CAPTUREINFO\nDelay=300\n[webpages]\nDelay=700\nUse DDB=1\n");
    T_Form1& f = makeForm({"-h"});
    const PixelFormat startFormat = f.clipFormat();
    // If Clips were of the Device kind from the start, the later check that Use DDB changes
    // nothing would prove nothing.
    ASSERT_NE(startFormat, PixelFormat::Device);
    ScriptedChooser chooser;
    f.setSettingsChooser(&chooser);
    auto* delay = child<QSpinBox>("Delay");
    // Each switch is made through the same command the user has, and checked at once so that a
    // failed switch is not mistaken for a lost value.
    const auto choose = [&](const std::string& set) {
        chooser.answer = set;
        f.SelectSettings1Click();
        EXPECT_EQ(f.currentSet(), set);
    };
    choose("webpages");
    EXPECT_EQ(delay->value(), 700);
    EXPECT_EQ(f.clipFormat(), startFormat) << "Use DDB counts only at start-up";
    delay->setValue(750);
    choose("CAPTUREINFO");
    // Seeing 300 here also shows that the 750 typed a moment ago was stored in webpages and did
    // not leak into this set.
    EXPECT_EQ(delay->value(), 300);
    delay->setValue(350);
    choose("webpages");
    EXPECT_EQ(delay->value(), 750);
    choose("CAPTUREINFO");
    EXPECT_EQ(delay->value(), 350);
}

TEST_F(WindowTest, ChoosingASetWaitsForARunningSearch)
{
    // Without the wide search, which would find the second Clip over the first, the search
    // ends in the question.
    writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini",
              "[CAPTUREINFO]\nCurrent Set=CAPTUREINFO\nWide Search=0\n[Maps]\nCrop Right=300\nCrop Bottom=200\n");
    T_Form1& f = makeForm({"-h"});
    ScriptedChooser chooser;
    chooser.answer = "Maps";
    f.setSettingsChooser(&chooser);
    f.captureRect() = {0, 0, 640, 480};
    // Auto mode makes the join below search for a fitting place, which is what keeps the window
    // busy while the timer fires.
    child<QCheckBox>("AutoC")->setChecked(true);
    child<QSpinBox>("AErrors")->setValue(5);
    f.runCommand([&] { f.CaptureClick(); });
    child<QToolButton>("StitchB")->click();
    f.runCommand([&] { f.CaptureClick(); });
    // The screen does not repeat every 400 pixels, so the second Clip fits nowhere and the
    // search tries every offset, handling events in between.
    int tries = 0;
    // With an interval of 0 the timer fires each time events are handled, so the choice is
    // attempted during the search itself. It is started right before the click and stopped right
    // after it, which ties the attempts to that join.
    QTimer chooserDuringSearch;
    QObject::connect(&chooserDuringSearch, &QTimer::timeout, [&] {
        ++tries;
        f.SelectSettings1Click();
    });
    chooserDuringSearch.start(0);
    child<QToolButton>("StitchB")->click();  // the "Stitch Error" question is answered Cancel
    chooserDuringSearch.stop();
    ASSERT_GT(tries, 0) << "the search handled no events";
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().caption, "Stitch Error");
    EXPECT_EQ(f.currentSet(), "CAPTUREINFO");
    // Had Maps been loaded, its crop sides of 300 and 200 would have replaced these while the
    // search was relying on them.
    EXPECT_EQ(f.captureRect(), (Rect{0, 0, 640, 480}));
    // The same call now succeeds, so it was the running search that held back the earlier ones and
    // not the chooser or the file.
    f.SelectSettings1Click();
    EXPECT_EQ(f.currentSet(), "Maps");
}

// A document scrolled 250 pixels between two captures, while the grid's step is 400: in Auto
// mode the wide search finds the second Clip's place, which teaches the grid its step, and no
// question comes. The setting Wide Search=0 brings the question back.
TEST_F(WindowTest, TheWideSearchPlacesAClipFarFromItsGridCell)
{
    // A fixed seed gives the same document on every run. Random pixels do not repeat, so a second
    // Clip fits the first at its true offset and chance matches elsewhere are out of the question
    // in practice.
    std::mt19937 rng(5);
    Bitmap document(1400, 768, PixelFormat::Bit32);
    for (int y = 0; y < document.height(); ++y)
        for (int x = 0; x < document.width(); ++x) document.setPixel(x, y, rng() & 0xFFFFFF);
    // The first pass runs without a settings file and so tests the default, where the wide search
    // is on; the second turns it off through the file, which must be there before makeForm.
    for (bool wide : {true, false}) {
        if (!wide)
            writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini", "[CAPTUREINFO]\nWide Search=0\n");
        prompter.boxes.clear();
        T_Form1& f = makeForm({"-h"});
        f.captureRect() = {0, 0, 640, 480};
        child<QCheckBox>("AutoC")->setChecked(true);
        child<QSpinBox>("AErrors")->setValue(5);
        child<QSpinBox>("HrzP")->setValue(0);
        for (int scroll : {0, 250}) {
            // Shows a screenful of the document from the scrolled column on. The farthest edge is
            // 250 + 1024 = 1274, which stays within the document's 1400.
            screen.pixels.copyRect(document, {scroll, 0, scroll + 1024, 768}, 0, 0);
            f.runCommand([&] { f.CaptureClick(); });
            child<QToolButton>("StitchB")->click();
        }
        if (wide) {
            EXPECT_TRUE(prompter.boxes.empty());
            // The second Clip belongs 250 pixels to the right, so the Picture is 250 + 640 = 890
            // wide. Placed by the grid's step of 400 it would have been 1040.
            EXPECT_EQ(f.picture().width(), 890);
            EXPECT_TRUE(sameColours(f.picture(), [&] {
                Bitmap expected(890, 480, PixelFormat::Bit32);
                expected.copyRect(document, {0, 0, 890, 480}, 0, 0);
                return expected;
            }()));
            EXPECT_EQ(f.layout().horzStep, 250);
        } else {
            ASSERT_EQ(prompter.boxes.size(), 1u);
            EXPECT_EQ(prompter.boxes[0].caption, "Stitch Error");
            // The failed search must leave the step as it was, and not teach the grid an offset
            // that did not fit.
            EXPECT_EQ(f.layout().horzStep, 400);
        }
    }
}

TEST_F(WindowTest, TypedKeysRunCommandsAndStillReachTheFocusedControl)
{
    T_Form1& f = makeForm();
    // Focus goes to a spin box on purpose, as it is a control that handles typed characters itself
    // and could keep them from the window.
    QSpinBox* delay = focusDelay(f);
    ASSERT_EQ(QApplication::focusWidget(), delay);
    // As an event filter on the spin box it counts the presses that get as far as that control.
    KeyCounter counter;
    delay->installEventFilter(&counter);
    typeKey(delay, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(screen.grabCount, 1) << "C captures";
    EXPECT_EQ(counter.presses, 1) << "the spin edit still receives the character";
    ASSERT_TRUE(f.clipAvailable());
    // The capture hid the window and brought it back; its keys work before anything marks it
    // active again.
    ASSERT_FALSE(f.isActiveWindow());
    delay->setFocus();

    const Point before = f.clipPosition();
    // One step right and one step down, each of one pixel. The two keys differ in case to show
    // that capital and small letters work alike.
    typeKey(delay, Qt::Key_S, Qt::NoModifier, "S");
    typeKey(delay, Qt::Key_Z, Qt::NoModifier, "z");
    EXPECT_EQ(f.clipPosition(), (Point{before.x + 1, before.y + 1}));
    // Ctrl+A is not A: no crop marks are set, so it does nothing.
    typeKey(delay, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    EXPECT_EQ(f.clipPosition(), (Point{before.x + 1, before.y + 1}));

    // F flashes the Clip; the key release shows it again.
    QKeyEvent flash(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
    QApplication::sendEvent(delay, &flash);
    EXPECT_FALSE(f.pictureView()->clipVisible());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f");
    QApplication::sendEvent(delay, &up);
    EXPECT_TRUE(f.pictureView()->clipVisible());

    typeKey(delay, Qt::Key_J, Qt::NoModifier, "j");
    EXPECT_EQ(f.joinCount(), 1);
    // The earlier capture left its Clip on the clipboard, so it is emptied first; otherwise
    // content found below could be the old one.
    clipboard.content.reset();
    // With Ctrl held the key's text is a control character, 3 for C, the third letter, and not the
    // letter itself. It must copy and not capture, and with the Clip joined it is the Picture that
    // is copied.
    typeKey(delay, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    ASSERT_TRUE(clipboard.content);
    EXPECT_TRUE(sameColours(*clipboard.content, f.picture()));
}

TEST_F(WindowTest, PasteTakesTheClipboardBitmapWholeOrReportsItsAbsence)
{
    T_Form1& f = makeForm();
    // The clipboard holds nothing yet, so the paste fails with a message, and the help is hidden
    // even so.
    f.runCommand([&] { f.PasteClip(); });
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Unsupported clipboard format.");
    EXPECT_FALSE(f.pictureView()->helpShown());
    EXPECT_FALSE(f.clipAvailable());

    clipboard.content = Bitmap(2000, 1500, PixelFormat::Bit8);  // larger than the CaptureRect
    f.runCommand([&] { f.PasteClip(); });
    EXPECT_TRUE(f.clipAvailable());
    // Pasting takes the bitmap as it is, with its full size and its own 8-bit format, while a
    // picture arriving through the viewer chain is cut to the CaptureRect.
    EXPECT_EQ(f.clip().width(), 2000);
    EXPECT_EQ(f.clip().format(), PixelFormat::Bit8);
    EXPECT_EQ(caption(), "Quiltmark  [Clip available]");
}

// Ctrl+V of an empty picture hides the help and presents nothing: no Clip, no status, no error.
TEST_F(WindowTest, PastingAnEmptyPictureTakesNoClip)
{
    T_Form1& f = makeForm();
    QSpinBox* delay = focusDelay(f);
    clipboard.content = Bitmap(0, 0, PixelFormat::Bit24);
    typeKey(delay, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_FALSE(f.pictureView()->helpShown());
    EXPECT_FALSE(f.clipAvailable());
    EXPECT_FALSE(f.pictureView()->clipVisible());
    EXPECT_EQ(caption(), "Quiltmark  [Empty]");
    // The command runs without a Clip and must leave the count at 0 and not join an empty bitmap.
    f.runCommand([&] { f.StitchBClick(); });
    EXPECT_EQ(f.joinCount(), 0) << "nothing to join";
}

TEST_F(WindowTest, ClipboardChangesBecomeClipsWithCaptureTypeTwo)
{
    writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini",
              "[CAPTUREINFO]\nCapture Type=2\nCrop Left=10\nCrop Top=20\nCrop Right=110\nCrop Bottom=70\n");
    T_Form1& f = makeForm({"-h"});
    child<QCheckBox>("PopupC")->setChecked(false);
    Bitmap screenShot(1024, 768, PixelFormat::Bit24);
    // A single marked pixel at the CaptureRect's upper left corner must end up at (0, 0) of the
    // Clip, which shows that the cut starts at the right place. Its size follows from 110 - 10 =
    // 100 and 70 - 20 = 50.
    screenShot.setPixel(10, 20, Black);
    clipboard.putBitmap(screenShot);  // another program copies a screen image
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(f.clip().width(), 100);
    EXPECT_EQ(f.clip().height(), 50);
    EXPECT_EQ(f.clip().pixel(0, 0), Black);
    EXPECT_FALSE(f.isVisible()) << "PopUp unticked: the tray window stays hidden";
    EXPECT_FALSE(f.pictureView()->helpShown()) << "the help gives way to the Clip, as after a capture";
    EXPECT_TRUE(f.pictureView()->clipVisible());
}

// Only pictures that reach the clipboard after the start become Clips: the one already there
// is announced when the program starts, and some desktops announce the same content again.
TEST_F(WindowTest, ClipboardIntakeTakesOnlyPicturesThatArriveAfterTheStart)
{
    writeFile(configDir.path().toStdString() + "/quiltmark/dedizizu.ini",
              "[CAPTUREINFO]\nCapture Type=2\nCrop Right=100\nCrop Bottom=50\nPop Up=0\n");
    Bitmap old(1024, 768, PixelFormat::Bit24);
    old.fill(rgb(1, 2, 3));
    // Setting the content directly does not announce it, so the test decides when the window hears
    // of it by calling onChanged itself.
    clipboard.content = old;
    T_Form1& f = makeForm({"-h"});
    clipboard.onChanged();  // the start-up announcement
    EXPECT_FALSE(f.clipAvailable()) << "the picture from before the start is not taken";
    EXPECT_TRUE(f.pictureView()->helpShown());

    Bitmap copied(1024, 768, PixelFormat::Bit24);
    copied.fill(rgb(7, 8, 9));
    clipboard.putBitmap(copied);
    ASSERT_TRUE(f.clipAvailable());
    EXPECT_EQ(f.clip().pixel(0, 0), rgb(7, 8, 9));
    // The content is the same, so pixels could not reveal a second intake. Moving the Clip 5
    // pixels off its place does, as taking it again would put it back.
    f.moveClipBy(5, 0);
    const std::int32_t movedTo = f.ClipX();
    clipboard.onChanged();  // the same content announced again
    EXPECT_EQ(f.ClipX(), movedTo) << "the Clip was not taken again";

    // What counts is a new arrival and not whether the pixels were seen before, so the picture
    // refused at the start is accepted now.
    clipboard.putBitmap(old);  // the old picture copied anew is new by now
    EXPECT_EQ(f.clip().pixel(0, 0), rgb(1, 2, 3));
}

TEST_F(WindowTest, CropAndUndoFromThePictureMenu)
{
    T_Form1& f = makeFormWithPicture();
    QMenu* menu = f.pictureMenu();
    ASSERT_NE(menu, nullptr);
    // The click records the point that the menu's marking commands use, so it has to come before
    // Upper Left is triggered.
    emit f.pictureView()->pictureMousePressed(Qt::RightButton, 50, 30);
    // The menu entries are found by position, so adding or moving an entry in the picture menu
    // means changing the numbers used here.
    menu->actions().at(0)->trigger();  // Upper Left
    EXPECT_TRUE(f.cropMark().set);
    EXPECT_TRUE(f.cropMark().visible);
    menu->actions().at(3)->trigger();  // Crop Picture
    // With only the upper left corner marked, the crop runs to the Picture's far edges: 200 - 50 =
    // 150 wide, and 70 rows remain below the 30 that were cut.
    EXPECT_EQ(f.picture().width(), 150);
    EXPECT_EQ(f.picture().height(), 70);
    EXPECT_EQ(f.picture().pixel(0, 0), FakeScreen::patternColor(50, 30));
    // The mark is used up by the crop, since its coordinates referred to the larger Picture.
    EXPECT_FALSE(f.cropMark().set);
    menu->actions().at(4)->trigger();  // Undo Crop
    EXPECT_EQ(f.picture().width(), 200);
    EXPECT_EQ(child<QLabel>("WInfo")->text(), "W:200");
}

TEST_F(WindowTest, TurningAFourBitClipIsRefused)
{
    T_Form1& f = makeForm();
    // The sides differ on purpose: a turn by 90 degrees would make the width 2, so a width still
    // at 3 shows that the refused Clip was left as it was.
    clipboard.content = Bitmap(3, 2, PixelFormat::Bit4);
    f.runCommand([&] { f.PasteClip(); });
    QMenu* menu = f.clipMenu();
    menu->actions().at(3)->trigger();  // Rotate 90
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Unsupported pixel format!");
    EXPECT_EQ(f.clip().width(), 3);
}
