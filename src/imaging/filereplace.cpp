#include "imaging/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A new, empty file beside the target, created with the process's usual mode (the umask
// applies, as for any file the program creates); empty when none can be made.
QString createSibling(const QFileInfo &target)
{
    // A short prefix of the name keeps the new name within the file system's limit.
    const QString stem = target.absolutePath() + QLatin1String("/.") + target.fileName().left(40)
        + QLatin1String(".tmp-");
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString candidate
            = stem + QString::number(QRandomGenerator::global()->generate(), 36);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        if (!file.exists())
            return QString(); // not a name clash: the folder takes no new file
    }
    return QString();
}

// The replaced file's permissions and owner go to the new file; failures to take the owner
// are expected for other users' files and change nothing else.
void keepAttributes(const QString &path, const QFileInfo &old)
{
    if (!old.exists())
        return;
#if defined(Q_OS_UNIX)
    struct stat info;
    const QByteArray oldName = QFile::encodeName(old.absoluteFilePath());
    const QByteArray newName = QFile::encodeName(path);
    if (::stat(oldName.constData(), &info) == 0) {
        if (::chown(newName.constData(), info.st_uid, info.st_gid) != 0) {
            // Another user's file: keep at least its group when we belong to it.
            [[maybe_unused]] const int ignored = ::chown(newName.constData(), uid_t(-1), info.st_gid);
        }
        ::chmod(newName.constData(), info.st_mode & 07777);
    }
#else
    QFile::setPermissions(path, old.permissions());
#endif
}

bool syncToDisk(const QString &path)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
#else
    Q_UNUSED(path);
    return true;
#endif
}

// The folder takes no new file, but the file itself may be written: the new contents are made
// complete in a temporary file elsewhere and only then written over the file in place. QSaveFile
// still replaces atomically should the folder take its file after all.
ReplaceResult writeInPlace(
    const QString &target, const FileWriteStep &write, const FileWriteStep &afterWrite)
{
    QTemporaryFile temporary(QDir::tempPath() + QLatin1String("/tovimera-XXXXXX"));
    if (!temporary.open())
        return ReplaceResult::CannotCreate;
    const QString staged = temporary.fileName();
    if (!write(staged) || (afterWrite && !afterWrite(staged)))
        return ReplaceResult::WriteFailed;
    QFile contents(staged);
    if (!contents.open(QIODevice::ReadOnly))
        return ReplaceResult::WriteFailed;
    QSaveFile out(target);
    out.setDirectWriteFallback(true);
    // Unbuffered: a buffered write that meets a full disk is reported as whole.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ReplaceResult::CannotCreate;
    char block[1 << 16];
    for (;;) {
        const qint64 got = contents.read(block, sizeof block);
        if (got < 0) {
            out.cancelWriting();
            return ReplaceResult::WriteFailed;
        }
        if (got == 0)
            break;
        if (out.write(block, got) != got) {
            out.cancelWriting();
            return ReplaceResult::WriteFailed;
        }
    }
    return out.commit() ? ReplaceResult::Done : ReplaceResult::WriteFailed;
}

} // namespace

ReplaceResult WriteFileReplacing(
    const QString &target, const FileWriteStep &write, const FileWriteStep &afterWrite)
{
    QFileInfo info(target);
    if (info.isSymLink()) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty())
            info = QFileInfo(resolved);
    }
    // Devices, pipes and folders are never replaced by a regular file, nor is a file the user
    // may not write (writing it in place would have failed too).
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return ReplaceResult::CannotCreate;

    const QString temporary = createSibling(info);
    if (temporary.isEmpty()) {
        if (info.exists())
            return writeInPlace(info.absoluteFilePath(), write, afterWrite);
        return ReplaceResult::CannotCreate;
    }

    ReplaceResult result = ReplaceResult::Done;
    if (!write(temporary) || (afterWrite && !afterWrite(temporary)))
        result = ReplaceResult::WriteFailed;
    else if (!syncToDisk(temporary))
        result = ReplaceResult::SyncFailed;
    if (result == ReplaceResult::Done) {
        keepAttributes(temporary, info);
        if (std::rename(QFile::encodeName(temporary).constData(),
                QFile::encodeName(info.absoluteFilePath()).constData())
            != 0)
            result = ReplaceResult::CannotReplace;
    }
    if (result != ReplaceResult::Done)
        QFile::remove(temporary);
    return result;
}
