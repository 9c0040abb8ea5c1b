#include "app/SetForm.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringDecoder>

#include <algorithm>

namespace qm {

namespace {

// How a name from the file is shown: as UTF-8 where it is valid UTF-8, otherwise as Latin-1,
// the nearest to the 8-bit code pages other systems write.
QString displayName(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return text;
}

}  // namespace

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
    names_ = names;
    current_ = current;
    SetSel->clear();
    for (const std::string& name : names) SetSel->addItem(displayName(name));
    const auto listed = std::find(names.begin(), names.end(), current);
    SetSel->setCurrentIndex(listed == names.end() ? -1 : int(listed - names.begin()));
    SetSel->setEditText(displayName(current));
    exec();
    return chosenName();
}

std::string TSetForm::chosenName() const
{
    const QString text = SetSel->currentText();
    const int index = SetSel->currentIndex();
    if (index >= 0 && std::size_t(index) < names_.size() && SetSel->itemText(index) == text) return names_[std::size_t(index)];
    for (const std::string& name : names_)
        if (displayName(name) == text) return name;
    if (displayName(current_) == text) return current_;
    return text.toStdString();  // a new name, typed
}

void TSetForm::FormShow() { remembered_ = chosenName(); }

void TSetForm::Button1Click()
{
    remembered_.clear();
    accept();
}

void TSetForm::Button2Click()
{
    SetSel->setEditText(displayName(remembered_));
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
