#pragma once

#include <QImage>
#include <QString>

// The desktop's shared thumbnail cache, the one file managers use: PNG pictures
// under $XDG_CACHE_HOME/thumbnails/normal (128 pixels) and large (256), named by the MD5 of the
// file's URI and checked by the URI and modification time they carry. File managers and other
// viewers read and write the same entries. Safe to use from worker threads.

// The entry size that serves a picture area: 128 up to 128 × 128, 256 up to 256 × 256, else 0
// (no shared entry is large enough).
int SharedThumbnailSize(int thumbWidth, int thumbHeight);

// The folder of the entries of one size ("normal" or "large").
QString SharedThumbnailFolder(int size);

// The file's URI as the entries name and record it, and the entry's path for it.
QByteArray SharedThumbnailUri(const QString &path);
QString SharedThumbnailPath(const QString &path, int size);

struct SharedThumbnail
{
    QImage picture; // at most size × size
    int width = 0; // the original's own size
    int height = 0;
};

// A fresh entry of the file: it exists, loads, names the file and carries its modification time
// (and its size, when it records one). false for a stale, damaged or missing entry.
bool ReadSharedThumbnail(const QString &path, int size, SharedThumbnail &thumbnail);

// Writes an entry for the file from a decoded picture (at least size on its longer side unless
// the original is smaller): scaled to fit size, with the keys the readers check, into a
// temporary file of mode 0600 that is renamed over the entry. false when nothing was written
// (pictures inside the cache itself are never entered).
bool WriteSharedThumbnail(
    const QString &path, const QImage &picture, int width, int height, int size);
