#pragma once

#include <QFileDevice>
#include <QString>

// The single document: the one way a media file becomes the open file.
class CTovimeraDoc
{
public:
    CTovimeraDoc();

    bool OnNewDocument();
    // True when the file was taken as the open file; otherwise name, title and viewer stay
    // as they were. A relative name is taken against the current working folder.
    bool OnOpenDocument(const QString &name);
    // Ctrl+S: clears the modified flag and, when the path is the open file's and the viewer
    // has unsaved edits, runs its Save Image; true when they were written.
    bool OnSaveDocument(const QString &path);

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    QString GetPathName() const { return m_strPathName; }

private:
    bool m_bModified = false;
    QString m_strPathName;
};

// The framework's load-failure text for a file that could not be opened, by the cause.
QString OpenFailureText(const QString &path, QFileDevice::FileError error);
