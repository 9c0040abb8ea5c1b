// The window's settings: putting a set into the controls, reading them back, choosing sets.
#include "app/T_Form1.h"

#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/Screen.h"

#include <QCheckBox>
#include <QSpinBox>

namespace qm {

void T_Form1::applySettings(const Settings& settings)
{
    settings_ = settings;
    // A spin box limits a value to its range, so currentSettings can give back a different delay
    // or error limit than the set contained.
    Delay->setValue(settings.delay);
    AutoC->setChecked(settings.autoMode);
    PopupC->setChecked(settings.popUp);
    AErrors->setValue(settings.maxAutoError);
    counters_.loadHrzP(settings.horzPanes);
    syncCounters();
}

Settings T_Form1::currentSettings() const
{
    // Starts from the set last applied, so that settings without a control here, such as the
    // folders and the layout, are kept when the set is stored.
    Settings s = settings_;
    s.delay = Delay->value();
    s.horzPanes = counters_.hrzP();
    s.autoMode = AutoC->isChecked();
    s.popUp = PopupC->isChecked();
    s.maxAutoError = AErrors->value();
    return s;
}

void T_Form1::storeSettings(const std::string& set, const std::string& nextActive)
{
    // The values go under set, while nextActive names the set to be current afterwards; the two
    // may differ. The name is written last, so it stays unchanged if saving throws.
    SaveSettings(settingsPath_, set, currentSettings(), counters_.freeRowLength());
    IniFile(settingsPath_).writeString(CaptureInfoSection, "Current Set", nextActive);
}

void T_Form1::convertBitmaps(PixelFormat format)
{
    // Both bitmaps are converted together, so that the Clip and the Picture end up in the same
    // format.
    picture_.convertTo(format);
    clip_.convertTo(format);
    view_->viewport()->update();
}

void T_Form1::SelectSettings1Click()
{
    if (!chooser_) return;
    // A set changes the layout and the bitmaps' format, which a running search still reads.
    guarded([this] {
        const Settings defaults =
            defaultSettings(services_.screen.width(), services_.screen.height(), displayFormat_);
        qm::SelectSettings1Click(settingsPath_, defaults, currentSet_, *chooser_, *this);
    });
}

void T_Form1::DeleteSettings1Click()
{
    if (chooser_) qm::DeleteSettings1Click(settingsPath_, currentSet_, *chooser_, services_.prompter);
}

}  // namespace qm
