#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The process's memory as Linux reports it in /proc/self/status, in KB; -1 when it cannot tell.
inline long StatusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak since the last ResetPeak.
inline long PeakKilobytes()
{
    return StatusKilobytes("VmHWM");
}

inline long CurrentKilobytes()
{
    return StatusKilobytes("VmRSS");
}

// Starts a new peak; false where the kernel does not allow it.
inline bool ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}
