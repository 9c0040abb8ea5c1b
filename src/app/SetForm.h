#pragma once

#include "app/Settings.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace qm {

// The settings-set chooser: pick a set from the list or type a new name. Created once, the first
// time it is needed, and reused.
class TSetForm : public QDialog, public SettingsSetChooser {
public:
    static constexpr int DesignedWidth = 213;
    static constexpr int DesignedHeight = 122;

    explicit TSetForm(QWidget* parent = nullptr);

    std::string chooseSettingsSet(const std::vector<std::string>& names, const std::string& current) override;
    std::string rememberedText() const override { return remembered_; }

    // Handlers.
    void FormShow();
    void Button1Click();  // Ok
    void Button2Click();  // Cancel

    QComboBox* SetSel = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and every other way of closing the dialog count as Cancel.
    void reject() override;

private:
    void centreOnScreen();
    // The name in the edit field as the settings file spells it.
    std::string chosenName() const;

    // Names as the file holds them, byte for byte: files written on other systems may hold
    // names in an 8-bit code page, which the list can only show approximately.
    std::vector<std::string> names_;
    std::string current_;
    std::string remembered_;
};

// Stands in for the chooser until it is first asked for: the dialog is built then, not while
// the program starts.
class SettingsChooserOnDemand : public SettingsSetChooser {
public:
    std::string chooseSettingsSet(const std::vector<std::string>& names, const std::string& current) override
    {
        if (!form_) form_ = std::make_unique<TSetForm>();
        return form_->chooseSettingsSet(names, current);
    }
    std::string rememberedText() const override { return form_ ? form_->rememberedText() : std::string(); }

private:
    std::unique_ptr<TSetForm> form_;
};

}  // namespace qm
