#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;

// One line of the mount table.
struct MountEntry
{
    QString device;
    QString mountPoint;
    QString type;

    bool operator==(const MountEntry &) const = default;
};

// Where the mounts are read and where the desktop's automounter puts removable drives: the
// system's own, unless a test points them at a file and a folder of its own.
struct MountSource
{
    QString table = QStringLiteral("/proc/self/mounts");
    QStringList removableTops = {QStringLiteral("/media/"), QStringLiteral("/run/media/")};
};

const MountSource &CurrentMountSource();
// A watch already made keeps the table it was made with.
void SetMountSource(const MountSource &source);

// The mounts of a table in the format of /proc/self/mounts (blank-separated fields, a blank in a
// name written as an octal escape), in its order; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable(const QString &path);

// Tells when the mounts listed in the table change. The kernel flags /proc/self/mounts with
// priority data on every mount and unmount (no polling, no timer); a table that is a plain file
// is watched for writes instead. Only a change of what the table lists is told.
class CMountWatch : public QObject
{
    Q_OBJECT

public:
    explicit CMountWatch(QObject *parent = nullptr);
    ~CMountWatch() override;

    const std::vector<MountEntry> &Mounts() const { return m_mounts; }

Q_SIGNALS:
    void MountsChanged();

private:
    void Check();

    QString m_table;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    std::vector<MountEntry> m_mounts;
};
