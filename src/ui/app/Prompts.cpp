// The real prompts: Qt's message boxes and dialogs.
#include "app/Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <algorithm>

// Turns a filter written as alternating "description|patterns" fields into one Qt name filter per
// pair. For example "Pictures (*.bmp)|*.bmp;*.png|All files|*.*" gives "Pictures (*.bmp *.png)"
// and "All files (*.*)".
QStringList qtNameFilters(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Only complete pairs are read: a trailing description with no patterns is dropped, and an
    // empty filter string gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].simplified();
        QString patterns = parts[i + 1].trimmed();
        // Qt separates the patterns of one filter with spaces, not semicolons.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parenthesis of the entry, so a description that
        // already shows them must not be followed by anything else.
        static const QRegularExpression shown(QStringLiteral("\\s*\\([^()]*\\)$"));
        // Only a parenthesis group at the very end is removed, together with the spaces before it;
        // parentheses elsewhere in the description stay.
        description.remove(shown);
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters;
}

namespace {

std::optional<FileChoice> runFileDialog(QWidget* parent, const FileDialogRequest& request,
                                        QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    if (!request.Title.isEmpty()) {
        dialog.setWindowTitle(request.Title);
    }
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // An empty list, from an empty or pairless Filter, leaves the dialog with no name filters at
    // all.
    const QStringList filters = qtNameFilters(request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1. Out-of-range values are pulled to the nearest filter: 0
        // selects the first, and 9 with two filters selects the second.
        const int index = std::clamp(request.FilterIndex, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.DefaultExt.isEmpty()) {
        dialog.setDefaultSuffix(request.DefaultExt);
    }
    // A folder that does not exist leaves the dialog where Qt puts it.
    if (!request.InitialDir.isEmpty() && QDir(request.InitialDir).exists()) {
        dialog.setDirectory(request.InitialDir);
    }
    // A cancelled dialog, or one that returns no file, gives no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The chosen filter is mapped back to its 1-based position. When it is not in the list, which
    // includes the case with no filters at all, the requested index is passed back unchanged.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    return FileChoice{dialog.selectedFiles().constFirst(),
                      chosen >= 0 ? static_cast<int>(chosen) + 1 : request.FilterIndex};
}

}  // namespace

void QtPrompts::message(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

// Yes is the default button. Any result other than Yes or No, such as the box being closed, counts
// as Cancel.
Prompts::Answer QtPrompts::askYesNoCancel(QWidget* parent, const QString& text) {
    switch (QMessageBox::question(parent, QApplication::applicationName(), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

std::optional<FileChoice> QtPrompts::openFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<FileChoice> QtPrompts::saveFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

std::optional<QColor> QtPrompts::chooseColor(QWidget* parent, const QColor& initial) {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // The colour dialog returns an invalid colour when it is cancelled, and that becomes no
    // choice.
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

QString QtPrompts::chooseFolder(QWidget* parent, const QString& start) {
    // A cancelled dialog returns an empty string, so the caller gets its start folder back; a
    // chosen folder comes back with the platform's separators.
    const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), start);
    return chosen.isEmpty() ? start : QDir::toNativeSeparators(chosen);
}
