#pragma once

// Our readers take a path: each input goes to one scratch file of the process first.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

inline QString FuzzInputFile(const std::uint8_t *data, std::size_t size, const char *suffix)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/tovimera-fuzz-")
        + QString::number(::getpid()) + QLatin1String(suffix);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}
