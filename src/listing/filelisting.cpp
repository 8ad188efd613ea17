/*
 * Turns a folder into the entries of the file list and gives the orders and texts shown for them.
 * ReadDirectoryEntries reads a folder into DirEntry records, MakeFileItem filters each into a
 * FileItem by view mode and image content, and CompareItems orders the items; CompareNames is the
 * name order behind both. The rest formats column and tool-tip texts, finds a parent folder and
 * moves files to the trash.
 */
#include "listing/filelisting.h"

#include "base/settings.h"
#include "imaging/codecs/imglib.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <ctime>

namespace {

// Nanoseconds since the epoch, at millisecond precision; 0 when the time is not known.
qint64 ModifiedOf(const QFileInfo &info)
{
    const QDateTime time = info.lastModified();
    return time.isValid() ? time.toMSecsSinceEpoch() * 1000000 : 0;
}

DirEntry EntryOf(const QString &name, const QFileInfo &info)
{
    DirEntry entry;
    entry.name = name;
    entry.isDir = info.isDir();
    // Folders count as size 0 and a negative size as 0, so the unsigned field never wraps.
    entry.size = entry.isDir ? 0 : static_cast<quint64>(std::max<qint64>(0, info.size()));
    entry.modified = ModifiedOf(info);
    return entry;
}

// UTF-16 units in code point order (surrogates after the rest of the basic plane).
int CodePointOrder(char16_t c)
{
    // U+D800 ranks as 0xF800 and U+E000 as 0xD800, so a surrogate pair sorts after every
    // basic-plane unit, as its code point does.
    if (c >= 0xD800)
        return c >= 0xE000 ? c - 0x800 : c + 0x2000;
    return c;
}

char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

QString WithSeparator(const QString &folder)
{
    if (folder.endsWith(QDir::separator()) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QDir::separator();
}

std::vector<DirEntry> ReadDirectoryEntries(const QString &folder, bool *ok)
{
    std::vector<DirEntry> entries;
    const QFileInfo folderInfo(folder);
    // An empty, missing, non-folder or unreadable path gives no entries, not even ".", and ok
    // false.
    if (folder.isEmpty() || !folderInfo.isDir() || !folderInfo.isReadable()) {
        if (ok)
            *ok = false;
        return entries;
    }
    if (ok)
        *ok = true;
    const QString path = WithSeparator(folder);
    entries.push_back(EntryOf(QStringLiteral("."), QFileInfo(path)));
    // ".." is left out at the root, so the sorted part starts one entry earlier there.
    if (!QDir(path).isRoot())
        entries.push_back(EntryOf(QStringLiteral(".."), QFileInfo(path + QStringLiteral(".."))));
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back(EntryOf(info.fileName(), info));
    }
    // In name order, as a desktop lists a folder, so that the stable sorts keep ties in it;
    // names that differ only in case in a fixed order too.
    const auto firstFile = entries.begin() + (QDir(path).isRoot() ? 1 : 2);
    std::sort(firstFile, entries.end(), [](const DirEntry &a, const DirEntry &b) {
        const int order = CompareNames(a.name, b.name);
        // Names equal but for ASCII case fall back to UTF-16 order, so "A.jpg" precedes "a.jpg".
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

bool ReadDirectoryEntry(const QString &path, DirEntry &entry)
{
    const QFileInfo info(path);
    // QFileInfo follows links, so a dangling link counts as missing.
    if (!info.exists())
        return false;
    entry = EntryOf(info.fileName(), info);
    return true;
}

bool IsAcceptedImage(const QString &fullPath)
{
    return ImgFileType(fullPath) != 0 || IsKnownImageExtension(FindExtension(fullPath));
}

bool MakeFileItem(
    const DirEntry &entry, const QString &folder, const QString &viewMode, FileItem &item)
{
    const QString &name = entry.name;
    if (name == QLatin1String("."))
        return false;
    MediaKind kind = MediaKindNone;
    // A name without a dot is listed only as a folder; a folder keeps kind None even with a dot in
    // its name.
    if (name.contains(QLatin1Char('.'))) {
        kind = entry.isDir ? MediaKindNone : GetMediaKind(name);
    } else if (!entry.isDir) {
        return false;
    }
    // Folders pass every mode. Video mode keeps videos, image mode images, all mode both; any
    // other viewMode filters no file out.
    if (!entry.isDir) {
        if (viewMode == kViewModeVideo && (kind == MediaKindImage || kind == MediaKindOther))
            return false;
        if (viewMode == kViewModeImage && (kind == MediaKindVideo || kind == MediaKindOther))
            return false;
        if (viewMode == kViewModeAll && kind == MediaKindOther)
            return false;
    }
    // Only images have their content read here, through the full path.
    if (kind == MediaKindImage && !IsAcceptedImage(WithSeparator(folder) + name))
        return false;
    item = FileItem();
    // ".." is a folder whatever the entry says, and folders show the folder cell.
    item.isDir = entry.isDir || name == QLatin1String("..");
    item.kind = kind;
    item.label = name;
    item.folder = folder;
    item.name = name;
    item.size = entry.size;
    item.modified = entry.modified;
    item.thumbIndex = item.isDir ? 1 : 0;
    return true;
}

int CompareNames(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        // Most of two names is the same: only units that differ are folded and ranked.
        if (pa[i] == pb[i])
            continue;
        // "a" and "A" differ as units but fold equal, so the loop goes on; "abc" against "ABD"
        // ends at c (0x63) below d (0x64), giving -1.
        const int ca = CodePointOrder(FoldAscii(pa[i]));
        const int cb = CodePointOrder(FoldAscii(pb[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With one name a prefix of the other, the shorter comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareItems(const FileItem &a, const FileItem &b, int criterion)
{
    switch (criterion) {
    case SortByName:
        return CompareNames(a.name, b.name);
    case SortBySize:
        return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
    case SortByModified:
        return a.modified == b.modified ? 0 : (a.modified < b.modified ? -1 : 1);
    case SortByType:
        return int(a.kind) - int(b.kind);
    case SortByDateTaken: {
        // Both 0 (no date stated) and -1 (not read yet) fall back to the file's time, so an unread
        // item sorts by modification until its date is read.
        const qint64 whenA = a.taken > 0 ? a.taken : a.modified;
        const qint64 whenB = b.taken > 0 ? b.taken : b.modified;
        return whenA == whenB ? 0 : (whenA < whenB ? -1 : 1);
    }
    default:
        return 0;
    }
}

bool QualifiesAsMedia(const FileItem &item, const QString &viewMode)
{
    // Folders and other kinds never qualify; a mode other than video or image admits both kinds.
    return (item.kind == MediaKindImage && viewMode != kViewModeVideo)
        || (item.kind == MediaKindVideo && viewMode != kViewModeImage);
}

QString SizeText(quint64 size)
{
    // Integer kilobytes plus one: 0 bytes and 1023 bytes give 1, 1024 gives 2.
    return QString::number(size / 1024 + 1);
}

QString DateText(qint64 modified)
{
    std::time_t seconds = static_cast<std::time_t>(modified / 1000000000);
    // Division truncates toward zero, so a negative time with a fraction steps back one second to
    // round down: -1 ns gives -1 s.
    if (modified < 0 && modified % 1000000000 != 0)
        --seconds;
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        return QString();
    return QString::asprintf("%d/%.2d/%.2d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
}

QString TypeText(const FileItem &item)
{
    if (item.kind == MediaKindVideo)
        return QStringLiteral("video");
    if (item.kind == MediaKindImage)
        return QStringLiteral("image");
    if (item.isDir)
        return QStringLiteral("dir");
    return QString();
}

QString FileToolTipText(const FileItem &item)
{
    QString text = item.label;
    // Lines are separated by CR LF; folders get no size line, and only images and videos get a
    // dimension line.
    if (!item.isDir)
        text += QStringLiteral("\r\n%1 Kb").arg(SizeText(item.size));
    text += QStringLiteral("\r\n") + DateText(item.modified);
    if (!item.isDir && (item.kind == MediaKindImage || item.kind == MediaKindVideo))
        text += QString::asprintf("\r\n%d x %d", item.width, item.height);
    return text;
}

QString CountText(int images, int videos)
{
    return QString::asprintf("%d img  %d vdo", images, videos);
}

QString FoundText(int count)
{
    return QString::asprintf("Found %d", count);
}

QString ParentFolder(const QString &folder)
{
    // From two characters before the end, back to the previous separator.
    QString path = WithSeparator(folder);
    const QChar separator = QDir::separator();
    qsizetype i = path.size() - 2;
    // "/a/b" becomes "/a/b/", the scan stops at the separator at index 2 and gives "/a"; "/a"
    // scans down to index 0 and gives the root.
    while (i > 0 && path.at(i) != separator)
        --i;
    if (i <= 0)
        return QString(separator); // the root stays the root
    path.truncate(i);
    return path;
}

bool TrashAvailable()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(Q_OS_WASM)
    // Decided at compile time: these platforms have no trash to move to.
    return false;
#else
    return true;
#endif
}

bool MoveFileToTrash(const QString &path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt falls back to the current folder when it cannot make the home trash, whose folder it
    // does not create: both are made sure of here first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The data folder is created when missing; when that fails, nothing is moved.
    if (data.isEmpty() || (!QFileInfo(data).isDir() && !QDir().mkpath(data)))
        return false;
    const QFileInfo trash(data + QStringLiteral("/Trash"));
    // An existing Trash must be a folder; a missing one needs a writable data folder to be made
    // in.
    if (trash.exists() ? !trash.isDir() : !QFileInfo(data).isWritable())
        return false;
#endif
    return QFile::moveToTrash(path);
}
