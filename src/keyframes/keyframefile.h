#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

// One key frame of a video: its frame number and its label ("..." when the program made it).
struct KeyFrameItem
{
    std::int64_t m_nFrame = 0;
    QString m_strLabel;
};

// The label of a key frame the program creates.
inline QString DefaultKeyFrameLabel()
{
    return QStringLiteral("...");
}

// The key-frame file of a video: the key-frame folder, the name, the extension's first three
// characters replaced by "vkf". Empty for a name without a dot.
QString GetKeyFrameFilePath(const QString &videoName);
QString GetKeyFrameFilePath(const QString &folder, const QString &videoName);

// The picture of one key frame in the thumbnail cache: the name without its extension, then
// frame + 1 (low 32 bits, signed) and ".jpg".
QString GetKeyFramePicturePath(const QString &videoName, std::int64_t frame);
QString GetKeyFramePicturePath(
    const QString &cacheFolder, const QString &videoName, std::int64_t frame);

// The name a video's key-frame file, key-frame pictures and still are derived from, so that two
// video files never share them: the file name, "~", twelve hex digits of a hash of the folder's
// absolute path (links resolved) and ".vkf" (clip.avi in /v gives clip.avi~1a2b3c4d5e6f.vkf,
// pictures clip.avi~1a2b3c4d5e6f11.jpg, still clip.avi~1a2b3c4d5e6f.jpg). A name too long for
// that is cut and the hash takes the whole path. A name without a dot or without a folder is
// given back unchanged.
QString KeyFrameStoreName(const QString &videoFolder, const QString &videoName);
// The name earlier versions used: the file name itself, or "name.vkf" for the videos of one
// folder that followed the first of one base name (a.avi, then a.mpg.vkf).
QString LegacyKeyFrameStoreName(const QString &videoFolder, const QString &videoName);
// Whether something is there under that name, a dangling link included.
bool PathTaken(const QString &path);
// Moves what a video kept under the earlier names to its own: the key-frame file and the
// pictures of its key frames, and the still when no other video of the folder has its base
// name. Nothing moves onto a name that is taken. Gives the store name to use: the old one when
// the old key-frame file is there but cannot move, so its labels are not left behind.
QString AdoptKeyFrameStore(const QString &videoFolder, const QString &videoName,
    const QString &keyFolder, const QString &cacheFolder);

// The cover frame number from the first line of the video's key-frame file; -1 when the file
// does not open or its first line holds no number.
int ReadCoverFrame(const QString &videoName);
int ReadCoverFrameFromFile(const QString &path);

// Opens a key-frame file for reading: only a regular file (a pipe or a device would block or
// never end). False when it cannot be read.
bool OpenKeyFrameFile(QFile &file, const QString &path);

// Reads the records of a key-frame file one by one: a number (white space first, line breaks
// included, then an optional sign and digits), white space, and the rest of the line as text.
// Lines end in CR LF or LF.
class KeyFrameFileReader
{
public:
    enum Result {
        Record, // a number and at least one character of text
        End, // the end of the file before a number
        WrongFormat, // no number, or a number without text
    };

    explicit KeyFrameFileReader(QIODevice &device)
        : m_device(device)
    { }

    // number: the record's number as the file's 32-bit value; text: the raw text (no line end).
    // On WrongFormat number is set when one was read (hasNumber).
    Result Read(std::int32_t *number, QByteArray *text, bool *hasNumber = nullptr);

private:
    // The next character with CR LF read as LF; -1 at the end.
    int Get();
    void Unget(int c);

    QIODevice &m_device;
    int m_pushed = -2;
};

// A label as it is written: the escape character U+00A0 goes in front of a label that is
// empty, starts with white space or starts with U+00A0 itself, so that reading skips no part
// of it (an empty label would otherwise join the next line). Other programs show the escape as
// a blank. Line breaks in a label become spaces.
QByteArray EncodeKeyFrameLabel(const QString &label);
// The label of a record's text: UTF-8 (Latin-1 when it is not valid UTF-8), one leading
// U+00A0 removed.
QString DecodeKeyFrameLabel(const QByteArray &text);

// Counts the complete records of the file, the first line included; -1 when it cannot be read.
int CountKeyFrameRecords(const QString &path);

// What the file holds: the cover from line 1 (unchanged when it has no number) and the key
// frames in file order up to the first bad record.
struct KeyFrameFileContents
{
    bool opened = false;
    bool hasCover = false;
    int cover = -1;
    std::vector<KeyFrameItem> items;
    bool wrongFormat = false;
};
KeyFrameFileContents ReadKeyFrameFile(const QString &path);

// Writes a whole key-frame file: "cover coverText" and one "frame label" line per key frame,
// CR LF line ends, frames as their low 32 bits. Written beside the target and renamed over it,
// so a failed write leaves the old file as it was; only where the folder forbids the file
// beside it is the target rewritten in place.
bool WriteKeyFrameFile(const QString &path, int cover, const QString &coverText,
    const std::vector<KeyFrameItem> &items);

// The most key frames a new video gets: each is a picture to take and a cell to keep, a hundred
// stay a few seconds of grabs and a few megabytes on any video, and their ticks on the time
// line stay apart. "Number of frames" in the preferences holds frame.number to 1 … this.
inline constexpr int kMaxDefaultKeyFrames = 100;

// The key frames a video of frameCount frames gets with frame.number K: interval = N / K, the
// cover at trunc(interval × 0.5) and K frames from there, interval apart. K counts as 1 below
// 1 and as kMaxDefaultKeyFrames above it (a profile written before the bound).
struct DefaultKeyFrames
{
    int cover = 0;
    std::vector<std::int64_t> frames;
};
DefaultKeyFrames MakeDefaultKeyFrames(std::int32_t frameCount, int frameNumber);

// Writes the default key-frame file ("Cover image", labels "...").
bool WriteDefaultKeyFrameFile(const QString &path, std::int32_t frameCount, int frameNumber);
