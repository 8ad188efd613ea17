#include "platform/mountwatch.h"

#include "imaging/codecs/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <unistd.h>

namespace {

MountSource &Source()
{
    static MountSource source;
    return source;
}

// The table of a machine with thousands of mounts is still far below this; /proc reports no size
// to bound the read by.
constexpr qint64 kMaxTableBytes = 16 * 1024 * 1024;

// "\040" for a blank, "\011" a tab, "\012" a new line, "\134" a backslash.
QString Unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}

} // namespace

const MountSource &CurrentMountSource()
{
    return Source();
}

void SetMountSource(const MountSource &source)
{
    Source() = source;
}

std::vector<MountEntry> ReadMountTable(const QString &path)
{
    std::vector<MountEntry> mounts;
    const int fd = OpenRegularFileForRead(path);
    if (fd < 0)
        return mounts;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return mounts;
    }
    // In pieces: a size reported as 0 must not make the read ask for the whole bound at once.
    QByteArray text;
    while (text.size() < kMaxTableBytes) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        text += piece;
    }
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        mounts.push_back({Unescape(fields.at(0)), Unescape(fields.at(1)), Unescape(fields.at(2))});
    }
    return mounts;
}

CMountWatch::CMountWatch(QObject *parent)
    : QObject(parent)
    , m_table(CurrentMountSource().table)
{
    m_mounts = ReadMountTable(m_table);
    m_fd = OpenRegularFileForRead(m_table);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CMountWatch::Check);
    }
    // Harmless on /proc, where no write is ever seen.
    m_watcher = new QFileSystemWatcher(this);
    if (QFileInfo(m_table).isFile())
        m_watcher->addPath(m_table);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        // A table replaced by a rename is a new file: the watch follows the name, not the old one.
        m_watcher->removePath(m_table);
        if (QFileInfo(m_table).isFile())
            m_watcher->addPath(m_table);
        Check();
    });
}

CMountWatch::~CMountWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void CMountWatch::Check()
{
    std::vector<MountEntry> now = ReadMountTable(m_table);
    if (now == m_mounts)
        return;
    m_mounts = std::move(now);
    Q_EMIT MountsChanged();
}
