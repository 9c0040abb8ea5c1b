#include "app/SetForm.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace qm {

TSetForm::TSetForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetForm"));
    setWindowTitle(QStringLiteral("Select Settings"));
    // A title bar without buttons: the dialog closes only through Ok and Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(DesignedWidth, DesignedHeight);
    setModal(true);

    SetSel = new QComboBox(this);
    SetSel->setObjectName(QStringLiteral("SetSel"));
    SetSel->setEditable(true);
    // A typed name is a choice, not a new list entry.
    SetSel->setInsertPolicy(QComboBox::NoInsert);
    SetSel->setGeometry(16, 20, 181, 24);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(24, 72, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button2->setGeometry(114, 72, 75, 25);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

std::string TSetForm::chooseSettingsSet(const std::vector<std::string>& names, const std::string& current)
{
    SetSel->clear();
    for (const std::string& name : names) SetSel->addItem(QString::fromStdString(name));
    SetSel->setEditText(QString::fromStdString(current));
    exec();
    return SetSel->currentText().toStdString();
}

void TSetForm::FormShow() { remembered_ = SetSel->currentText().toStdString(); }

void TSetForm::Button1Click()
{
    remembered_.clear();
    accept();
}

void TSetForm::Button2Click()
{
    SetSel->setEditText(QString::fromStdString(remembered_));
    QDialog::reject();
}

void TSetForm::reject() { Button2Click(); }

void TSetForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // the window system re-showing it, not a new opening
    centreOnScreen();
    FormShow();
}

void TSetForm::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

}  // namespace qm
