/*
 * Puts Qt's own widget dialogs behind the abstract DialogProvider interface. Callers go through
 * DialogProvider's virtual methods, and each override here answers one kind of request with the
 * user's choice.
 */
#pragma once

#include "platform/dialogs.h"

// The real dialogs: QMessageBox, QFileDialog, QColorDialog and QPrintDialog.
class QtDialogs : public DialogProvider
{
public:
    int messageBox(const QString &text, const QString &caption, MessageButtons buttons,
        MessageIcon icon) override;
    FileDialogAnswer openFile(const FileDialogRequest &request) override;
    FileDialogAnswer saveFile(const FileDialogRequest &request) override;
    QString chooseFolder(const QString &title, const QString &start) override;
    bool chooseColor(QColor &color) override;
    bool printDialog(QPrinter &printer) override;
};
