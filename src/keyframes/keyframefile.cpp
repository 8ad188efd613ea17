/*
 * Names and stores a video's key frames: a .vkf text file in the key-frame folder and one JPEG per
 * frame in the cache folder, both named from a store name. KeyFrameStoreName derives that name
 * from the video's folder, and AdoptKeyFrameStore moves existing files over to it. The file holds
 * a cover line, then one line per item; each line is a 32-bit number, a space and text, ended by
 * CRLF. KeyFrameFileReader reads one record per call with a single pushed-back character, and
 * WriteKeyFrameFile writes the whole file through QSaveFile.
 */
#include "keyframes/keyframefile.h"

#include "base/mediakind.h"
#include "base/settings.h"
#include "thumbnails/thumbbuild.h"

#include <QCryptographicHash>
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
    // A path without a dot gives an empty string; clip.m and clip.avi both become clip.vkf.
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
    // Matches the C locale's isspace, so line ends also count as space.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Goes in front of any label that Read would otherwise lose, because Read skips whitespace after
// the number and rejects a line with no text.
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
    // Picture names count from 1 and wrap as 32-bit numbers: clip.avi and frame 249 give
    // clip250.jpg.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(frame + 1));
    // The ".xxx" suffix gives ReplaceExtension a dot after the number, even when the stem holds
    // dots of its own.
    const QString name = stem + QString::number(number) + QStringLiteral(".xxx");
    return ReplaceExtension(WithSeparator(cacheFolder) + name, QLatin1String("jpg"));
}

QString GetKeyFramePicturePath(const QString &videoName, std::int64_t frame)
{
    return GetKeyFramePicturePath(AppSettings().thumbnail.pathName, videoName, frame);
}

namespace {

// The extensions a video of the same base name can have: probing them is cheaper than listing
// a large folder for every video.
constexpr std::array<const char *, 10> kVideoExtensions
    = {"avi", "AVI", "dat", "DAT", "mov", "MOV", "mpg", "MPG", "qt", "QT"};

} // namespace

QString LegacyKeyFrameStoreName(const QString &videoFolder, const QString &videoName)
{
    const qsizetype dot = videoName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || videoFolder.isEmpty() || GetMediaKind(videoName) != MediaKindVideo)
        return videoName;
    const QString stem = WithSeparator(videoFolder) + videoName.left(dot + 1);
    for (const char *extension : kVideoExtensions) {
        const QString sibling = videoName.left(dot + 1) + QLatin1String(extension);
        // Only a sibling that sorts before this name counts: with a.avi present, a.mpg gets
        // a.mpg.vkf, which GetKeyFrameFilePath keeps as it is, while the first-sorting video keeps
        // a.vkf.
        if (sibling < videoName && GetMediaKind(sibling) == MediaKindVideo
            && QFileInfo(stem + QLatin1String(extension)).isFile())
            return videoName + QStringLiteral(".vkf");
    }
    return videoName;
}

namespace {

// The folder as one path whichever way it was reached: links resolved where it exists.
QString AbsoluteFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the cleaned absolute path is
    // used then.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString ShortHash(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Room for the hash, a frame number and ".jpg" within a file name of 255 bytes.
constexpr qsizetype kLongestStoredName = 200;

} // namespace

QString KeyFrameStoreName(const QString &videoFolder, const QString &videoName)
{
    if (videoFolder.isEmpty() || !videoName.contains(QLatin1Char('.')))
        return videoName;
    const QString folder = AbsoluteFolder(videoFolder);
    QString name = videoName;
    QString hash;
    // A name of up to 200 UTF-8 bytes stays whole, followed by "~", 12 hex digits of the folder's
    // SHA-1 and ".vkf".
    if (name.toUtf8().size() <= kLongestStoredName) {
        hash = ShortHash(folder);
    } else {
        // A cut name no longer tells files apart: the hash takes the whole name.
        hash = ShortHash(WithSeparator(folder) + videoName);
        while (name.toUtf8().size() > kLongestStoredName)
            name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return name + QLatin1Char('~') + hash + QStringLiteral(".vkf");
}

bool PathTaken(const QString &path)
{
    // A dangling link is something in the way too.
    return !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
}

namespace {

// Moves a file to a free name; false when nothing moved.
bool MoveTo(const QString &from, const QString &to)
{
    // Anything already at the target, even a dangling link, blocks the move.
    if (from.isEmpty() || to.isEmpty() || PathTaken(to) || !QFileInfo(from).isFile())
        return false;
    return QFile::rename(from, to);
}

// Whether the folder holds another video of the same base name (a.avi beside a.mpg).
bool HasVideoOfSameBaseName(const QString &videoFolder, const QString &videoName)
{
    const qsizetype dot = videoName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString stem = videoName.left(dot + 1);
    for (const char *extension : kVideoExtensions) {
        const QString sibling = stem + QLatin1String(extension);
        if (sibling != videoName && GetMediaKind(sibling) == MediaKindVideo
            && QFileInfo(WithSeparator(videoFolder) + sibling).isFile())
            return true;
    }
    return false;
}

} // namespace

QString AdoptKeyFrameStore(const QString &videoFolder, const QString &videoName,
    const QString &keyFolder, const QString &cacheFolder)
{
    const QString name = KeyFrameStoreName(videoFolder, videoName);
    if (name == videoName)
        return name;
    // The still was shared by every video of one base name: only a lone one takes it.
    const QString newStill = GetVideoStillPath(cacheFolder, name);
    // The still moves only when nothing holds the new name and no other video shares the base
    // name.
    if (!PathTaken(newStill) && !HasVideoOfSameBaseName(videoFolder, videoName))
        MoveTo(GetVideoStillPath(cacheFolder, videoName), newStill);
    const QString newFile = GetKeyFrameFilePath(keyFolder, name);
    // A store already under the new name wins, and any legacy file is left where it is.
    if (PathTaken(newFile))
        return name;
    const QString legacy = LegacyKeyFrameStoreName(videoFolder, videoName);
    const QString oldFile = GetKeyFrameFilePath(keyFolder, legacy);
    if (!QFileInfo(oldFile).isFile())
        return name;
    // The old file is read before it moves, because its frame numbers name the pictures that must
    // follow it.
    const KeyFrameFileContents contents = ReadKeyFrameFile(oldFile);
    if (!contents.opened)
        return name;
    // Where the old file cannot move, this video goes on with it rather than without its labels.
    if (!QFile::rename(oldFile, newFile))
        return legacy;
    // Each picture moves on its own; one that cannot move keeps its legacy name, and nothing is
    // undone.
    for (const KeyFrameItem &item : contents.items)
        MoveTo(GetKeyFramePicturePath(cacheFolder, legacy, item.m_nFrame),
            GetKeyFramePicturePath(cacheFolder, name, item.m_nFrame));
    return name;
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
    // -2 marks an empty push-back slot, because -1 (end of data) can itself be pushed back.
    if (m_pushed != -2) {
        c = m_pushed;
        m_pushed = -2;
        return c;
    }
    char ch;
    if (!m_device.getChar(&ch))
        return -1;
    c = static_cast<unsigned char>(ch);
    // CRLF becomes LF; a lone CR is returned as it is, and the character after it goes back to the
    // device.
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
    // There is one slot, so a second Unget before a Get replaces the first.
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
        // The character is kept, so the next Read stops at the same place and returns WrongFormat
        // again.
        Unget(c);
        return WrongFormat;
    }
    // Saturates like a 64-bit long, then keeps the low 32 bits, as the file's numbers are.
    std::uint64_t value = 0;
    bool overflow = false;
    for (; c >= '0' && c <= '9'; c = Get()) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Digits after an overflow are still read, so the text starts after the whole number.
        if (value > (UINT64_C(0x7FFFFFFFFFFFFFFF) - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    // Twenty nines saturate to INT64_MAX, whose low 32 bits give −1; a negative overflow gives 0;
    // 4294967297 gives 1.
    const std::int64_t wide = overflow
        ? (negative ? INT64_MIN : INT64_MAX)
        : (negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
    *number = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide & 0xFFFFFFFF));
    if (hasNumber)
        *hasNumber = true;
    // This skip also crosses line ends, so the text is empty only when nothing but whitespace
    // follows up to the end of the data.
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
    // The escape is added to empty labels and to labels that start with whitespace or with the
    // escape itself; DecodeKeyFrameLabel strips exactly one.
    if (text.isEmpty() || text.front().isSpace() || text.front() == QChar(kLabelEscape))
        text.prepend(QChar(kLabelEscape));
    return text.toUtf8();
}

QString DecodeKeyFrameLabel(const QByteArray &text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString label = utf8.decode(text);
    // Bytes that are not valid UTF-8 are read as Latin-1, one character per byte.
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
    // Tests hasNumber rather than the result, so a cover number with no text after it still
    // counts.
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
    // The cover line counts as a record too, and counting stops at the first line that is not a
    // record.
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
    // Items read before a bad line are kept; wrongFormat tells the caller that reading stopped
    // early.
    contents.wrongFormat = result == KeyFrameFileReader::WrongFormat;
    return contents;
}

bool WriteKeyFrameFile(const QString &path, int cover, const QString &coverText,
    const std::vector<KeyFrameItem> &items)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    // Unbuffered: a buffered write that meets a full disk is reported as whole, and the commit
    // would put the cut file in place of the old one.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!file.open(mode)) {
        // A folder that forbids the temporary file: the file itself is rewritten in place.
        file.setDirectWriteFallback(true);
        if (!file.open(mode))
            return false;
    }
    // The cover text is written as raw UTF-8, without the label escape.
    QByteArray out = QByteArray::number(cover) + ' ' + coverText.toUtf8() + "\r\n";
    for (const KeyFrameItem &item : items) {
        // Frames are cut to 32 bits, the width the reader gives back.
        const auto frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.m_nFrame));
        out += QByteArray::number(frame) + ' ' + EncodeKeyFrameLabel(item.m_strLabel) + "\r\n";
    }
    // write may accept only part of the data, so the loop goes on from the count written; a result
    // of zero or less ends the save without a commit.
    for (qsizetype done = 0; done < out.size();) {
        const qint64 written = file.write(out.constData() + done, out.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return file.commit();
}

DefaultKeyFrames MakeDefaultKeyFrames(std::int32_t frameCount, int frameNumber)
{
    // frameCount 1000 and frameNumber 4 give interval 250, cover 125 and frames 125, 375, 625 and
    // 875; fewer frames than k make every frame 0.
    const int k = std::clamp(frameNumber, 1, kMaxDefaultKeyFrames);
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
