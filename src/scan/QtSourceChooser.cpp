/*
 * Shows the sources in a modal dialog and returns the index of the chosen one, or nothing when the
 * user cancels. List rows are added in the order of the sources and never sorted, so a row number
 * serves directly as an index into the caller's vector.
 */
#include "scan/QtSourceChooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

std::optional<std::size_t> QtSourceChooser::choose(const std::vector<SourceInfo>& sources,
                                                   std::optional<std::size_t> current)
{
    QDialog dialog(parent_);
    dialog.setWindowTitle(QStringLiteral("Select Source"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(sources.empty() ? QStringLiteral("No scanner or camera was found.")
                                                 : QStringLiteral("Sources:"),
                                 &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("sources"));
    for (const SourceInfo& s : sources) {
        // A SANE device is named by vendor and model, with the device name that tells two alike
        // apart and the mark that tells it from a TWAIN source of the same name.
        const std::string text = s.backend == SourceBackend::Sane
                                     ? s.manufacturer + " " + s.productFamily + " (" + s.productName + ") - SANE"
                                     : s.productName;
        auto* item = new QListWidgetItem(QString::fromStdString(text), list);
        item->setToolTip(QString::fromStdString(s.manufacturer + ", " + s.productFamily + ", " + s.version));
    }
    // A remembered index may be missing or past the end of a list that has since shrunk; the first
    // source is then preselected, so that OK has a row to return.
    if (current && *current < sources.size()) list->setCurrentRow(int(*current));
    else if (!sources.empty()) list->setCurrentRow(0);
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!sources.empty());
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click accepts just as OK does, with the clicked row as the current one.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);

    // The row is checked as well, because -1 for no selection would turn into a huge index.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return std::size_t(list->currentRow());
}

}  // namespace qm
