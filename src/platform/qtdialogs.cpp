/*
 * Shows QtDialogs' prompts with Qt's standard modal dialogs, mostly parented to the active window.
 * Message boxes turn a button set into QMessageBox buttons, then turn the clicked button back into
 * an ID code. Open and save share one file-dialog helper that converts the request's 1-based
 * filter index to and from Qt's filter list. The color and folder choosers report a cancel as
 * false or an empty path.
 */
#include "platform/qtdialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>

namespace {

QMessageBox::StandardButtons standardButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    // Reached only for a value outside the enum's named cases; a plain OK box is shown then.
    return QMessageBox::Ok;
}

int resultOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Ignore:
        return IDIGNORE;
    // Any button not listed here, including no button at all, reads as a cancel.
    default:
        return IDCANCEL;
    }
}

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        // Error has no Qt icon of that name; the critical icon stands in for it.
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

FileDialogAnswer runFileDialog(const FileDialogRequest &request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(QApplication::activeWindow(), request.caption, request.directory);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(
        mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        // The request's index is 1-based: 2 selects filters[1], and 0 or an index past the end
        // leaves Qt's own choice.
        const int index = request.filterIndex - 1;
        if (index >= 0 && index < request.filters.size())
            dialog.selectNameFilter(request.filters.at(index));
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {QString(), request.filterIndex};
    return {dialog.selectedFiles().constFirst(),
        static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())) + 1};
}

} // namespace

int QtDialogs::messageBox(
    const QString &text, const QString &caption, MessageButtons buttons, MessageIcon icon)
{
    QMessageBox box(
        iconOf(icon), caption, text, standardButtons(buttons), QApplication::activeWindow());
    return resultOf(box.exec());
}

FileDialogAnswer QtDialogs::openFile(const FileDialogRequest &request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

FileDialogAnswer QtDialogs::saveFile(const FileDialogRequest &request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

QString QtDialogs::chooseFolder(const QString &title, const QString &start)
{
    // Unlike the other dialogs here, this one has no parent window; a cancel gives an empty
    // string.
    return QFileDialog::getExistingDirectory(nullptr, title, start, QFileDialog::ShowDirsOnly);
}

bool QtDialogs::chooseColor(QColor &color)
{
    const QColor chosen = QColorDialog::getColor(color, QApplication::activeWindow());
    // getColor gives an invalid color on cancel, and the caller's color is then left as it was.
    if (!chosen.isValid())
        return false;
    color = chosen;
    return true;
}

bool QtDialogs::printDialog(QPrinter &printer)
{
    // The dialog edits the given printer's settings; the result only tells whether the user
    // accepted them.
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
