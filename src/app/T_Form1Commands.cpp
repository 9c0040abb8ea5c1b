// The window's handlers for saving, loading, the clipboard, the scanner, editing and keys:
// each reads the window's state, calls its command and shows the result.
#include "app/T_Form1.h"

#include "app/WindowScanHost.h"
#include "editing/CropCommands.h"
#include "editing/RotateCommands.h"
#include "platform/Clipboard.h"
#include "platform/Screen.h"
#include "scan/QtSourceChooser.h"
#include "scan/SaneScanner.h"
#include "scan/ScanSourceChooser.h"
#include "scan/TwainKit.h"
#include "stitch/ClipboardCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>

namespace qm {

void T_Form1::SaveBClick()
{
    guarded([this] {
        SaveState state{picture_, joinCount_, pictureUnsaved_, settings_.saveDir, saveFileName_};
        SaveOptions s;
        s.NoBmpConvert = settings_.noBmpConvert;
        s.Reduction8 = settings_.reduction8;
        s.Reduction24 = settings_.reduction24;
        s.DisplayColorCount = displayColorCount(services_.screen);
        s.PaletteDevice = paletteDevice_;
        s.PaletteBuffer = paletteBuffer_.entries;
        s.CaptureType = settings_.captureType;
        // A save that ends in an error leaves the Picture as it was, and so the status: no
        // "Saving...." stays behind.
        const std::string before = status_;
        try {
            qm::SaveBClick(state, s, sharedGifImage_, services_.fileDialogs, *this);
        } catch (...) {
            ShowStatus(before);
            throw;
        }
    });
}

void T_Form1::LoadBClick()
{
    guarded([this] {
        // A file that cannot be read changes nothing but LoadDir: the caption comes back too.
        const QString caption = windowTitle();
        try {
            qm::LoadBClick(clip_, settings_.loadDir, services_.fileDialogs, *this);
        } catch (...) {
            // Any kind of exception puts the caption back; the rethrow then lets guarded() see
            // that the load failed.
            setWindowTitle(caption);
            throw;
        }
    });
}

void T_Form1::WMDrawClipboard()
{
    if (!inClipboardViewerChain_) return;
    // The picture is taken now: the clipboard may hold another one by the time it is used.
    std::optional<Bitmap> picture = services_.clipboard.bitmap();
    // Desktops announce what the clipboard holds when the program starts, and some announce it
    // again later: only a picture other than the one seen last is new.
    if (!picture || picture->empty() || (clipboardSeen_ && picture->samePixels(*clipboardSeen_))) return;
    clipboardSeen_ = picture;
    whenIdle("Taking clip", [this, picture = std::move(picture)] {
        ClipboardIntakeState state{clip_, settings_.captureRect, joinCount_, PopupC->isChecked()};
        qm::WMDrawClipboard(picture, state, *this);
    });
}

void T_Form1::Aquire1Click()
{
    guarded([this] {
        // scanHost_ is null until scanners() has run once. A separate statement fixes the order;
        // as arguments of one call, the two could be evaluated either way round.
        const Scanners made = scanners();  // also makes the host
        qm::Aquire1Click(made, settings_.scanSource, clip_, clipFormat(), *scanHost_);
    });
}

void T_Form1::SelectSource1Click() { qm::SelectSource1Click(scanners(), settings_.scanSource); }

Scanners T_Form1::scanners()
{
    // Made on first use: most sessions never scan.
    if (!twainKit_) {
        // The order matters: scanSources_ is built from *sourceChooser_, and twainKit_ from
        // *scanSources_ and *scanHost_, so each must exist before the line that dereferences it.
        scanHost_ = std::make_unique<WindowScanHost>(*this);
        sourceChooser_ = std::make_unique<QtSourceChooser>(this);
        scanSources_ = std::make_unique<ScanSourceChooser>(*sourceChooser_);
        twainKit_ = std::make_unique<TwainKit>(services_.prompter, *scanSources_, *scanHost_);
        saneScanner_ = std::make_unique<SaneScanner>(services_.prompter);
    }
    return {*twainKit_, *saneScanner_, *scanSources_};
}

void T_Form1::CopyPicture()
{
    // X11 has no clipboard-viewer chain, so there is never a next viewer to defer to.
    CopyPictureToClipboard(services_.clipboard, picture_, view_->pictureVisible(), false);
}

void T_Form1::PasteClip()
{
    guarded([this] {
        // Comes before the clipboard is read, so the help goes away even when there is nothing to
        // paste.
        setHelpShown(false);
        if (PasteClipFromClipboard(services_.clipboard, clip_)) PresentClip(false);
    });
}

// Shared by the turns of both menus: command gets the window as its host and the bitmap that the
// flag selects, true for picture_ and false for clip_. The lambda holds the parameters by
// reference, so guarded() must be done with it before returning.
void T_Form1::rotate(void (*command)(EditingHost&, Bitmap&), bool picture)
{
    guarded([&] { command(*this, picture ? picture_ : clip_); });
}

namespace {

// Ties the menu item at a position to a handler run through runCommand(). Separators count as
// positions, so inserting an entry shifts the indexes after it. form is also the connection's
// context object: Qt drops the connection when the window is destroyed, so the captured reference
// is not used afterwards.
void connectItem(T_Form1& form, QMenu* menu, int index, const std::function<void()>& handler)
{
    QObject::connect(menu->actions().at(index), &QAction::triggered, &form,
                     [&form, handler] { form.runCommand(handler); });
}

}  // namespace

void T_Form1::connectPictureMenu()
{
    // A function rather than a value: the scroll position is read at the click, not when the menu
    // is connected.
    const auto scroll = [this] { return Point{view_->scrollX(), view_->scrollY()}; };
    // FIMenu: Upper Left, Lower Right, -, Crop Picture, Undo Crop, -, the five turns.
    connectItem(*this, FIMenu, 0, [this, scroll] {
        qm::UpperLeft1Click(*this, cropMark_, pressPoint_, view_->clipVisible(), scroll(), picture_);
    });
    connectItem(*this, FIMenu, 1, [this, scroll] {
        qm::LowerRight1Click(*this, cropMark_, pressPoint_, view_->clipVisible(), scroll(), picture_);
    });
    connectItem(*this, FIMenu, 3, [this] {
        guarded([this] {
            qm::Crop1Click(*this, picture_, clip_, cropMark_, clipAvailable_, pictureUnsaved_, view_->clipVisible());
            // Brings the view in line with cropMark_ once the command is through; a command that
            // throws skips this.
            showCropMarkState();
        });
    });
    connectItem(*this, FIMenu, 4, [this] {
        guarded([this] {
            qm::UndoCrop1Click(*this, picture_, clip_, cropMark_, pictureUnsaved_, view_->clipVisible(),
                               view_->pictureVisible());
            showCropMarkState();
        });
    });
    connectItem(*this, FIMenu, 6, [this] { rotate(&Rotate1801Click, true); });
    connectItem(*this, FIMenu, 7, [this] { rotate(&Rotate903Click, true); });
    connectItem(*this, FIMenu, 8, [this] { rotate(&Rotate904Click, true); });
    connectItem(*this, FIMenu, 9, [this] { rotate(&Mirror1Click, true); });
    connectItem(*this, FIMenu, 10, [this] { rotate(&Flip2Click, true); });
}

void T_Form1::connectClipMenu()
{
    // ClipMenu: Stitch, -, the five turns.
    connectItem(*this, ClipMenu, 2, [this] { rotate(&Rotate2Click, false); });
    connectItem(*this, ClipMenu, 3, [this] { rotate(&Rotate901Click, false); });
    connectItem(*this, ClipMenu, 4, [this] { rotate(&Rotate902Click, false); });
    connectItem(*this, ClipMenu, 5, [this] { rotate(&Mirrir1Click, false); });
    connectItem(*this, ClipMenu, 6, [this] { rotate(&Flip1Click, false); });
}

void T_Form1::connectMouse()
{
    const auto scroll = [this] { return Point{view_->scrollX(), view_->scrollY()}; };
    connect(view_, &PictureView::pictureMousePressed, this, [this, scroll](Qt::MouseButton, int x, int y) {
        FullImageMouseDown(pressPoint_, x, y, view_->clipVisible(), scroll());
    });
    connect(view_, &PictureView::cropMarkMousePressed, this, [this, scroll](Qt::MouseButton, int x, int y) {
        // The press is passed relative to the mark's own corner: with left at 100, an x of 130
        // becomes 30.
        FCropMarkMouseDown(pressPoint_, x - cropMark_.left, y - cropMark_.top, view_->clipVisible(), cropMark_,
                           scroll());
    });
}

void T_Form1::FormKeyPress(unsigned char code) { qm::FormKeyPress(*this, code); }
void T_Form1::FormKeyUp() { qm::FormKeyUp(*this); }

// Carries out a key's action through runCommand(), as connectItem() does for menu items. nudgeKind
// matters to NudgeCrop only. There is no default case, so a new KeyAction does nothing until it
// gets a case here.
void T_Form1::run(KeyAction action, int nudgeKind)
{
    runCommand([&] {
        switch (action) {
        case KeyAction::CopyPicture: CopyPicture(); break;
        case KeyAction::Repaint: view_->viewport()->update(); break;
        case KeyAction::Acquire: Aquire1Click(); break;
        case KeyAction::Paste: PasteClip(); break;
        case KeyAction::Capture: CaptureClick(); break;
        case KeyAction::Hide: Hide1Click(); break;
        case KeyAction::NewRow: NewRow(); break;
        case KeyAction::ResetCounters: ResetCounters(); break;
        case KeyAction::MoveClipLeft: moveClipBy(-1, 0); break;
        case KeyAction::MoveClipRight: moveClipBy(1, 0); break;
        case KeyAction::MoveClipUp: moveClipBy(0, -1); break;
        case KeyAction::MoveClipDown: moveClipBy(0, 1); break;
        case KeyAction::Join: StitchBClick(); break;
        case KeyAction::FlashClip: view_->setClipVisible(!view_->clipVisible()); break;
        case KeyAction::NudgeCrop:
            NudgeCropMark(cropMark_, nudgeKind, picture_.width(), picture_.height());
            showCropMarkState();
            break;
        case KeyAction::FlashCropMark:
            // Flips the flag, so two in a row leave the mark as it was; showCropMarkState() then
            // passes it to the view.
            cropMark_.visible = !cropMark_.visible;
            showCropMarkState();
            break;
        }
    });
}

}  // namespace qm
