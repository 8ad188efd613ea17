#include "keyframes/keyframefile.h"

#include "base/mediakind.h"
#include "base/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

// Overwrites the three characters after the last dot, appending what is missing.
QString ReplaceExtension(QString path, QLatin1String three)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    for (int k = 0; k < 3; ++k) {
        const qsizetype at = dot + 1 + k;
        if (at < path.size())
            path[at] = QLatin1Char(three[k]);
        else
            path += QLatin1Char(three[k]);
    }
    return path;
}

bool IsSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr char16_t kLabelEscape = 0x00A0;

} // namespace

QString GetKeyFrameFilePath(const QString &folder, const QString &videoName)
{
    return ReplaceExtension(WithSeparator(folder) + videoName, QLatin1String("vkf"));
}

QString GetKeyFrameFilePath(const QString &videoName)
{
    return GetKeyFrameFilePath(AppSettings().frame.pathName, videoName);
}

QString GetKeyFramePicturePath(
    const QString &cacheFolder, const QString &videoName, std::int64_t frame)
{
    const qsizetype dot = videoName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? videoName : videoName.left(dot);
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(frame + 1));
    const QString name = stem + QString::number(number) + QStringLiteral(".xxx");
    return ReplaceExtension(WithSeparator(cacheFolder) + name, QLatin1String("jpg"));
}

QString GetKeyFramePicturePath(const QString &videoName, std::int64_t frame)
{
    return GetKeyFramePicturePath(AppSettings().thumbnail.pathName, videoName, frame);
}

QString KeyFrameStoreName(const QString &videoFolder, const QString &videoName)
{
    const qsizetype dot = videoName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || videoFolder.isEmpty() || GetMediaKind(videoName) != MediaKindVideo)
        return videoName;
    // Probing the few video extensions is cheaper than listing a large folder for every video.
    static const std::array<const char *, 10> kVideoExtensions
        = {"avi", "AVI", "dat", "DAT", "mov", "MOV", "mpg", "MPG", "qt", "QT"};
    const QString stem = WithSeparator(videoFolder) + videoName.left(dot + 1);
    for (const char *extension : kVideoExtensions) {
        const QString sibling = videoName.left(dot + 1) + QLatin1String(extension);
        if (sibling < videoName && GetMediaKind(sibling) == MediaKindVideo
            && QFileInfo(stem + QLatin1String(extension)).isFile())
            return videoName + QStringLiteral(".vkf");
    }
    return videoName;
}

bool OpenKeyFrameFile(QFile &file, const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

int KeyFrameFileReader::Get()
{
    int c;
    if (m_pushed != -2) {
        c = m_pushed;
        m_pushed = -2;
        return c;
    }
    char ch;
    if (!m_device.getChar(&ch))
        return -1;
    c = static_cast<unsigned char>(ch);
    if (c == '\r') {
        char next;
        if (m_device.getChar(&next)) {
            if (next == '\n')
                return '\n';
            m_device.ungetChar(next);
        }
    }
    return c;
}

void KeyFrameFileReader::Unget(int c)
{
    m_pushed = c;
}

KeyFrameFileReader::Result KeyFrameFileReader::Read(
    std::int32_t *number, QByteArray *text, bool *hasNumber)
{
    if (hasNumber)
        *hasNumber = false;
    text->clear();
    int c = Get();
    while (IsSpace(c))
        c = Get();
    if (c < 0)
        return End;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = Get();
    }
    if (c < '0' || c > '9') {
        Unget(c);
        return WrongFormat;
    }
    // Saturates like a 64-bit long, then keeps the low 32 bits, as the file's numbers are.
    std::uint64_t value = 0;
    bool overflow = false;
    for (; c >= '0' && c <= '9'; c = Get()) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (UINT64_C(0x7FFFFFFFFFFFFFFF) - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    const std::int64_t wide = overflow
        ? (negative ? INT64_MIN : INT64_MAX)
        : (negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
    *number = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide & 0xFFFFFFFF));
    if (hasNumber)
        *hasNumber = true;
    while (IsSpace(c))
        c = Get();
    while (c >= 0 && c != '\n') {
        text->append(static_cast<char>(c));
        c = Get();
    }
    return text->isEmpty() ? WrongFormat : Record;
}

QByteArray EncodeKeyFrameLabel(const QString &label)
{
    QString text = label;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.isEmpty() || text.front().isSpace() || text.front() == QChar(kLabelEscape))
        text.prepend(QChar(kLabelEscape));
    return text.toUtf8();
}

QString DecodeKeyFrameLabel(const QByteArray &text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString label = utf8.decode(text);
    if (utf8.hasError())
        label = QString::fromLatin1(text);
    if (label.startsWith(QChar(kLabelEscape)))
        label.remove(0, 1);
    return label;
}

int ReadCoverFrameFromFile(const QString &path)
{
    QFile file;
    if (!OpenKeyFrameFile(file, path))
        return -1;
    KeyFrameFileReader reader(file);
    std::int32_t number = -1;
    QByteArray text;
    bool hasNumber = false;
    reader.Read(&number, &text, &hasNumber);
    return hasNumber ? number : -1;
}

int ReadCoverFrame(const QString &videoName)
{
    return ReadCoverFrameFromFile(GetKeyFrameFilePath(videoName));
}

int CountKeyFrameRecords(const QString &path)
{
    QFile file;
    if (!OpenKeyFrameFile(file, path))
        return -1;
    KeyFrameFileReader reader(file);
    std::int32_t number;
    QByteArray text;
    int count = 0;
    while (reader.Read(&number, &text) == KeyFrameFileReader::Record)
        ++count;
    return count;
}

KeyFrameFileContents ReadKeyFrameFile(const QString &path)
{
    KeyFrameFileContents contents;
    QFile file;
    if (!OpenKeyFrameFile(file, path))
        return contents;
    contents.opened = true;
    KeyFrameFileReader reader(file);
    std::int32_t number = 0;
    QByteArray text;
    bool hasNumber = false;
    // Only the number of line 1 counts; a line without one fails again at the next read.
    reader.Read(&number, &text, &hasNumber);
    if (hasNumber) {
        contents.hasCover = true;
        contents.cover = number;
    }
    KeyFrameFileReader::Result result;
    while ((result = reader.Read(&number, &text)) == KeyFrameFileReader::Record)
        contents.items.push_back({number, DecodeKeyFrameLabel(text)});
    contents.wrongFormat = result == KeyFrameFileReader::WrongFormat;
    return contents;
}

bool WriteKeyFrameFile(const QString &path, int cover, const QString &coverText,
    const std::vector<KeyFrameItem> &items)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray out = QByteArray::number(cover) + ' ' + coverText.toUtf8() + "\r\n";
    for (const KeyFrameItem &item : items) {
        const auto frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.m_nFrame));
        out += QByteArray::number(frame) + ' ' + EncodeKeyFrameLabel(item.m_strLabel) + "\r\n";
    }
    if (file.write(out) != out.size())
        return false;
    return file.commit();
}

DefaultKeyFrames MakeDefaultKeyFrames(std::int32_t frameCount, int frameNumber)
{
    const int k = std::max(frameNumber, 1);
    const std::int32_t interval = frameCount / k;
    DefaultKeyFrames frames;
    frames.cover = static_cast<int>(interval * 0.5);
    for (int i = 0; i < k; ++i)
        frames.frames.push_back(std::int64_t(frames.cover) + std::int64_t(i) * interval);
    return frames;
}

bool WriteDefaultKeyFrameFile(const QString &path, std::int32_t frameCount, int frameNumber)
{
    const DefaultKeyFrames defaults = MakeDefaultKeyFrames(frameCount, frameNumber);
    std::vector<KeyFrameItem> items;
    for (std::int64_t frame : defaults.frames)
        items.push_back({frame, DefaultKeyFrameLabel()});
    return WriteKeyFrameFile(path, defaults.cover, QStringLiteral("Cover image"), items);
}
