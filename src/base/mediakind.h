#pragma once

#include <QString>
#include <QStringList>

#include <span>

// What a file is, decided by its name's extension alone.
enum MediaKind { MediaKindNone = 0, MediaKindImage = 1, MediaKindVideo = 2, MediaKindOther = 3 };

// One row of the media table: everything the program decides from an extension.
struct MediaExtension
{
    const char *extension; // lower case, with its dot
    MediaKind kind;
    const char *group; // the Open dialog's filter that lists it
    const char *mimeTypes; // what the desktop calls such files, ";" between several, or ""
    bool keptByName; // an image listed even when the content test does not know the file
};

// The media table, in the Open dialog's order: images, then videos.
std::span<const MediaExtension> MediaExtensions();

// 1, 2 or 3 for any name or path; only its tail is looked at. Extensions match without regard
// to case (ASCII letters).
MediaKind GetMediaKind(const QString &name);

// The image extensions kept even when the content test does not know the file.
bool IsKnownImageExtension(const QString &extension);

// The Open dialog's filters: "All media" first, then one per group of the table, images before
// videos, then every file.
QStringList MediaOpenFilters();
// The MIME types of the table, each once, in table order.
QStringList MediaMimeTypes();

// The position of the last "." that no space or separator follows; the string's length when
// there is none (an empty extension).
qsizetype FindExtensionIndex(const QString &path);
// The extension with its dot, or an empty string.
QString FindExtension(const QString &path);
// The same on a UTF-8 string: a pointer to the dot or to the terminating NUL. Steps by code
// points, so bytes inside a multi-byte character are never taken for a dot or separator.
const char *FindExtension(const char *path);

// Cut in place at the last separator (removed), never left of the second character: without a
// separator from the second character on, only the first character stays.
void StripFileName(QString &path);
// The same walk, cutting at the last ".".
void StripExtension(QString &path);

// 0 when the file opens for reading (and up to 4 bytes are read), 1 when it does not.
int FileCanBeOpened(const QString &path);

// The folder picker with the given title; an empty string when cancelled.
QString BrowseForFolder(const QString &title);
