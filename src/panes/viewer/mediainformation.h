#pragma once

// What the information panel tells about the file on screen: the file itself, a photo's
// shooting data (through Exiv2) or a video's streams (GStreamer's demuxers and parsers, read as
// its discoverer reports them, without decoding a picture). Values a file states but cannot
// mean (a zero denominator, a date that is no date, text that is not text) are left out rather
// than shown. Reading may take a while: callers run it off the interface thread.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

struct MediaInformation
{
    QString fileName;
    qint64 fileSize = -1;
    QDateTime fileDate;
    int width = 0;
    int height = 0;

    // Photos.
    QString camera;
    QString lens;
    QString dateTaken;
    QString exposureTime;
    QString aperture;
    QString iso;
    QString focalLength;
    QString flash;
    QString gpsPosition;

    // Videos.
    QString container;
    QString videoCodec;
    QString audioCodec;
    QString frameRate;
    QString frameCount;
    QString duration;
    QString bitRate;

    // The rows shown, label then value, in order; absent values are left out.
    QList<QPair<QString, QString>> Rows() const;
};

// The file's name, size and date (nothing else is read).
MediaInformation ReadFileInformation(const QString &path);
// The file's fields and a photo's shooting data.
MediaInformation ReadPhotoInformation(const QString &path);
// The file's fields and a video's streams; waits at most timeoutMs for them.
MediaInformation ReadVideoInformation(const QString &path, int timeoutMs = 5000);

// "1,234,567 bytes" style sizes: "12.3 MB (12,345,678 bytes)".
QString FileSizeText(qint64 bytes);
// Text stated by a file, kept only when it is readable text: trimmed, no control characters,
// not empty; otherwise empty.
QString CleanText(const QString &text);
