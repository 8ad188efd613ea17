/*
 * These tests check how key-frame data is named, moved, read and written for each video. The path
 * functions derive the `.vkf` file, the still and the numbered JPEG pictures from a store name.
 * `KeyFrameStoreName` gives every video file its own store name, and `AdoptKeyFrameStore` moves
 * files left under the older file-name-based names over to it. The reader takes the first line as
 * the cover and each later "frame label" line as a record, and the writer either replaces the file
 * whole or rewrites it in place. Permission cases run inside `UnprivilegedScope` on a
 * `TempFolder`.
 */
#include "keyframes/keyframefile.h"
#include "support/filesizelimit.h"
#include "support/test_support.h"
#include "thumbnails/thumbbuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One folder and video name, with the key-frame path expected for them; an empty expected path
// means the name gets no key-frame file.
struct PathCase
{
    const char *folder;
    const char *name;
    const char *expected;
};

// The cases show that the last extension's first three characters become "vkf" and anything after
// them stays: "mpeg" gives "vkfg", and "qt" is padded to "vkf". A name without a dot gives an
// empty path, and a folder's trailing '/' is not doubled.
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

// The picture name is the name without its last extension, then frame + 1, then ".jpg", so frame
// 249 gives "clip250.jpg".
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
    // 0x7FFFFFFF plus one wraps to -2147483648, the same way 0xFFFFFFFF (read as -1) plus one
    // gives 0 above.
    EXPECT_EQ(GetKeyFramePicturePath(QStringLiteral("/c"), QStringLiteral("clip.avi"),
                  std::int64_t(0x7FFFFFFF)),
        QStringLiteral("/c/clip-2147483648.jpg"));
}

// Only video extensions count here, so "a.jpg" does not make "a" a shared base name.
TEST(KeyFrameStore, EarlierVersionsNamedThemAfterTheFileName)
{
    TempFolder videos;
    videos.write(QStringLiteral("a.mpg"), "x");
    videos.write(QStringLiteral("b.avi"), "x");
    // One video of that base name: the plain names.
    EXPECT_EQ(
        LegacyKeyFrameStoreName(videos.path(), QStringLiteral("a.mpg")), QStringLiteral("a.mpg"));
    videos.write(QStringLiteral("a.avi"), "x");
    videos.write(QStringLiteral("a.MOV"), "x");
    videos.write(QStringLiteral("a.jpg"), "x"); // not a video
    // "a.MOV" keeps the plain name because 'M' sorts before 'a', so the name order is
    // case-sensitive; the others get ".vkf" appended.
    const QString first = LegacyKeyFrameStoreName(videos.path(), QStringLiteral("a.MOV"));
    const QString second = LegacyKeyFrameStoreName(videos.path(), QStringLiteral("a.avi"));
    const QString third = LegacyKeyFrameStoreName(videos.path(), QStringLiteral("a.mpg"));
    EXPECT_EQ(first, QStringLiteral("a.MOV"));
    EXPECT_EQ(second, QStringLiteral("a.avi.vkf"));
    EXPECT_EQ(third, QStringLiteral("a.mpg.vkf"));
    EXPECT_EQ(
        LegacyKeyFrameStoreName(videos.path(), QStringLiteral("b.avi")), QStringLiteral("b.avi"));

    // An appended ".vkf" survives the extension swap unchanged ("a.avi.vkf"), while its picture
    // base keeps ".avi" ("a.avi1.jpg") and so never meets "a1.jpg".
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

// `KeyFrameStoreName` must keep every derived path of every video apart: across cards, across
// extensions, across picture numbers and for names cut short.
TEST(KeyFrameStore, TwoVideoFilesNeverShareAName)
{
    TempFolder root;
    const QString card1 = root.file(QStringLiteral("card1"));
    const QString card2 = root.file(QStringLiteral("card2"));
    QDir().mkpath(card1);
    QDir().mkpath(card2);
    // These two names differ only in their last letters, so a shortened store name must still tell
    // them apart.
    const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".avi");
    const QString longOther = QString(299, QLatin1Char('x')) + QStringLiteral("y.avi");
    // Clips a camera numbers alike on every card, extensions of one base name, names whose
    // pictures met before (clip frame 12 and clip1 frame 2 were both clip13.jpg), and names
    // too long to keep whole.
    const std::vector<std::pair<QString, QString>> videos
        = {{card1, QStringLiteral("MVI_0001.MOV")}, {card2, QStringLiteral("MVI_0001.MOV")},
            {card1, QStringLiteral("a.avi")}, {card1, QStringLiteral("a.mpg")},
            {card1, QStringLiteral("clip.avi")}, {card1, QStringLiteral("clip1.avi")},
            {card1, longName}, {card1, longOther}, {card2, longName}};
    QStringList names;
    QSet<QString> paths;
    // Seven paths per video (key-frame file, still and five pictures); a set smaller than this
    // count means two paths met.
    qsizetype expected = 0;
    for (const auto &[folder, name] : videos) {
        const QString store = KeyFrameStoreName(folder, name);
        names << store;
        // The same file gives the same name again, also through a trailing separator.
        EXPECT_EQ(KeyFrameStoreName(folder + QLatin1Char('/'), name), store) << qPrintable(name);
        // Frame -3 gives the suffix "-2"; with the 3-byte "/c/" prefix, this keeps the file name
        // itself within 255 bytes.
        EXPECT_LE(GetKeyFramePicturePath(QStringLiteral("/c"), store, -3).toUtf8().size(), 255 + 3);
        paths << GetKeyFrameFilePath(QStringLiteral("/s"), store)
              << GetVideoStillPath(QStringLiteral("/s"), store);
        // Under the old naming, clip frame 11 and clip1 frame 1 were both "clip12.jpg"; these
        // frames reach such pairs.
        for (std::int64_t frame : {0, 1, 11, 12, 129})
            paths << GetKeyFramePicturePath(QStringLiteral("/s"), store, frame);
        expected += 7;
        // Long names cannot be kept whole, so only short ones must show the video name before the
        // '~'.
        if (name.size() < 100) {
            EXPECT_TRUE(store.startsWith(name + QLatin1Char('~'))) << qPrintable(store);
        }
    }
    EXPECT_EQ(paths.size(), expected) << qPrintable(names.join(QLatin1Char(' ')));

    // A folder reached through a link is the same folder.
    const QString link = root.file(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(card1, link));
    // names[2] is card1's "a.avi", so the link resolves to the same store name.
    EXPECT_EQ(KeyFrameStoreName(link, QStringLiteral("a.avi")), names[2]);
    // A name without a dot has no key-frame file, as before.
    EXPECT_EQ(KeyFrameStoreName(card1, QStringLiteral("clip")), QStringLiteral("clip"));
}

// What an earlier version left for one video: its key-frame file, pictures and still under the
// video's file name, in the key-frame and cache folders.
struct LegacyStore
{
    // `root` must be declared before the path members, because their initializers call
    // `root.file`.
    TempFolder root;
    QString videos = root.file(QStringLiteral("videos"));
    QString keys = root.file(QStringLiteral("keys"));
    QString cache = root.file(QStringLiteral("cache"));

    LegacyStore()
    {
        root.write(QStringLiteral("videos/clip.avi"), "x");
        // A key-frame file under the old name: cover 7, then records for frames 10 and 30.
        root.write(QStringLiteral("keys/clip.vkf"), "7 Dummy\r\n10 goal\r\n30 ...\r\n");
        // Pictures are numbered frame + 1, so clip11 and clip31 hold frames 10 and 30.
        root.write(QStringLiteral("cache/clip11.jpg"), "ten");
        root.write(QStringLiteral("cache/clip31.jpg"), "thirty");
        // The still under the old name, named after the base name without an extension.
        root.write(QStringLiteral("cache/clip.jpg"), "still");
    }
    QString store() const { return KeyFrameStoreName(videos, QStringLiteral("clip.avi")); }
    // This moves what the old names held to the store name and returns the name the video now
    // uses.
    QString Adopt() const
    {
        return AdoptKeyFrameStore(videos, QStringLiteral("clip.avi"), keys, cache);
    }
};

// After adoption, the key-frame file, both pictures and the still are all read through the new
// store name.
TEST(KeyFrameStore, AVideoTakesOverWhatItsOldNamesHeld)
{
    LegacyStore legacy;
    EXPECT_EQ(legacy.Adopt(), legacy.store());
    const QString store = legacy.store();
    EXPECT_EQ(ReadAll(GetKeyFrameFilePath(legacy.keys, store)),
        QByteArray("7 Dummy\r\n10 goal\r\n30 ...\r\n"));
    EXPECT_EQ(ReadAll(GetKeyFramePicturePath(legacy.cache, store, 10)), QByteArray("ten"));
    EXPECT_EQ(ReadAll(GetKeyFramePicturePath(legacy.cache, store, 30)), QByteArray("thirty"));
    EXPECT_EQ(ReadAll(GetVideoStillPath(legacy.cache, store)), QByteArray("still"));
    // Moved, not copied: the same clip of another card finds nothing of this one's.
    EXPECT_EQ(QDir(legacy.keys).entryList(QDir::Files).size(), 1);
    // One key-frame file and three cache files remain, so the old copies are gone.
    EXPECT_EQ(QDir(legacy.cache).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFile::exists(legacy.keys + QStringLiteral("/clip.vkf")));
    // Taken once: a second call changes nothing.
    legacy.root.write(QStringLiteral("keys/clip.vkf"), "1 Dummy\r\n");
    // A new file under the old name is ignored once the store name already holds the data.
    EXPECT_EQ(legacy.Adopt(), store);
    EXPECT_EQ(ReadAll(GetKeyFrameFilePath(legacy.keys, store)),
        QByteArray("7 Dummy\r\n10 goal\r\n30 ...\r\n"));
}

// Here `clip.avi` and `clip.mpg` share the base name "clip", so the old still `clip.jpg` belonged
// to both.
TEST(KeyFrameStore, AStillSharedByTwoVideosStaysWhereItIs)
{
    LegacyStore legacy;
    // a.avi and a.mpg shared one still: neither may take it as its own.
    legacy.root.write(QStringLiteral("videos/clip.mpg"), "x");
    EXPECT_EQ(legacy.Adopt(), legacy.store());
    // The still is not moved.
    EXPECT_FALSE(QFile::exists(GetVideoStillPath(legacy.cache, legacy.store())));
    EXPECT_EQ(ReadAll(legacy.cache + QStringLiteral("/clip.jpg")), QByteArray("still"));
    // The key-frame file was this video's alone (the first of the two in name order).
    EXPECT_TRUE(QFile::exists(GetKeyFrameFilePath(legacy.keys, legacy.store())));
}

// The keys folder loses owner write permission, so the key-frame file cannot be moved out of it.
TEST(KeyFrameStore, AnOldFileThatCannotMoveIsStillUsed)
{
    LegacyStore legacy;
    const QString keys = legacy.keys;
    QFile::setPermissions(
        keys, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QString used;
    {
        UnprivilegedScope unprivileged(legacy.root.path());
        used = legacy.Adopt();
    }
    // Write permission comes back after the scope ends, so the temporary folder can be removed
    // again.
    QFile::setPermissions(keys, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // When the move fails, the old name is returned and the file stays readable there.
    EXPECT_EQ(used, QStringLiteral("clip.avi"));
    EXPECT_EQ(ReadAll(keys + QStringLiteral("/clip.vkf")),
        QByteArray("7 Dummy\r\n10 goal\r\n30 ...\r\n"));
}

// Reads a file's records as the strip does: cover, then "frame:label" per record.
struct Read
{
    // The parsed file: cover, items and the opened and wrongFormat flags.
    KeyFrameFileContents contents;
    QStringList records;
};

// Each call overwrites "clip.vkf" in the folder, reads it back and formats each item as
// "frame:label".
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
        // -1 stands for "no cover".
        int cover;
        QStringList records;
        // This is the `wrongFormat` flag expected for the case.
        bool wrong;
    };
    // The first line gives the cover and its label is dropped. Leading white space after a number
    // is dropped, but trailing white space stays. A number followed only by white space takes the
    // next line as its label. A lone "42" is a cover without records.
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
        // `hasCover` is mapped to -1 so it compares with the case's cover column.
        EXPECT_EQ(read.contents.hasCover ? read.contents.cover : -1, c.cover) << c.bytes;
        EXPECT_EQ(read.records, c.records) << c.bytes;
        EXPECT_EQ(read.contents.wrongFormat, c.wrong) << c.bytes;
    }
}

// The cover line counts as a record: four for the cover plus three keys. In "b.vkf", counting
// stops at "garbage", leaving "1 c" and "2 x". An empty file gives 0 and a missing file gives -1.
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

// Opening a FIFO that has no writer for reading blocks, and /dev/zero never ends, so only regular
// files may be read. Each reader answers "not opened" or -1 for these and for an empty path.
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

// Blank lines and leading spaces come before the cover, and a sign is accepted. A first word that
// is not a number gives -1. 3000000000 comes back as its low 32 bits, -1294967296.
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
    // The labels cover the edge cases: empty, all spaces, leading space, leading no-break space,
    // non-ASCII, an embedded newline, and a frame past 32 bits.
    const std::vector<KeyFrameItem> items = {{10, QString()}, {20, QStringLiteral("   ")},
        {30, QStringLiteral(" lead")}, {40, QString(QChar(0x00A0)) + QStringLiteral("nb")},
        {50, QStringLiteral("été")}, {60, QStringLiteral("two\nlines")},
        {std::int64_t(1) << 31, QStringLiteral("big")}, {70, QString()}};
    ASSERT_TRUE(WriteKeyFrameFile(path, 7, QStringLiteral("Dummy"), items));
    const QByteArray bytes = ReadAll(path);
    // Empty and all-space labels are written with a leading U+00A0 in UTF-8, so no line is a bare
    // number and spaces. Otherwise the reader would drop the spaces or take the next line as the
    // label.
    EXPECT_TRUE(bytes.startsWith("7 Dummy\r\n10 \xC2\xA0\r\n20 \xC2\xA0   \r\n"));
    EXPECT_TRUE(bytes.endsWith("70 \xC2\xA0\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n-2147483648 big\r\n"));

    const KeyFrameFileContents read = ReadKeyFrameFile(path);
    EXPECT_FALSE(read.wrongFormat);
    EXPECT_EQ(read.cover, 7);
    ASSERT_EQ(read.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        QString expected = items[i].m_strLabel;
        // A record is one line, so a newline in a label comes back as a space.
        expected.replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(read.items[i].m_strLabel, expected) << i;
        // Frame 2^31 is written and read as its low 32 bits, -2147483648.
        EXPECT_EQ(read.items[i].m_nFrame, static_cast<std::int32_t>(items[i].m_nFrame));
    }
}

TEST(KeyFrameFileWrite, OlderFilesInLatin1StillRead)
{
    TempFolder folder;
    // Byte 0xE9 alone is not valid UTF-8, so it is read as Latin-1.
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

TEST(KeyFrameFileWrite, ReplacedWholeWhereTheFolderAllowsInPlaceOnlyWhereNot)
{
    const auto readOnlyFolder
        = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    const auto openFolder = readOnlyFolder | QFile::WriteOwner | QFile::WriteOther;
    const auto openFile
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther;
    struct Case
    {
        const char *what;
        QFile::Permissions folder;
        QFile::Permissions file;
        rlim_t sizeLimit; // 0: none; else a full disk past that many bytes
        bool written;
        bool replaced; // a new file took the name (a second link keeps the old text)
    } cases[] = {
        {"open folder", openFolder, openFile, 0, true, true},
        {"read-only folder", readOnlyFolder, openFile, 0, true, false},
        {"read-only folder and file", readOnlyFolder, QFile::ReadOwner | QFile::ReadOther, 0, false,
            false},
        {"full disk", openFolder, openFile, 8, false, false},
    };
    for (const Case &c : cases) {
        TempFolder root;
        const QString folder = root.file(QStringLiteral("keys"));
        // Each case starts from a fresh folder with the old text.
        const QString path = root.write(QStringLiteral("keys/clip.vkf"), "5 Dummy\r\n10 old\r\n");
        const QString link = root.file(QStringLiteral("link.vkf"));
        // A hard link shares the file. If the writer puts a new file under the name, the link
        // keeps the old text; if it writes in place, the link shows the new text.
        ASSERT_EQ(
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        QFile::setPermissions(path, c.file);
        QFile::setPermissions(folder, c.folder);
        bool written = false;
        {
            UnprivilegedScope unprivileged(root.path());
            std::unique_ptr<FileSizeLimit> full;
            // The new text, "1 Dummy\r\n2 new\r\n", is 16 bytes, so an 8-byte limit makes the
            // write fail partway through.
            if (c.sizeLimit)
                full = std::make_unique<FileSizeLimit>(c.sizeLimit);
            written = WriteKeyFrameFile(path, 1, QStringLiteral("Dummy"), {{2, "new"}});
        }
        // Opening the folder again lets the checks below and the cleanup run.
        QFile::setPermissions(folder, openFolder);
        EXPECT_EQ(written, c.written) << c.what;
        const QByteArray now = ReadAll(path);
        EXPECT_EQ(
            now, written ? QByteArray("1 Dummy\r\n2 new\r\n") : QByteArray("5 Dummy\r\n10 old\r\n"))
            << c.what;
        // "read-only folder" can only write in place, so its link sees the change.
        EXPECT_EQ(ReadAll(link) == now, !c.replaced) << c.what;
        // `Hidden` is included so that a leftover dot-named temporary file would also show up.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("clip.vkf")}))
            << c.what;
    }
}

// The cases fit step = frames / number, with keys at step/2 + i·step and the cover on the first
// key. For 1000/3, step 333 gives 166, 499 and 832. With 0 or 1 frames the step is 0, so every key
// is 0.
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
    // The cover line is labelled "Cover image" and each key "...".
    EXPECT_EQ(ReadAll(path), QByteArray("166 Cover image\r\n166 ...\r\n499 ...\r\n832 ...\r\n"));
    EXPECT_FALSE(WriteDefaultKeyFrameFile(QString(), 1000, 3));
}

} // namespace
