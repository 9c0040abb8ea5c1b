#pragma once

#include "app/PictureView.h"
#include "app/ProgressDisplay.h"
#include "app/Settings.h"
#include "capture/CaptureHost.h"
#include "capture/PaletteBuffer.h"
#include "core/BusyState.h"
#include "editing/CropMark.h"
#include "editing/EditingHost.h"
#include "files/ClipboardIntake.h"
#include "files/LoadCommand.h"
#include "files/SaveCommand.h"
#include "image/GifImage.h"
#include "stitch/KeyCommands.h"
#include "stitch/PictureCoverage.h"
#include "stitch/StitchHost.h"
#include "image/Bitmap.h"
#include "stitch/ClipGrid.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QScrollArea;
class QScrollBar;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace qm {

class AreaSelector;
class Clipboard;
class FileDialogs;
class HotKey;
class Prompter;
class Screen;
class SaneScanner;
class ScanSourceChooser;
class SourceChooser;
class WindowFrame;
class TwainKit;
class WindowScanHost;
struct Scanners;
enum class RemoteCommand;

// The platform services the window works with; the program passes the X11/Qt ones,
// window tests pass fakes.
struct PlatformServices {
    Screen& screen;
    HotKey& hotKey;
    Clipboard& clipboard;
    Prompter& prompter;
    FileDialogs& fileDialogs;
    // Whether the desktop shows tray icons; asked only when it matters, as asking takes a
    // round trip to the X server.
    std::function<bool()> trayAvailable = [] { return true; };
    // Where the window cannot learn its own place on the screen (Wayland): the full-screen
    // window on which Set Croping to Current Layout drags the rectangle instead.
    AreaSelector* areaSelector = nullptr;
    // The window's place and frame in device pixels; without one the toolkit's own geometry.
    WindowFrame* windowFrame = nullptr;
};

// The main window. It owns the Picture, the Clip, the counters and every flag; its handlers
// read the controls, call the commands of the subsystems and write the results back.
class T_Form1 : public QWidget,
                private CaptureHost,
                private StitchHost,
                private SettingsHost,
                private EditingHost,
                private SaveHost,
                private LoadHost,
                private ClipboardIntakeHost,
                private KeyCommandHost {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 709;
    static constexpr int DesignedHeight = 660;

    T_Form1(PlatformServices services, std::vector<std::string> parameters, QWidget* parent = nullptr);
    ~T_Form1() override;

    // Whether the start-up switch asked for the window to stay hidden.
    bool startHidden() const { return startHidden_; }
    // The shut-down sequence; runs once, when the message loop has ended.
    void FormDestroy();

    // Commands of the window (the handlers of its controls and menus).
    void CaptureClick();
    void HotKeyPressed(int id);
    // A command another process sent (`quiltmark --capture` from a desktop shortcut, ...):
    // nothing once it is taken, to be carried out after the sender has its answer; else why not.
    std::optional<std::string> RemoteCommandReceived(RemoteCommand command);
    void PresentClip(bool scrollToClip) override;
    void NewRow();
    void ResetCounters();
    void SetBClick();
    void FullScBClick();
    void HideBClick();
    void Hide1Click();
    void Show1Click();
    void TrayIcon1Click();
    void Exit1Click();
    void ExitNoSave1Click();
    void StitchBClick();
    void NewBClick();
    void SaveBClick();
    void LoadBClick();
    void WMDrawClipboard();
    void Aquire1Click();
    void SelectSource1Click();
    void CopyPicture();
    void PasteClip();
    void FormKeyPress(unsigned char code);
    void FormKeyUp();
    void ShowStatus(const std::string& message) override;
    void BringUp() override;
    void moveClipBy(int dx, int dy);

    // State, for the commands and for tests.
    const Bitmap& picture() const { return picture_; }
    const Bitmap& clip() const { return clip_; }
    Bitmap& clipBitmap() { return clip_; }
    Point clipPosition() const override { return view_->clipPosition(); }
    std::int32_t ClipX() const { return view_->clipPosition().x; }
    std::int32_t ClipY() const { return view_->clipPosition().y; }
    const GridCounters& counters() const { return counters_; }
    GridLayout& layout() { return settings_.layout; }
    Rect& captureRect() { return settings_.captureRect; }
    int& captureType() { return settings_.captureType; }
    // Every setting as it stands now, the controls' values included.
    Settings currentSettings() const;
    const std::string& settingsPath() const { return settingsPath_; }
    // The settings-set chooser, created after the window.
    void setSettingsChooser(SettingsSetChooser* chooser) { chooser_ = chooser; }
    void SelectSettings1Click();
    void DeleteSettings1Click();
    std::int32_t joinCount() const override { return joinCount_; }
    bool clipAvailable() const override { return clipAvailable_; }
    bool cropMarkSet() const override { return cropMark_.set; }
    const CropMark& cropMark() const { return cropMark_; }
    bool pictureUnsaved() const { return pictureUnsaved_; }
    bool exitRequested() const { return exitRequested_; }
    bool saveSettingsOnExit() const { return saveSettingsOnExit_; }
    bool hotKeyRegistered() const { return hotKeyRegistered_; }
    bool inClipboardViewerChain() const { return inClipboardViewerChain_; }
    PixelFormat pixelFormat() const { return settings_.pixelFormat; }
    // The format of new Picture and Clip pixels: PixelFormat, or the display's own with Use DDB.
    PixelFormat clipFormat() const { return useDDB_ ? PixelFormat::Device : settings_.pixelFormat; }
    bool paletteDevice() const { return paletteDevice_; }
    int initialHeight() const { return initialHeight_; }
    const std::string& currentSet() const { return currentSet_; }
    PictureView* pictureView() const { return view_; }
    const BusyState& busyState() const { return busy_; }
    // The tray icon and its menu; none until the window is up, or at once when it starts hidden.
    QSystemTrayIcon* trayIcon() const { return TrayIcon1; }
    QMenu* trayMenu() const { return PopupMenu1; }
    // Where long work shows its stage and progress.
    ProgressDisplay& progressDisplay() { return *progressDisplay_; }
    // The Picture's and the Clip's menus, built the first time they are asked for.
    QMenu* pictureMenu();
    QMenu* clipMenu();

    // Runs a command; a failure is shown in the standard error box and the program carries on.
    void runCommand(const std::function<void()>& command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildTrayMenu();
    void showIcons();  // the window's icon and the tray icon with its menu
    // Claims Print Screen when the capture type uses it and it is not ours yet. While another
    // program holds it, the tray icon's tool tip says so, and standard error once.
    void claimPrintScreen();
    QString trayToolTip() const;
    void noteClipboardFromTray();  // once: where a tray capture's Clip may miss the clipboard
    void startUp();
    void FormResize();
    void keepOnScreen();  // after the screen changed: the whole window on it again
    // What choosing a settings set needs of the window.
    void applySettings(const Settings& settings) override;
    void convertBitmaps(PixelFormat format) override;
    void placeOverCaptureRect() override;
    void storeSettings(const std::string& set, const std::string& nextActive) override;
    // The window's outer rectangle over wantedFrame_, and again once the window manager has
    // framed the shown window, until it stands there.
    void placeFrame();
    void settleFrame();
    void settleStep();
    WindowFrame& frame() const;
    void syncCounters();
    void PVChange(int position);
    void PHChange(int position);
    void CopyImgMouseDown(Qt::MouseButton button, int x, int y);
    void CopyImgMouseMove(int x, int y);
    void CopyImgMouseUp();
    struct CaptureState captureState();
    struct CaptureSettings captureSettings() const;

    // What the capture needs of the window.
    void hideHelp() override;
    bool windowShown() const override { return isVisible(); }
    void hideWindow() override { hide(); }
    Clock::time_point now() const override { return Clock::now(); }
    void processEventsUntil(Clock::time_point deadline) override;
    bool exiting() const override { return exitRequested_; }
    void bringUp() override { BringUp(); }
    void presentClip() override { PresentClip(true); }
    void endPictureEditing() override;
    void stitch() override { StitchBClick(); }
    void screenUnchanged() override;

    // What the stitch commands need of the window.
    struct StitchData stitchData();
    struct StitchSettings stitchSettings() const;
    void showStatus(const std::string& status) override { ShowStatus(status); }
    void processEvents() override;
    void moveClipTo(Point position) override { view_->setClipPosition(position); }
    bool clipShown() const override { return view_->clipVisible(); }
    void setClipShown(bool shown) override { view_->setClipVisible(shown); }
    void setPictureShown(bool shown) override { view_->setPictureVisible(shown); }
    void setHelpShown(bool shown) override;
    void setPictureMenuEnabled(bool enabled) override { pictureMenuEnabled_ = enabled; }
    void setScrollRanges(int width, int height) override { view_->setContentSize(width, height); }
    void setSizeLabels(const std::string& width, const std::string& height, const std::string& area) override;
    void resetCropMark(int pictureWidth, int pictureHeight) override;
    void unsetCropMark() override;
    void clearSaveFileName() override { saveFileName_.clear(); }
    void showNotice(const std::string& notice) override;
    void pictureMoved(int dx, int dy) override;
    // While Auto is ticked with Auto Errors of 0 or less, the box and the Status box say that
    // no search runs.
    void showAutoSearchState();
    // What the editing, file and key commands need of the window.
    void pictureChanged() override;
    void clipChanged() override;
    void setScrollPositions(int x, int y) override { view_->setScroll(x, y); }
    void showPictureSize(int width, int height) override;
    void refreshPictureStatus() override;
    void cropMarkChanged(const CropMark& mark) override;
    void HideHelp() override { setHelpShown(false); }
    void EndPictureEditing() override { endPictureEditing(); }
    void run(KeyAction action, int nudgeKind) override;
    void showClip() override { view_->setClipVisible(true); }
    void showCropMark() override;
    void showCropMarkState();
    void hideToTray();  // hides into the tray, or minimises where the desktop has none
    void connectPictureMenu();
    void connectClipMenu();
    void connectMouse();
    void rotate(void (*command)(EditingHost&, Bitmap&), bool picture);

    // Long work of a command (reducing colours, writing or reading a file, a quarter turn) runs
    // on a thread of its own while the window keeps handling its events and shows the work's
    // progress. The window is busy meanwhile as during a search: commands that would change
    // what the work uses are refused, Print Screen presses and clipboard pictures wait.
    void runLong(const std::string& activity, const std::function<void(Progress&)>& work) override;
    // Asks running long work to stop: the program is ending.
    void cancelLongWork();
    // The command that ran long work ended: the size labels come back in place of the bar.
    void endLongWork();
    // Work on the window's own thread that lets events run (a search) shows its progress as
    // long work does; its bar goes when it ends, before what follows it (a question, the join).
    void watch(const Progress& progress) override;
    void unwatch(const Progress& progress) override;
    // Shows the innermost work's progress, once the command has run for a while.
    void showProgress();

    // Runs a command that changes the Clip, the Picture or the counters, unless a stitch is
    // still searching: then the command is refused and the status line says why.
    void guarded(const std::function<void()>& command);
    // Runs input the user cannot give again (Print Screen, a clipboard picture) now, or keeps
    // it until the program is no longer busy and the input kept before it has run; `what` says
    // what it does ("Joining clip").
    void whenIdle(std::string what, BusyState::Input input);
    // A Print Screen press while the program is busy: the screen is grabbed at once, as the press
    // asked, and only presenting and joining its Clip waits its turn with the other input.
    void grabForLater();
    // Carries out the input kept while the program was busy, oldest first, as one series whose
    // progress shows ("Joining clip 3 of 9"); input kept meanwhile joins its end. Between two
    // inputs the window repaints, and commands wait or are refused as during a search.
    void runWaitingInput();
    // The caption for the last status, with what the busy state has to say.
    void showCaption() override;

    PlatformServices services_;
    std::optional<Rect> wantedFrame_;  // where the outer rectangle goes, until it stands there
    QTimer* settleTimer_ = nullptr;
    int settleTries_ = 0;
    int settleMatches_ = 0;
    std::vector<std::string> parameters_;
    std::unique_ptr<WindowFrame> toolkitFrame_;  // used without a frame service

    // Picture, Clip and screen image.
    Bitmap picture_;
    Bitmap clip_;
    Bitmap screenImage_;

    // Grid and settings values.
    GridCounters counters_;
    // The settings that live outside the controls (the controls hold Delay, the row length,
    // Auto, PopUp and Max Auto Error).
    Settings settings_;
    std::string settingsPath_;
    std::string currentSet_;
    SettingsSetChooser* chooser_ = nullptr;

    // Flags.
    std::int32_t joinCount_ = 0;
    Bitmap lastJoined_;  // a copy of the Clip joined last
    bool useDDB_ = false;  // Use DDB as read at start-up: a set chosen later does not change it
    bool clipAvailable_ = false;
    bool clipDragging_ = false;
    Point pressPoint_;
    bool pictureUnsaved_ = false;
    bool pictureMenuEnabled_ = false;
    BusyState busy_;
    Progress* longWork_ = nullptr;  // the long work running, if any
    std::vector<const Progress*> watched_;  // the work whose progress shows, innermost last
    bool runningWaitingInput_ = false;
    std::optional<Clock::time_point> longWorkStarted_;  // when the running command's first long work began
    std::unique_ptr<ProgressDisplay> progressDisplay_;
    std::string status_;  // the last status shown
    PictureCoverage coverage_;  // where joined Clips lie in the Picture
    CropMark cropMark_;
    std::string saveFileName_;
    GifImage sharedGifImage_;  // SharedGifImage: one GIF image, emptied after every use
    std::unique_ptr<WindowScanHost> scanHost_;
    std::unique_ptr<TwainKit> twainKit_;
    std::unique_ptr<SourceChooser> sourceChooser_;
    std::unique_ptr<ScanSourceChooser> scanSources_;
    std::unique_ptr<SaneScanner> saneScanner_;
    Scanners scanners();  // the TWAIN kit and the SANE scanner with their host and source chooser
    friend class WindowScanHost;
    bool saveSettingsOnExit_ = false;
    bool exitRequested_ = false;
    bool hotKeyRegistered_ = false;
    bool usesPrintScreen_ = false;
    bool printScreenTakenReported_ = false;
    bool clipboardFromTrayNoted_ = false;
    bool inClipboardViewerChain_ = false;
    // The clipboard's picture seen last: at start-up the one already there, then each one taken.
    std::optional<Bitmap> clipboardSeen_;
    bool startHidden_ = false;
    bool trayAvailable();  // without a tray the window starts shown and says how to bring it back
    std::optional<bool> trayAvailable_;
    bool destroyed_ = false;

    // Display facts.
    int initialHeight_ = DesignedHeight;
    int firstHeight_ = DesignedHeight;  // where the start-up placement left it
    bool paletteDevice_ = false;
    PixelFormat displayFormat_ = PixelFormat::Bit24;  // what the display suggests before the settings
    PaletteBuffer paletteBuffer_;

    // Controls, with the names of the form.
    PictureView* view_ = nullptr;  // SB
    QFrame* Panel1 = nullptr;
    QScrollArea* PanelScroll = nullptr;  // the boxes, scrolled where the window is too low
    QGroupBox* BBox = nullptr;
    QToolButton* CaptB = nullptr;
    QToolButton* SetB = nullptr;
    QToolButton* StitchB = nullptr;
    QToolButton* FullScB = nullptr;
    QToolButton* TwainB = nullptr;
    QToolButton* LoadB = nullptr;
    QToolButton* SaveB = nullptr;
    QToolButton* NewB = nullptr;
    QToolButton* HideB = nullptr;
    QToolButton* QuitB = nullptr;
    QGroupBox* MoveBox = nullptr;
    QScrollBar* PV = nullptr;
    QScrollBar* PH = nullptr;
    QGroupBox* ISize = nullptr;
    QLabel* WInfo = nullptr;
    QLabel* HInfo = nullptr;
    QLabel* KInfo = nullptr;
    QSpinBox* HCnt = nullptr;
    QSpinBox* VCnt = nullptr;
    QGroupBox* SBox = nullptr;
    QCheckBox* AutoC = nullptr;
    QCheckBox* PopupC = nullptr;
    QSpinBox* HrzP = nullptr;
    QToolButton* HReturn = nullptr;
    QSpinBox* VertP = nullptr;
    QSpinBox* Delay = nullptr;
    QSpinBox* AErrors = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* FIMenu = nullptr;
    QMenu* ClipMenu = nullptr;
};

}  // namespace qm
