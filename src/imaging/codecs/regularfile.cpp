/*
 * Opens a named file for reading only when it is a regular file, and tells the caller why not
 * otherwise. On Unix the descriptor is opened non-blocking, checked with fstat, then switched back
 * to blocking reads. CheckRegularFile runs that same open and closes the result at once. Elsewhere
 * no descriptor is handed out, and the check uses Qt's file information and a trial QFile open.
 */
#include "imaging/codecs/regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Any errno not listed here, such as running out of descriptors, becomes Failed.
RegularFileCheck failureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return RegularFileCheck::Missing;
    case EACCES:
    case EPERM:
        return RegularFileCheck::Denied;
    case ENXIO: // a socket, or a device without its driver
    case EISDIR:
        return RegularFileCheck::NotRegular;
    default:
        return RegularFileCheck::Failed;
    }
}

void tell(RegularFileCheck *why, RegularFileCheck what)
{
    if (why)
        *why = what;
}

} // namespace

#if defined(Q_OS_UNIX)
int OpenRegularFileForRead(const QString &path, RegularFileCheck *why)
{
    // An empty path is reported as Missing without calling open at all.
    if (path.isEmpty()) {
        tell(why, RegularFileCheck::Missing);
        return -1;
    }
    // O_NONBLOCK makes the open itself return at once whatever the file is; only after fstat
    // has shown a regular file are reads made blocking again.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        tell(why, failureOf(errno));
        return -1;
    }
    struct stat info;
    // A failed fstat is reported the same way as a folder or a FIFO, as NotRegular.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        tell(why, RegularFileCheck::NotRegular);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        tell(why, RegularFileCheck::Failed);
        return -1;
    }
    tell(why, RegularFileCheck::Opened);
    return fd;
}

RegularFileCheck CheckRegularFile(const QString &path)
{
    // Overwritten on every path, because each return of the open reports through the non-null why.
    RegularFileCheck why = RegularFileCheck::Failed;
    const int fd = OpenRegularFileForRead(path, &why);
    if (fd >= 0)
        ::close(fd);
    return why;
}
#else
int OpenRegularFileForRead(const QString &, RegularFileCheck *why)
{
    tell(why, RegularFileCheck::Failed);
    return -1;
}

RegularFileCheck CheckRegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return RegularFileCheck::Missing;
    if (!info.isFile())
        return RegularFileCheck::NotRegular;
    QFile file(path);
    // Only a permissions error is told apart; any other open failure is Failed.
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError ? RegularFileCheck::Denied
                                                             : RegularFileCheck::Failed;
    return RegularFileCheck::Opened;
}
#endif
