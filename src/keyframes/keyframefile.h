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

// The name the key-frame file and pictures of a video are derived from. Videos of one folder
// that differ only in their extension (a.avi, a.mpg) would share them: the first of them in
// name order keeps its own name, the others answer "name.vkf" (a.mpg.vkf, pictures a.mpg1.jpg
// and so on), which no other video of that folder can produce.
QString KeyFrameStoreName(const QString &videoFolder, const QString &videoName);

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
// so a failed write leaves the old file as it was.
bool WriteKeyFrameFile(const QString &path, int cover, const QString &coverText,
    const std::vector<KeyFrameItem> &items);

// The key frames a video of frameCount frames gets with frame.number K: interval = N / K, the
// cover at trunc(interval × 0.5) and K frames from there, interval apart. K below 1 counts
// as 1.
struct DefaultKeyFrames
{
    int cover = 0;
    std::vector<std::int64_t> frames;
};
DefaultKeyFrames MakeDefaultKeyFrames(std::int32_t frameCount, int frameNumber);

// Writes the default key-frame file ("Cover image", labels "...").
bool WriteDefaultKeyFrameFile(const QString &path, std::int32_t frameCount, int frameNumber);
