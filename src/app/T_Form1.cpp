#include "app/T_Form1.h"

#include "app/AppIcon.h"
#include "app/ButtonIcons.h"
#include "app/CommandLine.h"
#include "app/WindowRules.h"
#include "app/WindowScanHost.h"
#include "scan/SaneScanner.h"
#include "scan/ScanSourceChooser.h"
#include "scan/SourceChooser.h"
#include "scan/TwainKit.h"
#include "capture/AreaSelection.h"
#include "capture/CaptureCommand.h"
#include "stitch/PictureStatus.h"
#include "stitch/StitchCommands.h"
#include "platform/Clipboard.h"
#include "core/CommandError.h"
#include "platform/HotKey.h"
#include "platform/StatusNotifierTray.h"
#include "platform/Prompter.h"
#include "platform/QtWindowFrame.h"
#include "platform/Screen.h"
#include "platform/WindowFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>
#include <new>

namespace qm {

namespace {

// The character a key press types: Ctrl with a letter gives the control codes 1 to 26. With
// Alt or Meta held the key belongs to the desktop or a menu shortcut, never to our commands.
int typedCharacter(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return 0;
    // Taken from the key code, not from the text: Ctrl+C gives 67 - 65 + 1 = 3.
    if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return key.key() - Qt::Key_A + 1;
    const QString text = key.text();
    // Keys that type nothing have an empty text and give 0, which eventFilter() takes as no
    // command. Characters above 0xFF are turned away too, since the caller's cast to unsigned char
    // would cut them down to some other character.
    if (text.size() != 1 || text[0].unicode() > 0xFF) return 0;
    return text[0].unicode();
}

constexpr int PanelWidth = 75;
constexpr int BBoxHeight = 144;
constexpr int MoveBoxHeight = 68;
// This height and SBoxHeight also go to sidePanelVisibility() in FormResize(), so the boxes and
// the rule that hides them use the same numbers.
constexpr int ISizeHeight = 108;
constexpr int SBoxHeight = 204;

QSpinBox* spinEdit(QWidget* parent, const char* name, int min, int max, int value, const char* hint)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range has to come before the value: a new QSpinBox goes from 0 to 99 and would cut the
    // 200 of Delay down to 99.
    s->setRange(min, max);
    s->setValue(value);
    if (hint) s->setToolTip(QString::fromLatin1(hint));
    return s;
}

QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

T_Form1::T_Form1(PlatformServices services, std::vector<std::string> parameters, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), parameters_(std::move(parameters)),
      toolkitFrame_(std::make_unique<QtWindowFrame>())
{
    setObjectName(QStringLiteral("_Form1"));
    busy_.onNoteChanged = [this] { showCaption(); };
    // Kept input runs from the event loop, once the command that was busy has returned.
    busy_.onWaitingInput = [this] { QTimer::singleShot(0, this, [this] { runWaitingInput(); }); };
    resize(DesignedWidth, DesignedHeight);
    buildControls();
    connectMouse();
    startUp();
    // The program icon, the tray icon and its menu wait until the window is up (drawing the icon
    // at every size and the tray's first look for a tray host and a session bus would hold the
    // window back), unless the window starts hidden and the icon is all there is to see. The
    // Picture and Clip menus are built when first opened.
    if (startHidden_)
        showIcons();
    else
        QTimer::singleShot(0, this, [this] { showIcons(); });
    // A monitor unplugged or a lower resolution: the window must not be left off the screen.
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this,
                [this] { QTimer::singleShot(0, this, [this] { keepOnScreen(); }); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, [this] { keepOnScreen(); }); });
    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

// An error leaving a destructor would end the program on the spot, so a settings file that cannot
// be written is reported through runCommand() instead. If FormDestroy() has already run, it
// returns at once.
T_Form1::~T_Form1() { runCommand([this] { FormDestroy(); }); }

void T_Form1::buildControls()
{
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // The window may be any size: the side panel drops boxes instead of holding it open.
    top->setSizeConstraint(QLayout::SetNoConstraint);

    view_ = new PictureView(this);
    view_->setObjectName(QStringLiteral("SB"));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    top->addWidget(view_, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedWidth(PanelWidth);
    QFont small = Panel1->font();
    small.setPointSizeF(std::max(6.5, small.pointSizeF() - 2));
    Panel1->setFont(small);
    top->addWidget(Panel1);
    auto* frameLayout = new QVBoxLayout(Panel1);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    PanelScroll = new QScrollArea(Panel1);
    PanelScroll->setObjectName(QStringLiteral("PanelScroll"));
    PanelScroll->setFrameShape(QFrame::NoFrame);
    PanelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PanelScroll->setWidgetResizable(true);
    // The scroll bar, where one is needed, stands on the panel's left: the buttons keep their
    // place at the window's right edge.
    PanelScroll->setLayoutDirection(Qt::RightToLeft);
    frameLayout->addWidget(PanelScroll);
    auto* boxes = new QWidget(PanelScroll);
    boxes->setObjectName(QStringLiteral("PanelBoxes"));
    boxes->setLayoutDirection(Qt::LeftToRight);
    // As wide as the panel's inside: the boxes are squeezed, never scrolled sideways.
    boxes->setFixedWidth(PanelWidth - 2 * Panel1->frameWidth());
    PanelScroll->setWidget(boxes);
    auto* panel = new QVBoxLayout(boxes);
    panel->setContentsMargins(1, 1, 1, 1);
    panel->setSpacing(0);

    // Buttons.
    BBox = new QGroupBox(boxes);
    BBox->setObjectName(QStringLiteral("BBox"));
    BBox->setFixedHeight(BBoxHeight);
    auto* grid = new QGridLayout(BBox);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    const auto button = [&](QToolButton*& b, const char* name, ButtonGlyph icon, const char* hint, int col,
                            int row) {
        b = new QToolButton(BBox);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFixedSize(25, 25);
        b->setIcon(buttonIcon(icon));
        b->setToolTip(QString::fromLatin1(hint));
        grid->addWidget(b, row, col);
    };
    button(CaptB, "CaptB", ButtonGlyph::Capture, "Capture Clip from Screen", 0, 0);
    button(SetB, "SetB", ButtonGlyph::SetLayout, "Set Croping to Current Layout", 1, 0);
    button(StitchB, "StitchB", ButtonGlyph::Stitch, "Combine Clip with Picture", 0, 1);
    button(FullScB, "FullScB", ButtonGlyph::FullScreen, "Set Croping to Full Screen", 1, 1);
    button(TwainB, "TwainB", ButtonGlyph::Scan, "Capture from Twain", 0, 2);
    button(LoadB, "LoadB", ButtonGlyph::Load, "Load Clip from file", 1, 2);
    button(SaveB, "SaveB", ButtonGlyph::Save, "Save Picture to file", 0, 3);
    button(NewB, "NewB", ButtonGlyph::New, "Clear and Start New", 1, 3);
    button(HideB, "HideB", ButtonGlyph::Hide, "Put in System Tray", 0, 4);
    button(QuitB, "QuitB", ButtonGlyph::Quit, "Close Quiltmark", 1, 4);
    panel->addWidget(BBox);

    // Moving the Clip.
    MoveBox = new QGroupBox(QStringLiteral("Move"), boxes);
    MoveBox->setObjectName(QStringLiteral("MoveBox"));
    MoveBox->setToolTip(QStringLiteral("Move Clip"));
    MoveBox->setFixedHeight(MoveBoxHeight);
    auto* move = new QGridLayout(MoveBox);
    move->setContentsMargins(3, 2, 3, 3);
    move->setSpacing(0);
    PV = new QScrollBar(Qt::Vertical, MoveBox);
    PV->setObjectName(QStringLiteral("PV"));
    PH = new QScrollBar(Qt::Horizontal, MoveBox);
    PH->setObjectName(QStringLiteral("PH"));
    for (QScrollBar* bar : {PV, PH}) {
        bar->setRange(-100, 100);
        bar->setSingleStep(1);
        bar->setPageStep(25);
        bar->setValue(0);
    }
    PV->setToolTip(QStringLiteral("Vertical Position"));
    PH->setToolTip(QStringLiteral("Horizontal Position"));
    auto* Panel2 = new QFrame(MoveBox);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedSize(14, 14);
    move->addWidget(PV, 0, 1);
    move->addWidget(PH, 1, 0);
    move->addWidget(Panel2, 1, 1);
    panel->addWidget(MoveBox);

    // Status.
    ISize = new QGroupBox(QStringLiteral("Status"), boxes);
    ISize->setObjectName(QStringLiteral("ISize"));
    ISize->setFixedHeight(ISizeHeight);
    auto* status = new QGridLayout(ISize);
    status->setContentsMargins(3, 1, 3, 2);
    status->setSpacing(0);
    WInfo = label(ISize, "WInfo", "W:?");
    HInfo = label(ISize, "HInfo", "H:?");
    KInfo = label(ISize, "KInfo", "K:?");
    HCnt = spinEdit(ISize, "HCnt", 0, 99, 0, "Current Horizontal Count");
    // Grey text through the palette: a style sheet would bring in the style sheet machinery
    // for one colour.
    QPalette greyText = HCnt->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) greyText.setColor(group, QPalette::Text, Qt::gray);
    HCnt->setPalette(greyText);
    VCnt = spinEdit(ISize, "VCnt", 0, 99, 0, "Current Vertical Count");
    status->addWidget(WInfo, 0, 0, 1, 2);
    status->addWidget(HInfo, 1, 0, 1, 2);
    status->addWidget(KInfo, 2, 0, 1, 2);
    status->addWidget(label(ISize, "Label5", "H#"), 3, 0);
    status->addWidget(HCnt, 3, 1);
    status->addWidget(label(ISize, "Label6", "V#"), 4, 0);
    status->addWidget(VCnt, 4, 1);
    progressDisplay_ = std::make_unique<ProgressDisplay>(ISize, status, std::vector<QWidget*>{WInfo, HInfo, KInfo});
    panel->addWidget(ISize);

    // Settings.
    SBox = new QGroupBox(QStringLiteral("Settings"), boxes);
    SBox->setObjectName(QStringLiteral("SBox"));
    SBox->setFixedHeight(SBoxHeight);
    auto* settings = new QGridLayout(SBox);
    settings->setContentsMargins(3, 1, 3, 2);
    settings->setSpacing(0);
    AutoC = new QCheckBox(QStringLiteral("Auto"), SBox);
    AutoC->setObjectName(QStringLiteral("AutoC"));
    AutoC->setToolTip(QStringLiteral("Capture & Stitch in background"));
    PopupC = new QCheckBox(QStringLiteral("PopUp"), SBox);
    PopupC->setObjectName(QStringLiteral("PopupC"));
    PopupC->setToolTip(QStringLiteral("Popup after Capture"));
    PopupC->setChecked(true);
    Label3 = label(SBox, "Label3", "Hrz Clips");
    HrzP = spinEdit(SBox, "HrzP", 0, 99, 2, "Total Horizontal Clips");
    HReturn = new QToolButton(SBox);
    HReturn->setObjectName(QStringLiteral("HReturn"));
    HReturn->setText(QStringLiteral("<"));
    HReturn->setToolTip(QStringLiteral("Start new row"));
    HReturn->setAutoRaise(true);
    HReturn->setFixedSize(14, 20);
    Label4 = label(SBox, "Label4", "Vert Clips");
    VertP = spinEdit(SBox, "VertP", 0, 99, 0, nullptr);
    Delay = spinEdit(SBox, "Delay", 1, 10000, 200, "Wait for screen redraw");
    AErrors = spinEdit(SBox, "AErrors", INT_MIN, INT_MAX, 0, nullptr);
    settings->addWidget(AutoC, 0, 0, 1, 2);
    settings->addWidget(PopupC, 1, 0, 1, 2);
    settings->addWidget(Label3, 2, 0, 1, 2);
    settings->addWidget(HrzP, 3, 0);
    settings->addWidget(HReturn, 3, 1);
    settings->addWidget(Label4, 4, 0, 1, 2);
    settings->addWidget(VertP, 5, 0, 1, 2);
    settings->addWidget(label(SBox, "Label1", "Delay (mS)"), 6, 0, 1, 2);
    settings->addWidget(Delay, 7, 0, 1, 2);
    settings->addWidget(label(SBox, "Label2", "Auto Errors"), 8, 0, 1, 2);
    settings->addWidget(AErrors, 9, 0, 1, 2);
    panel->addWidget(SBox);
    panel->addStretch(1);

    Label3->installEventFilter(this);
    Label4->installEventFilter(this);

    view_->setPicture(&picture_);
    view_->setClip(&clip_);

    connect(CaptB, &QToolButton::clicked, this, [this] { runCommand([this] { CaptureClick(); }); });
    connect(LoadB, &QToolButton::clicked, this, [this] { runCommand([this] { LoadBClick(); }); });
    connect(SaveB, &QToolButton::clicked, this, [this] { runCommand([this] { SaveBClick(); }); });
    connect(TwainB, &QToolButton::clicked, this, [this] { runCommand([this] { Aquire1Click(); }); });
    connect(StitchB, &QToolButton::clicked, this, [this] { runCommand([this] { StitchBClick(); }); });
    connect(NewB, &QToolButton::clicked, this, [this] { runCommand([this] { NewBClick(); }); });
    connect(SetB, &QToolButton::clicked, this, [this] { SetBClick(); });
    connect(FullScB, &QToolButton::clicked, this, [this] { FullScBClick(); });
    connect(HideB, &QToolButton::clicked, this, [this] { HideBClick(); });
    connect(QuitB, &QToolButton::clicked, this, [this] { Exit1Click(); });
    connect(HReturn, &QToolButton::clicked, this, [this] { NewRow(); });
    connect(PV, &QScrollBar::valueChanged, this, [this](int p) { PVChange(p); });
    connect(PH, &QScrollBar::valueChanged, this, [this](int p) { PHChange(p); });
    // The spin edits are the counters the user sees; what the user types goes to the counters.
    // While a stitch searches, the counters keep still: a typed value is put back.
    const auto typed = [this](QSpinBox* box, void (GridCounters::*set)(int)) {
        connect(box, &QSpinBox::valueChanged, this, [this, set](int v) {
            if (busy_.busy()) {
                busy_.refuse();
                syncCounters();
            } else {
                (counters_.*set)(v);
            }
        });
    };
    typed(HCnt, &GridCounters::setHCnt);
    typed(VCnt, &GridCounters::setVCnt);
    typed(HrzP, &GridCounters::setHrzP);
    typed(VertP, &GridCounters::setVertP);
    connect(AutoC, &QCheckBox::toggled, this, [this] { showAutoSearchState(); });
    connect(AErrors, &QSpinBox::valueChanged, this, [this] { showAutoSearchState(); });
    connect(view_, &PictureView::clipMousePressed, this,
            [this](Qt::MouseButton b, int x, int y) { CopyImgMouseDown(b, x, y); });
    connect(view_, &PictureView::clipMouseMoved, this, [this](int x, int y) { CopyImgMouseMove(x, y); });
    connect(view_, &PictureView::clipMouseReleased, this, [this](Qt::MouseButton) { CopyImgMouseUp(); });
    connect(view_, &PictureView::clipMenuRequested, this, [this](const QPoint& at) { clipMenu()->popup(at); });
    connect(view_, &PictureView::pictureMenuRequested, this, [this](const QPoint& at) {
        if (pictureMenuEnabled_) pictureMenu()->popup(at);
    });
}

QMenu* T_Form1::pictureMenu()
{
    // Built at the first request and reused after that; the window owns it as its parent.
    if (FIMenu) return FIMenu;
    FIMenu = new QMenu(this);
    FIMenu->setObjectName(QStringLiteral("FIMenu"));
    for (const char* text : {"Upper Left", "Lower Right"}) FIMenu->addAction(QString::fromLatin1(text));
    FIMenu->addSeparator();
    for (const char* text : {"Crop Picture", "Undo Crop"}) FIMenu->addAction(QString::fromLatin1(text));
    FIMenu->addSeparator();
    for (const char* text : {"Rotate 180", "Rotate 90", "Rotate -90", "Mirror", "Flip"})
        FIMenu->addAction(QString::fromLatin1(text));
    // Comes after the last addAction(), when all the entries exist; none of them is connected
    // above.
    connectPictureMenu();
    return FIMenu;
}

QMenu* T_Form1::clipMenu()
{
    if (ClipMenu) return ClipMenu;
    ClipMenu = new QMenu(this);
    ClipMenu->setObjectName(QStringLiteral("ClipMenu"));
    // Stitch is connected on the spot and shares its command with StitchB. The entries below the
    // separator are left to connectClipMenu().
    connect(ClipMenu->addAction(QStringLiteral("Stitch")), &QAction::triggered, this,
            [this] { runCommand([this] { StitchBClick(); }); });
    ClipMenu->addSeparator();
    for (const char* text : {"Rotate 180", "Rotate 90", "Rotate -90", "Mirror", "Flip"})
        ClipMenu->addAction(QString::fromLatin1(text));
    connectClipMenu();
    return ClipMenu;
}

void T_Form1::buildTrayMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* capture = PopupMenu1->addAction(QStringLiteral("Capture"));
    capture->setObjectName(QStringLiteral("Capture2"));
    connect(capture, &QAction::triggered, this, [this] {
        runCommand([this] { CaptureClick(); });
        noteClipboardFromTray();
    });
    QAction* show = PopupMenu1->addAction(QStringLiteral("Show"));
    show->setObjectName(QStringLiteral("Show1"));
    connect(show, &QAction::triggered, this, [this] { Show1Click(); });
    QAction* hide = PopupMenu1->addAction(QStringLiteral("Hide"));
    hide->setObjectName(QStringLiteral("Hide1"));
    connect(hide, &QAction::triggered, this, [this] { Hide1Click(); });
    QMenu* twain = PopupMenu1->addMenu(QStringLiteral("Twain"));
    twain->setObjectName(QStringLiteral("Twain1"));
    QAction* source = twain->addAction(QStringLiteral("Select Source"));
    source->setObjectName(QStringLiteral("SelectSource1"));
    connect(source, &QAction::triggered, this, [this] { runCommand([this] { SelectSource1Click(); }); });
    QAction* acquire = twain->addAction(QStringLiteral("Acquire"));
    acquire->setObjectName(QStringLiteral("Aquire1"));
    connect(acquire, &QAction::triggered, this, [this] { runCommand([this] { Aquire1Click(); }); });
    PopupMenu1->addSeparator();
    QAction* exit = PopupMenu1->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(exit, &QAction::triggered, this, [this] { Exit1Click(); });
    QAction* exitNoSave = PopupMenu1->addAction(QStringLiteral("Exit NoSave"));
    exitNoSave->setObjectName(QStringLiteral("ExitNoSave1"));
    connect(exitNoSave, &QAction::triggered, this, [this] { ExitNoSave1Click(); });
    QMenu* sets = PopupMenu1->addMenu(QStringLiteral("Settings..."));
    sets->setObjectName(QStringLiteral("SelectSettings1"));
    QAction* select = sets->addAction(QStringLiteral("Select Settings"));
    select->setObjectName(QStringLiteral("SelectSettings2"));
    connect(select, &QAction::triggered, this, [this] { runCommand([this] { SelectSettings1Click(); }); });
    QAction* erase = sets->addAction(QStringLiteral("Delete Settings"));
    erase->setObjectName(QStringLiteral("DeleteSettings1"));
    connect(erase, &QAction::triggered, this, [this] { runCommand([this] { DeleteSettings1Click(); }); });
}

void T_Form1::showIcons()
{
    if (TrayIcon1) return;
    setWindowIcon(appIcon());
    buildTrayMenu();
    // Without a tray the toolkit falls back to an X11 tray icon, which outside X11 can never be
    // shown and warns at every start; under X11 the icon is made all the same, as a tray that
    // starts later takes it.
    if (!trayAvailable() && QGuiApplication::platformName() != QLatin1String("xcb")) return;
    TrayIcon1 = new QSystemTrayIcon(appIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(trayToolTip());
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // StatusNotifier trays send one activation for a click and never a double-click; the
        // tray is asked only then, so start-up waits for no bus.
        if (reason == QSystemTrayIcon::DoubleClick ||
            (reason == QSystemTrayIcon::Trigger && statusNotifierTrayInUse()))
            TrayIcon1Click();
    });
    TrayIcon1->show();
}

void T_Form1::noteClipboardFromTray()
{
    // A Wayland compositor takes clipboard content only from the program that had the last
    // input, and a tray's menu belongs to the tray: the Clip may stay off the clipboard.
    if (clipboardFromTrayNoted_ || QGuiApplication::platformName() != QLatin1String("wayland")) return;
    clipboardFromTrayNoted_ = true;
    std::fprintf(stderr, "quiltmark: %s\n", TrayClipboardText);
}

QString T_Form1::trayToolTip() const
{
    QString tip = QStringLiteral("Quiltmark is here!");
    // The second line needs all three: the capture type uses the key, the key is not ours, and the
    // desktop could have given it. Where the desktop offers no hot keys there is nothing to
    // report.
    if (usesPrintScreen_ && !hotKeyRegistered_ && services_.hotKey.offered()) tip += QChar(u'\n') + QString::fromLatin1(PrintScreenTakenText);
    return tip;
}

// Tries to register the key, first from startUp() and again each time the window is shown. It
// returns at once when the key is not wanted or already held, and destroyed_ keeps a late show
// event from taking back a key that FormDestroy() gave up. A failure is tried again at the next
// show but printed once.
void T_Form1::claimPrintScreen()
{
    if (!usesPrintScreen_ || hotKeyRegistered_ || destroyed_) return;
    hotKeyRegistered_ = services_.hotKey.registerPrintScreen(PrintScreenHotKeyId);
    // Where the desktop has no way to give the key (a Wayland portal without global shortcuts)
    // nobody holds it: `quiltmark --capture` on a desktop shortcut stands in, without a word.
    if (!hotKeyRegistered_ && services_.hotKey.offered() && !printScreenTakenReported_) {
        std::fprintf(stderr, "quiltmark: %s\n", PrintScreenTakenText);
        printScreenTakenReported_ = true;
    }
    if (TrayIcon1) TrayIcon1->setToolTip(trayToolTip());
}

void T_Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The desktop's screenshot tool may have let Print Screen go since the last look: coming
    // back on screen is when a user would try the key again.
    claimPrintScreen();
    // A rectangle set while the window was hidden, as startUp() does, is still waiting in
    // wantedFrame_ and is settled now.
    if (wantedFrame_) settleFrame();
}

void T_Form1::startUp()
{
    initialHeight_ = height();
    paletteBuffer_ = PaletteBuffer{};
    paletteDevice_ = false;
    displayFormat_ = pixelFormatForDisplay(displayColorCount(services_.screen), false);
    if (services_.screen.paletteBased()) {
        paletteDevice_ = true;
        displayFormat_ = PixelFormat::Bit8;
    }
    currentSet_ = DefaultSettingsSet;
    settingsPath_ = settingsFilePath();
    applySettings(LoadSettings(settingsPath_, true, currentSet_,
                               defaultSettings(services_.screen.width(), services_.screen.height(), displayFormat_)));
    useDDB_ = settings_.useDDB;
    // Said now rather than first at Exit, when the values set meanwhile could not be kept.
    if (const std::string problem = settingsFileProblem(settingsPath_); !problem.empty())
        services_.prompter.tell(ProgramTitle, problem, BoxIcon::Warning);
    removeSettingsLeftovers(settingsPath_);

    const int captureType = settings_.captureType;
    if (captureType == 0 || captureType == 1 || captureType == 3) {
        services_.hotKey.onPressed = [this](int id) { runCommand([this, id] { HotKeyPressed(id); }); };
        usesPrintScreen_ = true;
        claimPrintScreen();
    }
    if (captureType == 2) {
        // X11 has no viewer chain: every change of the clipboard reaches us, and there is no
        // next viewer to pass the notice on to.
        inClipboardViewerChain_ = true;
        clipboardSeen_ = services_.clipboard.bitmap();  // already there: not a new picture
        services_.clipboard.onChanged = [this] { runCommand([this] { WMDrawClipboard(); }); };
    }
    ShowStatus("Empty");
    clipAvailable_ = false;
    picture_ = Bitmap(0, 0, clipFormat());
    clip_ = Bitmap(0, 0, clipFormat());
    placeOverCaptureRect();
    firstHeight_ = height();
    // Without a tray nothing on the screen brings a hidden window back: the window starts shown,
    // and its caption says once what does.
    if (!trayAvailable()) ShowStatus(NoTrayStatus);
    startHidden_ = FindSwitch(parameters_, 'H').found && trayAvailable();
}

bool T_Form1::trayAvailable()
{
    if (!trayAvailable_) {
        trayAvailable_ = !services_.trayAvailable || services_.trayAvailable();
        if (!*trayAvailable_)
            std::fprintf(stderr, "quiltmark: no system tray found; a hidden window comes back with "
                                 "`quiltmark --show` or by starting Quiltmark again\n");
    }
    return *trayAvailable_;
}

// A frame supplied by the services goes before the toolkit's own, which the constructor makes in
// any case.
WindowFrame& T_Form1::frame() const { return services_.windowFrame ? *services_.windowFrame : *toolkitFrame_; }

void T_Form1::placeOverCaptureRect()
{
    // The window's outer rectangle, its frame included, covers the CaptureRect: the rectangle
    // SetB reads back. Everything here is in device pixels, the screen grab's, and the
    // CaptureRect counts from the primary screen's corner, as grabs do.
    const Screen& screen = services_.screen;
    // The qm:: is needed: inside the class the plain name would find this method instead of the
    // free function.
    const WindowPlacement p = qm::placeOverCaptureRect(settings_.captureRect, screen.width(), screen.height());
    const auto onDesktop = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Turns a position on the primary screen into one on the desktop: with the screen starting at
    // 1920, a left of 100 becomes 2020. The sums are made in 64 bits and clamped afterwards, so
    // extreme values from the file stop at the 32-bit limits and do not overflow.
    const std::int64_t left = std::int64_t(screen.left()) + p.left, top = std::int64_t(screen.top()) + p.top;
    wantedFrame_ = Rect{onDesktop(left), onDesktop(top), onDesktop(left + std::max(p.width, 1)),
                        onDesktop(top + std::max(p.height, 1))};
    placeFrame();
    // A hidden window keeps the rectangle in wantedFrame_, and showEvent() takes it up from there.
    if (isVisible()) settleFrame();
}

// Puts the window at the wanted rectangle, less the frame's margins. wantedFrame_ must hold a
// value, since it is read without a test.
void T_Form1::placeFrame()
{
    const WindowFrame::WindowId id = winId();
    const Rect client = clientRectInside(*wantedFrame_, frame().margins(id));
    // The toolkit's own geometry first, as near as its units allow, so that it does not put an
    // older one back when the window shows.
    const qreal r = devicePixelRatioF();
    // Rounding to the toolkit's units loses pixels: at a ratio of 1.5 a left of 100 becomes 66.67,
    // then 67, which is 100.5 device pixels. The call to setClientRect() below therefore sets the
    // exact place.
    const QRect logical = QRectF(client.left / r, client.top / r, client.width() / r, client.height() / r).toRect();
    setGeometry(logical.x(), logical.y(), std::max(logical.width(), 1), std::max(logical.height(), 1));
    frame().setClientRect(id, client);
}

// Checks whether the window already stands at its wanted place and, if not, lets a timer call
// settleStep() every 20 ms. The timer is made once and reused. Each call sets both counts back to
// 0, so a placement made while an earlier one is settling gets its full number of tries.
// wantedFrame_ must be set.
void T_Form1::settleFrame()
{
    // Where nobody frames the window, it stands where it was put.
    const WindowFrame::WindowId id = winId();
    if (frame().settled(id) && frame().clientRect(id) == clientRectInside(*wantedFrame_, frame().margins(id))) {
        wantedFrame_.reset();
        return;
    }
    // A window manager frames a window when it first shows, and may put it elsewhere then: once
    // it has taken the window in, the frame's widths are final and the window is put right.
    if (!settleTimer_) {
        settleTimer_ = new QTimer(this);
        settleTimer_->setInterval(20);
        connect(settleTimer_, &QTimer::timeout, this, [this] { settleStep(); });
    }
    settleTries_ = 0;
    settleMatches_ = 0;
    settleTimer_->start();
}

void T_Form1::settleStep()
{
    constexpr int MaxTries = 150;  // three seconds
    // Giving up leaves wantedFrame_ set, so the next showEvent() starts the settling again.
    if (!wantedFrame_ || !isVisible() || ++settleTries_ > MaxTries) {
        settleTimer_->stop();
        return;
    }
    const WindowFrame::WindowId id = winId();
    if (!frame().settled(id)) return;
    // Worked out anew at each step, because the margins may have changed since placeFrame() used
    // them.
    const Rect want = clientRectInside(*wantedFrame_, frame().margins(id));
    // Any mismatch moves the window again and starts the count of matches over.
    if (frame().clientRect(id) != want) {
        settleMatches_ = 0;
        frame().setClientRect(id, want);
        return;
    }
    // Twice in a row where it belongs: the window manager is done with it.
    if (++settleMatches_ < 2) return;
    settleTimer_->stop();
    wantedFrame_.reset();
}

void T_Form1::FormDestroy()
{
    // The first call does the work; the one from the destructor finds destroyed_ set if the
    // program already cleaned up, and the settings are not written twice.
    if (destroyed_) return;
    destroyed_ = true;
    paletteBuffer_.entries.clear();
    // The hot key and the clipboard notice are given back first, so a settings file that
    // cannot be written (reported to the caller) leaves nothing of the program behind.
    if (hotKeyRegistered_) {
        services_.hotKey.unregister(PrintScreenHotKeyId);
        hotKeyRegistered_ = false;
    }
    services_.hotKey.onPressed = nullptr;
    // The clipboard handler is cleared only if startUp() installed it, which it does for capture
    // type 2.
    if (inClipboardViewerChain_) services_.clipboard.onChanged = nullptr;
    inClipboardViewerChain_ = false;
    const bool save = saveSettingsOnExit_;
    saveSettingsOnExit_ = false;
    if (save) SaveSettings(settingsPath_, currentSet_, currentSettings(), counters_.freeRowLength());
}

// Runs the command at once and ends three kinds of exception here; any other kind goes on to the
// caller. It does not look at busy_, which is the part of guarded(). The buttons nest the two,
// with runCommand() outside, so an error passes through the clean-up of guarded() before its box
// is shown.
void T_Form1::runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const CommandError& e) {
        services_.prompter.tell(ProgramTitle, errorBoxText(e.what()), BoxIcon::Error);
    } catch (const std::bad_alloc&) {
        services_.prompter.tell(ProgramTitle, errorBoxText("Not enough memory for this picture"), BoxIcon::Error);
    } catch (const WorkCancelled&) {
        // The program is ending; the command's unfinished file was dropped.
    }
}

void T_Form1::ShowStatus(const std::string& message)
{
    status_ = message;
    showCaption();
}

void T_Form1::showCaption()
{
    setWindowTitle(QString::fromStdString(captionText(currentSet_, status_, busy_.note())));
}

void T_Form1::BringUp()
{
    // Clears just the minimised bit, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void T_Form1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void T_Form1::FormResize()
{
    if (!ISize) return;
    // A window placed lower than designed (a high scale on a small screen) keeps every box, the
    // side panel scrolling; boxes drop only as the user makes it lower than it started.
    const int lowStart = firstHeight_ < initialHeight_ ? initialHeight_ + 1 - firstHeight_ : 0;
    const SidePanelVisibility v = sidePanelVisibility(height() + lowStart, initialHeight_, ISizeHeight, SBoxHeight);
    ISize->setVisible(v.status);
    SBox->setVisible(v.settings);
    MoveBox->setVisible(v.move);
    // The scroll bar, where the boxes need one, widens the panel instead of narrowing the boxes.
    const int boxesHeight = PanelScroll->widget()->sizeHint().height();
    const bool scrolls = boxesHeight > height() - 2 * Panel1->frameWidth();
    PanelScroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Panel1->setFixedWidth(PanelWidth + (scrolls ? PanelScroll->verticalScrollBar()->sizeHint().width() : 0));
}

void T_Form1::keepOnScreen()
{
    QScreen* now = screen();
    if (!now) return;
    const QRect room = now->availableGeometry();
    const QRect outer = frameGeometry();
    if (room.contains(outer)) return;
    // The frame's widths stay; the window shrinks to fit, then moves onto the screen.
    const QSize frameExtra = outer.size() - size();
    const QSize inner = size().boundedTo(room.size() - frameExtra).expandedTo(QSize(1, 1));
    resize(inner);
    const QSize fitted = inner + frameExtra;
    const int left = std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - fitted.width()));
    const int topEdge = std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - fitted.height()));
    move(left, topEdge);
}

void T_Form1::HideBClick()
{
    // Marks the window minimised before it is hidden, which Hide1Click() does not do; BringUp()
    // takes the mark away again.
    setWindowState(windowState() | Qt::WindowMinimized);
    hideToTray();
}

void T_Form1::Hide1Click() { hideToTray(); }

void T_Form1::hideToTray()
{
    // Also without a tray: some desktops (sway) cannot minimise, and a minimised window would
    // count as shown, so every capture would map it again.
    hide();
}
void T_Form1::Show1Click() { BringUp(); }
void T_Form1::TrayIcon1Click() { BringUp(); }

void T_Form1::Exit1Click()
{
    if (pictureUnsaved_) {
        // The question keeps the program busy: presses made meanwhile (a desktop shortcut's
        // capture too) grab and wait for its answer, and other commands are refused.
        const BusyState::Scope asking(busy_, "exit question");
        if (!confirmDiscard(services_.prompter)) return;
    }
    saveSettingsOnExit_ = true;
    exitRequested_ = true;
    cancelLongWork();
    QCoreApplication::quit();
}

// Leaves without asking about an unsaved picture, and clears the flag so that FormDestroy() writes
// no settings.
void T_Form1::ExitNoSave1Click()
{
    exitRequested_ = true;
    saveSettingsOnExit_ = false;
    cancelLongWork();
    QCoreApplication::quit();
}

// Closing a visible window does not end the program: the event is ignored and the window goes to
// the tray, or is minimised where there is none. The event is accepted when an exit was already
// asked for or the window is hidden.
void T_Form1::closeEvent(QCloseEvent* event)
{
    if (!isVisible() || exitRequested_) {
        event->accept();
        if (!exitRequested_) {
            // A hidden window asked to close (the session ending): the program ends.
            exitRequested_ = true;
            QCoreApplication::quit();
        }
        return;
    }
    event->ignore();
    setWindowState(windowState() | Qt::WindowMinimized);
    hideToTray();
}

bool T_Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The key reaches the focused control first; look at it there once, and let it go on.
        // The window's own focus child is asked, not the application's active window: after a
        // capture hides and shows the window within a moment, its keys arrive before Qt has
        // marked it active again.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = focusWidget();
        if (widget && widget->window() == this && (focus ? widget == focus : widget == this)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape && scanHost_ &&
                scanHost_->scanning()) {
                scanHost_->cancelScan();
                return true;
            }
            if (event->type() == QEvent::KeyRelease) {
                if (!key->isAutoRepeat()) FormKeyUp();
            } else if (const int code = typedCharacter(*key)) {
                FormKeyPress(static_cast<unsigned char>(code));
                // Ctrl+C has copied the Picture: a spin box with the focus must not copy its
                // number over it.
                if (code == 'C' - 'A' + 1) return true;
            }
        }
        return false;
    }
    if ((watched == Label3 || watched == Label4) && event->type() == QEvent::MouseButtonDblClick) {
        ResetCounters();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void T_Form1::syncCounters()
{
    const auto set = [](QSpinBox* box, int value) {
        if (box->value() == value) return;
        // Without the block setValue() would call the handler from buildControls(), which treats
        // the number as typed: it would write it back to the counters or, while busy, refuse it.
        const QSignalBlocker block(box);
        box->setValue(value);
    };
    set(HCnt, counters_.hCnt());
    set(VCnt, counters_.vCnt());
    set(HrzP, counters_.hrzP());
    set(VertP, counters_.vertP());
}

// Refuses the command when another is busy; the user has to ask again. It does not mark the window
// busy itself.
void T_Form1::guarded(const std::function<void()>& command)
{
    if (busy_.busy()) {
        busy_.refuse();
        return;
    }
    // The guard calls endLongWork() on each way out of the command, an exception included.
    const auto ended = qScopeGuard([this] { endLongWork(); });
    command();
}

// Keeps an input that must not be lost, where guarded() would refuse it. The test of
// runningWaitingInput_ holds back inputs that arrive in the gaps of a series, when nothing may be
// busy, so that they do not run in the middle of it. When idle, the input runs before this
// returns, and its errors go to the caller.
void T_Form1::whenIdle(std::string what, BusyState::Input input)
{
    if (busy_.busy() || runningWaitingInput_) busy_.keep(std::move(input), std::move(what));
    else input();
}

// Runs the kept inputs one after another as a series with its own progress. It is started by the
// zero timer from the constructor; should several timers fire, the first one works through all the
// inputs and the rest find none waiting.
void T_Form1::runWaitingInput()
{
    if (runningWaitingInput_ || busy_.busy() || busy_.waiting() == 0) return;  // a running series takes it
    // From here on whenIdle() keeps new inputs, and the loop below takes them up as well. The
    // guard clears the flag however the series ends.
    runningWaitingInput_ = true;
    Progress series;
    const WatchedProgress watched(*this, series);
    const auto ended = qScopeGuard([this] { runningWaitingInput_ = false; });
    std::uint64_t done = 0;
    // The text is read before takeNext() removes the input it belongs to. An empty function from
    // takeNext() ends the loop.
    for (std::string what = busy_.nextWhat(); BusyState::Input next = busy_.takeNext(); what = busy_.nextWhat()) {
        // Counts those done, the one just taken and those still waiting, anew in each pass. Three
        // kept inputs start as "1 of 3"; if one more arrives meanwhile, the next shows "2 of 4".
        const std::uint64_t total = done + 1 + busy_.waiting();
        series.start(what + " " + std::to_string(done + 1) + " of " + std::to_string(total), total, done);
        showProgress();
        // Each input runs as a command of its own: an error in one is shown and the next still runs.
        runCommand(next);
        ++done;
        // Lives to the end of the pass, so it covers processEvents() and is gone before the next
        // input runs, which could otherwise find the window busy.
        const BusyState::Scope between(busy_, "clips that waited");
        processEvents();
    }
}

void T_Form1::CaptureClick()
{
    // The qm:: picks the free function; the plain name would call this method again. A click
    // during other work is refused, unlike a press of the hot key.
    guarded([this] { qm::CaptureClick(captureState(), captureSettings()); });
}

void T_Form1::HotKeyPressed(int id)
{
    if (id != PrintScreenHotKeyId) return;
    if (busy_.busy() || runningWaitingInput_) return grabForLater();
    qm::HotKeyPressed(id, captureState(), captureSettings());
}

void T_Form1::grabForLater()
{
    struct Grabbed {
        Bitmap clip;
        PaletteBuffer palette;
        bool paletteTaken = false;
        bool done = false;  // false when the grab failed (and said so) or the program is ending
    };
    auto grabbed = std::make_shared<Grabbed>();
    // The press takes its place in the queue before it grabs, so that a press made during this
    // grab's Delay waits behind it; with the queue full it is dropped and grabs nothing.
    const bool kept = busy_.keep(
        [this, grabbed] {
            if (!grabbed->done || exitRequested_) return;
            clip_ = std::move(grabbed->clip);
            if (grabbed->paletteTaken) paletteBuffer_ = std::move(grabbed->palette);
            qm::JoinGrabbedClip(captureState(), captureSettings());
        },
        AutoC->isChecked() ? "Joining clip" : "Capturing clip");
    if (!kept) return;
    // The Clip being searched and the palette a search reads stay as they are until its turn.
    const CaptureSettings settings = captureSettings();
    grabbed->palette = paletteBuffer_;
    grabbed->paletteTaken = capturesSystemPalette(settings);
    Bitmap screenImage;
    const CaptureState state{*this,      services_.screen, services_.clipboard, grabbed->clip,
                             screenImage, grabbed->palette, &lastJoined_};
    // Only a window the grab hid comes back now; PopUp brings it up when the Clip is shown.
    CaptureSettings grabSettings = settings;
    grabSettings.popUp = false;
    grabbed->done = qm::GrabClip(state, grabSettings);
}

void T_Form1::StitchBClick()
{
    guarded([this] {
        StitchData data = stitchData();
        qm::StitchBClick(data, stitchSettings(), *this, services_.prompter);
        // The counters do not tell the spin edits about a change, so the boxes are brought up to
        // date after the command.
        syncCounters();
    });
}

void T_Form1::NewBClick()
{
    guarded([this] {
        StitchData data = stitchData();
        // Gets the window and the prompter passed in, as the stitch does, so the free function
        // needs no knowledge of this class beyond its interface.
        qm::NewBClick(data, *this, services_.prompter);
        syncCounters();
    });
}

void T_Form1::PresentClip(bool scrollToClip)
{
    const PresentPlan plan = planPresentClip(settings_.layout, counters_, picture_.width(), picture_.height(), clip_.width(),
                                             clip_.height(), view_->scrollX(), view_->scrollY(), scrollToClip);
    view_->setClipPosition(plan.clip);
    view_->setContentSize(plan.rangeWidth, plan.rangeHeight);
    view_->setScroll(plan.scrollX, plan.scrollY);
    view_->setClipVisible(true);
    ShowStatus("Clip available");
    showNotice("");
    clipAvailable_ = true;
}

void T_Form1::moveClipBy(int dx, int dy)
{
    if (busy_.busy()) return busy_.refuse();
    const Point p = view_->clipPosition();
    // Added as unsigned numbers, so a sum past the limit wraps round and is not undefined:
    // 2147483647 + 1 becomes -2147483648. Negative steps come out right too: 10 and -5 give 5.
    view_->setClipPosition({std::int32_t(std::uint32_t(p.x) + std::uint32_t(dx)),
                            std::int32_t(std::uint32_t(p.y) + std::uint32_t(dy))});
}

void T_Form1::PVChange(int position)
{
    // The setValue(0) below raises valueChanged again and calls this method a second time; this
    // test ends that call.
    if (position == 0) return;
    moveClipBy(0, position);
    // Back to the middle even if moveClipBy() refused the step, so that the next click again gives
    // a plain distance from 0.
    PV->setValue(0);
}

void T_Form1::PHChange(int position)
{
    if (position == 0) return;
    moveClipBy(position, 0);
    // Resets the bar for the same reason as in PVChange(), and the test at the top catches the
    // call that follows.
    PH->setValue(0);
}

void T_Form1::CopyImgMouseDown(Qt::MouseButton button, int x, int y)
{
    // A second press during a drag is ignored, so the press point stays that of the first.
    if (clipDragging_ || button != Qt::LeftButton) return;
    pressPoint_ = {x, y};
    clipDragging_ = true;
}

void T_Form1::CopyImgMouseMove(int x, int y)
{
    // The press point is not updated during the drag, so x and y have to be measured on the Clip,
    // which moves along. Pressed at 10, 10 and now at 14, 9, the Clip moves by 4 and -1, which
    // brings the press point back under the mouse.
    if (clipDragging_) moveClipBy(x - pressPoint_.x, y - pressPoint_.y);
}

// The connection drops the button, so the release of any button ends the drag.
void T_Form1::CopyImgMouseUp() { clipDragging_ = false; }

void T_Form1::NewRow()
{
    // Goes through guarded() because a running stitch works with the same counters.
    guarded([this] {
        counters_.newRow();
        syncCounters();
    });
}

void T_Form1::ResetCounters()
{
    // Reached by a double click on either of the two clip count labels, through eventFilter().
    guarded([this] {
        counters_.resetCounters(joinCount_);
        syncCounters();
    });
}

void T_Form1::SetBClick()
{
    // With an area selector the user drags the rectangle on a picture of the screen; without one,
    // the window's own outline is taken as the rectangle.
    if (services_.areaSelector) {
        runCommand([this] {
            // A selection without a result leaves the CaptureRect as it was.
            if (const auto r = SelectCaptureRect(*this, services_.screen, *services_.areaSelector, Delay->value()))
                settings_.captureRect = *r;
        });
        return;
    }
    const WindowFrame::WindowId id = winId();
    // Adds the frame's margins to the client area, the reverse of the step in placeFrame(), so a
    // window placed over the CaptureRect reads back as that rectangle.
    const Rect outer = outerRect(frame().clientRect(id), frame().margins(id));
    const Screen& screen = services_.screen;
    // Takes off the screen's corner that placeOverCaptureRect() added: a window at 2020 on a
    // screen starting at 1920 gives a left of 100.
    settings_.captureRect = captureRectFromWindow(outer.left - screen.left(), outer.top - screen.top(), outer.width(),
                                                  outer.height(), screen.width(), screen.height());
}

// Changes just the stored rectangle; the window stays where it is.
void T_Form1::FullScBClick() { settings_.captureRect = fullScreenRect(services_.screen.width(), services_.screen.height()); }

}  // namespace qm
