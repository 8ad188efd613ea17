#pragma once

// The one way every reader opens a file it found by name: only a regular file is opened, and
// the open never waits. A FIFO named like a picture would block a plain open until some
// writer came, and a device never ends.

#include <QString>

enum class RegularFileCheck {
    Opened,
    Missing, // nothing of that name
    Denied, // the user may not read it
    NotRegular, // a folder, a FIFO, a device or a socket
    Failed, // any other failure of the open
};

// A descriptor open for reading (blocking reads, closed on exec) of the regular file at path,
// or -1; `why`, when given, tells which.
int OpenRegularFileForRead(const QString &path, RegularFileCheck *why = nullptr);

// Whether the file at path is a regular file this user can open for reading; it is opened and
// closed again.
RegularFileCheck CheckRegularFile(const QString &path);
