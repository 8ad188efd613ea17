#pragma once

#include "base/mediakind.h"

#include <QString>

#include <vector>

// One entry of the file list. The list item owns it (through its parameter).
struct FileItem
{
    QString name; // file name without folder; ".." for the parent entry
    QString folder; // the folder the entry was found in
    QString label; // the text shown, always equal to name
    quint64 size = 0; // bytes (all 64 bits: large videos)
    bool isDir = false;
    MediaKind kind = MediaKindNone;
    qint64 modified = 0; // last write, nanoseconds since the epoch
    int sysIcon = 0; // index in the file list's small and large icon lists
    int thumbIndex = 0; // index in the thumbnail list: 0 question cell, 1 folder cell
    int width = 0;
    int height = 0;
    // When a photograph was taken (EXIF), nanoseconds since the epoch: 0 when it states none,
    // -1 until it has been read.
    qint64 taken = -1;
};

// One entry of a directory search.
struct DirEntry
{
    QString name;
    bool isDir = false;
    quint64 size = 0;
    qint64 modified = 0;
};

// The entries of a folder in name order (CompareNames), "." and ".." first (the
// root "/" has no ".."). ok is false when the folder cannot be searched.
std::vector<DirEntry> ReadDirectoryEntries(const QString &folder, bool *ok = nullptr);
// The facts of one file, as a search on its path gives them; false when it does not exist.
bool ReadDirectoryEntry(const QString &path, DirEntry &entry);

// The folder with one separator at its end.
QString WithSeparator(const QString &folder);

// The filter and content test of a listing: fills item (all but sysIcon) and returns true when
// the entry is to be listed. folder is the one the item records.
bool MakeFileItem(
    const DirEntry &entry, const QString &folder, const QString &viewMode, FileItem &item);

// True for an image the content test or the fallback extension list accepts.
bool IsAcceptedImage(const QString &fullPath);

// Name order: ASCII letters without regard to case, then code points.
int CompareNames(const QString &a, const QString &b);

// Sort criteria: the detail columns, then the date a photograph was taken (the file's time when
// it states none).
enum SortCriterion {
    SortByName = 0,
    SortBySize = 1,
    SortByModified = 2,
    SortByType = 3,
    SortByDateTaken = 4
};
// Negative, zero or positive; ascending. Criteria outside 0 to 4 keep the order.
int CompareItems(const FileItem &a, const FileItem &b, int criterion);

// Whether an entry is one that next/previous and the slide show step to under the filter.
bool QualifiesAsMedia(const FileItem &item, const QString &viewMode);

// Texts of the detail columns and the tool-tip.
QString SizeText(quint64 size); // kilobytes, at least 1
QString DateText(qint64 modified); // month/day/two-digit year, local time
QString TypeText(const FileItem &item);
QString FileToolTipText(const FileItem &item);
QString CountText(int images, int videos); // "%d img  %d vdo"
QString FoundText(int count); // "Found %d"

// The path of the ".." entry's target: the parent of the folder ("/" stays at the root).
QString ParentFolder(const QString &folder);

// Whether this platform has a desktop trash that files can be moved to.
bool TrashAvailable();
// Moves a file to the desktop's trash; false (the file where it was) when it cannot go there.
bool MoveFileToTrash(const QString &path);
