/*
 * Translates a FileDialogRequest into a QFileDialog, runs it modally and hands back the chosen
 * path, or nullopt when the user cancels. Opening and saving both go through prepare() for
 * filters, folder and name, then through run() for the answer. Saving also ties the default suffix
 * to the chosen filter and returns that filter's index, which counts the label and pattern pairs
 * of request.filter from 0.
 */
#include "platform/QtFileDialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>

namespace qm {

QStringList qtNameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList result;
    // Only whole pairs count, so a last label without a pattern is dropped. A pattern list already
    // in the label is cut off, since Qt wants its own: "Pictures (*.bmp;*.png)|*.bmp;*.png" gives
    // "Pictures (*.bmp *.png)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[()]")));
        if (cut >= 0) name.truncate(cut);
        QStringList patterns = parts[i + 1].split(QRegularExpression(QStringLiteral("[;, ]+")), Qt::SkipEmptyParts);
        result << name.trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

QString defaultSuffixFor(const QString& nameFilter, const QString& fallback)
{
    // A second pattern or a wildcard extension breaks the match, so "(*.bmp *.png)" and "(*.*)"
    // both give the fallback.
    static const QRegularExpression onePattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
    const QRegularExpressionMatch match = onePattern.match(nameFilter.trimmed());
    return match.hasMatch() ? match.captured(1) : fallback;
}

namespace {

void prepare(QFileDialog& dialog, const FileDialogRequest& request)
{
    // Qt's own dialog is built from widgets, so openPicture() finds a grid layout to put its
    // preview in; it must therefore call this before asking for the layout.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(qtNameFilters(request.filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.initialDir.empty()) dialog.setDirectory(QString::fromStdString(request.initialDir));
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
}

std::optional<std::string> run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace

std::optional<std::string> QtFileDialogs::openPicture(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: the load then says the file cannot be read, as for any
    // unreadable one.
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog, request);
    // A preview of the selected picture beside the file list.
    auto* preview = new QLabel(&dialog);
    preview->setFixedSize(200, 200);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        // Large pictures are scaled while being read, keeping their shape: 800 x 400 becomes 200 x
        // 100. Smaller ones, and those whose size the reader cannot tell, are read as they are.
        if (size.isValid() && (size.width() > 200 || size.height() > 200))
            reader.setScaledSize(size.scaled(200, 200, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (image.isNull()) preview->clear();
        else preview->setPixmap(QPixmap::fromImage(image));
    });
    return run(dialog);
}

std::optional<SaveDialogAnswer> QtFileDialogs::savePicture(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    prepare(dialog, request);
    // A name typed without an extension gets the chosen type's, so "PNG true colour" makes a PNG.
    const QString fallback = QString::fromStdString(request.defaultExtension);
    const auto followFilter = [&dialog, fallback](const QString& filter) {
        dialog.setDefaultSuffix(defaultSuffixFor(filter, fallback));
    };
    // The signal reports only later choices, so the filter selected at the start is applied by
    // hand, replacing the suffix prepare() set.
    followFilter(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    auto path = run(dialog);
    if (!path) return std::nullopt;
    // A filter that is not found gives -1, which becomes 0, the first pair.
    const qsizetype filter = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    return SaveDialogAnswer{*path, std::size_t(std::max<qsizetype>(filter, 0))};
}

}  // namespace qm
