#include "keyframes/keyframefile.h"

#include "app/settings.h"

#include <QDir>
#include <QFile>

#include <cstdint>

QString GetKeyFrameFilePath(const QString &folder, const QString &videoName)
{
    QString path = folder;
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    path += videoName;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString vkf = QStringLiteral("vkf");
    for (int k = 0; k < 3; ++k) {
        const qsizetype at = dot + 1 + k;
        if (at < path.size())
            path[at] = vkf.at(k);
        else
            path += vkf.at(k);
    }
    return path;
}

QString GetKeyFrameFilePath(const QString &videoName)
{
    return GetKeyFrameFilePath(AppSettings().frame.pathName, videoName);
}

int ReadCoverFrameFromFile(const QString &path)
{
    if (path.isEmpty())
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The number of "%ld": white space (line breaks too), a sign, digits. Only the start of the
    // file is needed; a line of blanks longer than this block is not a number anyway.
    const QByteArray head = file.read(4096);
    qsizetype i = 0;
    while (i < head.size() && (head.at(i) == ' ' || (head.at(i) >= '\t' && head.at(i) <= '\r')))
        ++i;
    bool negative = false;
    if (i < head.size() && (head.at(i) == '+' || head.at(i) == '-')) {
        negative = head.at(i) == '-';
        ++i;
    }
    if (i >= head.size() || head.at(i) < '0' || head.at(i) > '9')
        return -1;
    // Saturates like the C library's long, then keeps the low 32 bits.
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < head.size() && head.at(i) >= '0' && head.at(i) <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(head.at(i) - '0');
        if (value > (UINT64_C(0x7FFFFFFFFFFFFFFF) - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    std::int64_t number = overflow
        ? (negative ? INT64_MIN : INT64_MAX)
        : (negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number & 0xFFFFFFFF));
}

int ReadCoverFrame(const QString &videoName)
{
    return ReadCoverFrameFromFile(GetKeyFrameFilePath(videoName));
}
