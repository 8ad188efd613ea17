#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh folder for one test, removed afterwards.
class TempFolder
{
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes bytes to a file in the folder and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

QByteArray ReadAll(const QString &path);

// For the life of the object the process acts as an unprivileged user when it runs as root (as
// tests do in CI), so that permissions deny as they do for the program's users; the given
// folder is opened to others so that this user can reach what lies in it. Nothing changes for
// a process that is not root.
class UnprivilegedScope
{
public:
    explicit UnprivilegedScope(const QString &reachable);
    ~UnprivilegedScope();
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

private:
    bool m_dropped = false;
};
