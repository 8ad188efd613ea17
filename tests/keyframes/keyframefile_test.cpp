#include "keyframes/keyframefile.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct PathCase
{
    const char *folder;
    const char *name;
    const char *expected;
};

TEST(KeyFrameFilePath, ReplacesTheExtensionsFirstThreeCharacters)
{
    const PathCase cases[] = {
        {"/kf", "clip.avi", "/kf/clip.vkf"},
        {"/kf/", "clip.avi", "/kf/clip.vkf"},
        {"/kf", "clip.qt", "/kf/clip.vkf"},
        {"/kf", "clip.mpeg", "/kf/clip.vkfg"},
        {"/kf", "a.b.MPG", "/kf/a.b.vkf"},
        {"/kf", "clip", ""},
    };
    for (const PathCase &c : cases)
        EXPECT_EQ(GetKeyFrameFilePath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
            QString::fromUtf8(c.expected))
            << c.name;
}

TEST(KeyFrameFilePath, PicturesCarryFramePlusOne)
{
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c"), QStringLiteral("clip.avi"), 0),
        QStringLiteral("/c/clip1.jpg"));
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c/"), QStringLiteral("clip.avi"), 249),
        QStringLiteral("/c/clip250.jpg"));
    // The low 32 bits, signed.
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c"), QStringLiteral("clip.avi"),
                  std::int64_t(0xFFFFFFFF)),
        QStringLiteral("/c/clip0.jpg"));
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c"), QStringLiteral("clip.avi"),
                  std::int64_t(0x7FFFFFFF)),
        QStringLiteral("/c/clip-2147483648.jpg"));
}

TEST(KeyFrameStore, VideosSharingABaseNameGetNamesOfTheirOwn)
{
    TempFolder videos;
    videos.write(QStringLiteral("a.mpg"), "x");
    videos.write(QStringLiteral("b.avi"), "x");
    // One video of that base name: the plain names.
    EXPECT_EQ(KeyFrameStoreName(videos.path(), QStringLiteral("a.mpg")), QStringLiteral("a.mpg"));
    videos.write(QStringLiteral("a.avi"), "x");
    videos.write(QStringLiteral("a.MOV"), "x");
    videos.write(QStringLiteral("a.jpg"), "x"); // not a video
    const QString first = KeyFrameStoreName(videos.path(), QStringLiteral("a.MOV"));
    const QString second = KeyFrameStoreName(videos.path(), QStringLiteral("a.avi"));
    const QString third = KeyFrameStoreName(videos.path(), QStringLiteral("a.mpg"));
    EXPECT_EQ(first, QStringLiteral("a.MOV"));
    EXPECT_EQ(second, QStringLiteral("a.avi.vkf"));
    EXPECT_EQ(third, QStringLiteral("a.mpg.vkf"));
    EXPECT_EQ(KeyFrameStoreName(videos.path(), QStringLiteral("b.avi")), QStringLiteral("b.avi"));

    const QStringList files = {GetKeyFrameFilePath(QStringLiteral("/k"), first),
        GetKeyFrameFilePath(QStringLiteral("/k"), second),
        GetKeyFrameFilePath(QStringLiteral("/k"), third)};
    EXPECT_EQ(files,
        QStringList({QStringLiteral("/k/a.vkf"), QStringLiteral("/k/a.avi.vkf"),
            QStringLiteral("/k/a.mpg.vkf")}));
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c"), second, 0),
        QStringLiteral("/c/a.avi1.jpg"));
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c"), first, 0), QStringLiteral("/c/a1.jpg"));
}

// Reads a file's records as the strip does: cover, then "frame:label" per record.
struct Read
{
    KeyFrameFileContents contents;
    QStringList records;
};

Read ReadBytes(const TempFolder &folder, const QByteArray &bytes)
{
    Read read;
    read.contents = ReadKeyFrameFile(folder.write(QStringLiteral("clip.vkf"), bytes));
    for (const KeyFrameItem &item : read.contents.items)
        read.records << QStringLiteral("%1:%2").arg(item.m_nFrame).arg(item.m_strLabel);
    return read;
}

TEST(KeyFrameFileRead, RecordsAndFormats)
{
    struct Case
    {
        const char *bytes;
        int cover;
        QStringList records;
        bool wrong;
    };
    const Case cases[] = {
        {"250 Cover image\r\n250 ...\r\n750 ...\r\n", 250, {"250:...", "750:..."}, false},
        {"5 Dummy\n7 a label with  spaces \n", 5, {"7:a label with  spaces "}, false},
        // Blank lines and leading white space are skipped; a sign is read.
        {"\r\n\r\n  3 x\r\n\r\n -4   minus\r\n", 3, {"-4:minus"}, false},
        // Numbers at or above 2^31 come back as their low 32 bits.
        {"1 c\n2147483648 big\n", 1, {"-2147483648:big"}, false},
        // A line without a number: the records before it stay.
        {"1 c\n10 ten\nbad line\n20 twenty\n", 1, {"10:ten"}, true},
        // The Part's emptied label: the next line becomes its text.
        {"1 c\n10 \r\n20 twenty\r\n", 1, {"10:20 twenty"}, false},
        // … and at the end of the file, a number without text.
        {"1 c\n10 ten\n20 \r\n", 1, {"10:ten"}, true},
        // A first line without a number fails at the next read.
        {"Cover\n10 ten\n", -1, {}, true},
        // Digits glued to text.
        {"1 c\n12abc\n", 1, {"12:abc"}, false},
        {"", -1, {}, false},
        {"42", 42, {}, false},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        const Read read = ReadBytes(folder, QByteArray(c.bytes));
        EXPECT_TRUE(read.contents.opened);
        EXPECT_EQ(read.contents.hasCover ? read.contents.cover : -1, c.cover) << c.bytes;
        EXPECT_EQ(read.records, c.records) << c.bytes;
        EXPECT_EQ(read.contents.wrongFormat, c.wrong) << c.bytes;
    }
}

TEST(KeyFrameFileRead, CountsCompleteRecordsWithTheFirstLine)
{
    TempFolder folder;
    EXPECT_EQ(CountKeyFrameRecords(folder.write(
                  QStringLiteral("a.vkf"), "166 Cover image\r\n166 ...\r\n499 ...\r\n832 ...\r\n")),
        4);
    EXPECT_EQ(CountKeyFrameRecords(folder.write(QStringLiteral("b.vkf"), "1 c\n2 x\ngarbage\n3 y\n")), 2);
    EXPECT_EQ(CountKeyFrameRecords(folder.write(QStringLiteral("c.vkf"), "")), 0);
    EXPECT_EQ(CountKeyFrameRecords(folder.file(QStringLiteral("missing.vkf"))), -1);
}

TEST(KeyFrameFileRead, OnlyRegularFilesAreOpened)
{
    TempFolder folder;
    QDir(folder.path()).mkdir(QStringLiteral("dir.vkf"));
    const QString fifo = folder.file(QStringLiteral("fifo.vkf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {folder.file(QStringLiteral("dir.vkf")), fifo,
             QStringLiteral("/dev/zero"), QString()}) {
        EXPECT_FALSE(ReadKeyFrameFile(path).opened) << qPrintable(path);
        EXPECT_EQ(CountKeyFrameRecords(path), -1);
        EXPECT_EQ(ReadCoverFrameFromFile(path), -1);
    }
}

TEST(KeyFrameFileRead, CoverFrame)
{
    TempFolder folder;
    EXPECT_EQ(ReadCoverFrameFromFile(folder.write(QStringLiteral("a.vkf"), "\n\n  -17 Dummy\n")), -17);
    EXPECT_EQ(ReadCoverFrameFromFile(folder.write(QStringLiteral("b.vkf"), "Cover 12\n")), -1);
    EXPECT_EQ(ReadCoverFrameFromFile(folder.write(QStringLiteral("c.vkf"), "3000000000 x\n")),
        static_cast<std::int32_t>(3000000000u));
    EXPECT_EQ(ReadCoverFrameFromFile(folder.file(QStringLiteral("none.vkf"))), -1);
}

TEST(KeyFrameFileWrite, LabelsSurviveAWriteAndARead)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("clip.vkf"));
    const std::vector<KeyFrameItem> items = {{10, QString()}, {20, QStringLiteral("   ")},
        {30, QStringLiteral(" lead")}, {40, QString(QChar(0x00A0)) + QStringLiteral("nb")},
        {50, QStringLiteral("été")}, {60, QStringLiteral("two\nlines")},
        {std::int64_t(1) << 31, QStringLiteral("big")}, {70, QString()}};
    ASSERT_TRUE(WriteKeyFrameFile(path, 7, QStringLiteral("Dummy"), items));
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.startsWith("7 Dummy\r\n10 \xC2\xA0\r\n20 \xC2\xA0   \r\n"));
    EXPECT_TRUE(bytes.endsWith("70 \xC2\xA0\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n-2147483648 big\r\n"));

    const KeyFrameFileContents read = ReadKeyFrameFile(path);
    EXPECT_FALSE(read.wrongFormat);
    EXPECT_EQ(read.cover, 7);
    ASSERT_EQ(read.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        QString expected = items[i].m_strLabel;
        expected.replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(read.items[i].m_strLabel, expected) << i;
        EXPECT_EQ(read.items[i].m_nFrame, static_cast<std::int32_t>(items[i].m_nFrame));
    }
}

TEST(KeyFrameFileWrite, OlderFilesInLatin1StillRead)
{
    TempFolder folder;
    const Read read = ReadBytes(folder, QByteArray("1 c\r\n5 caf\xE9\r\n"));
    EXPECT_EQ(read.records, QStringList({QStringLiteral("5:café")}));
}

TEST(KeyFrameFileWrite, AFailedWriteLeavesTheOldFile)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("clip.vkf"), "5 Dummy\r\n10 keep\r\n");
    // A folder where the temporary file would go next to a file that cannot be replaced.
    QDir(folder.path()).mkdir(QStringLiteral("taken.vkf"));
    EXPECT_FALSE(WriteKeyFrameFile(
        folder.file(QStringLiteral("taken.vkf")), 1, QStringLiteral("Dummy"), {{1, "x"}}));
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("taken.vkf"))).isDir());
    // Under a regular file nothing can be created.
    EXPECT_FALSE(WriteKeyFrameFile(path + QStringLiteral("/sub.vkf"), 1, QStringLiteral("Dummy"), {}));
    EXPECT_EQ(ReadAll(path), QByteArray("5 Dummy\r\n10 keep\r\n"));
    EXPECT_FALSE(WriteKeyFrameFile(QString(), 1, QStringLiteral("Dummy"), {}));
    // Only the target is left: no temporary file stays behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({QStringLiteral("clip.vkf")}));
}

TEST(KeyFrameFileWrite, DefaultKeyFrames)
{
    struct Case
    {
        int frames;
        int number;
        int cover;
        std::vector<std::int64_t> keys;
    };
    const Case cases[] = {
        {1000, 2, 250, {250, 750}},
        {1000, 3, 166, {166, 499, 832}},
        {1, 2, 0, {0, 0}},
        {0, 2, 0, {0, 0}},
        {100, 0, 50, {50}}, // frame.number below 1 counts as 1
    };
    for (const Case &c : cases) {
        const DefaultKeyFrames d = MakeDefaultKeyFrames(c.frames, c.number);
        EXPECT_EQ(d.cover, c.cover) << c.frames << "/" << c.number;
        EXPECT_EQ(d.frames, c.keys) << c.frames << "/" << c.number;
    }
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("clip.vkf"));
    ASSERT_TRUE(WriteDefaultKeyFrameFile(path, 1000, 3));
    EXPECT_EQ(ReadAll(path), QByteArray("166 Cover image\r\n166 ...\r\n499 ...\r\n832 ...\r\n"));
    EXPECT_FALSE(WriteDefaultKeyFrameFile(QString(), 1000, 3));
}

} // namespace
