#pragma once

#include <QFileDevice>
#include <QString>

// The single document: the one way a media file becomes the open file.
class CTovimeraDoc
{
public:
    CTovimeraDoc();

    bool OnNewDocument();
    // True when the file was taken as the open file.
    bool OnOpenDocument(const QString &path);
    // Never writes media data: images are saved by the viewer's own commands.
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
