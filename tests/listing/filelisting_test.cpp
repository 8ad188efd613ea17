/*
 * Exercises the folder-listing helpers on real files in temporary folders and on hand-built
 * records. ReadDirectoryEntries reads a folder's entries, and MakeFileItem turns each one into a
 * FileItem or rejects it under a view mode; the Listed helper chains the two. CompareItems, the
 * text formatters and the path builders are pure functions, checked by their outputs alone.
 * FileItem times are nanoseconds since the epoch, so every date here is converted from
 * milliseconds by multiplying by 1000000.
 */
#include "base/settings.h"
#include "keyframes/keyframefile.h"
#include "listing/filelisting.h"
#include "support/test_support.h"
#include "thumbnails/thumbbuild.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>

namespace {

// Writes an 8 by 6 green image as PNG so the file carries a genuine PNG signature, unlike the text
// files named .png set beside it, and returns its full path.
QString PngFile(const TempFolder &folder, const QString &name)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString path = folder.file(name);
    image.save(path, "PNG");
    return path;
}

// std::sort compares QString by UTF-16 code units, so uppercase names come first: "CLIP.Mp4" and
// "IMG_1.HEIC" sort ahead of "clip.avi" in the expected lists below.
std::vector<QString> Listed(const QString &folder, const QString &viewMode)
{
    std::vector<QString> names;
    for (const DirEntry &entry : ReadDirectoryEntries(folder)) {
        FileItem item;
        if (MakeFileItem(entry, folder, viewMode, item))
            names.push_back(item.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

FileItem Item(const char *name, quint64 size = 0, qint64 modified = 0,
    MediaKind kind = MediaKindOther, bool isDir = false)
{
    FileItem item;
    item.name = item.label = QString::fromUtf8(name);
    item.size = size;
    item.modified = modified;
    item.kind = kind;
    item.isDir = isDir;
    return item;
}

} // namespace

TEST(ReadDirectoryEntries, DotEntriesFirstAndNoParentAtTheRoot)
{
    TempFolder folder;
    folder.write(QStringLiteral("a.avi"), "x");
    const std::vector<DirEntry> entries = ReadDirectoryEntries(folder.path());
    // One file plus "." and "..", with the dot entries ahead of it, gives three entries.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, QStringLiteral("."));
    EXPECT_EQ(entries[1].name, QStringLiteral(".."));
    EXPECT_TRUE(entries[1].isDir);
    const std::vector<DirEntry> root = ReadDirectoryEntries(QStringLiteral("/"));
    EXPECT_TRUE(std::none_of(
        root.begin(), root.end(), [](const DirEntry &e) { return e.name == QLatin1String(".."); }));
    // ok starts true so the check proves the call clears it for a folder that does not exist.
    bool ok = true;
    EXPECT_TRUE(ReadDirectoryEntries(folder.file(QStringLiteral("missing")), &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(ReadDirectoryEntries, NamesComeInNameOrderWithoutRegardToCase)
{
    TempFolder folder;
    for (const char *name : {"b.jpg", "C.avi", "a.png", "B.jpg", "sub", "A10.jpg", "a2.jpg"})
        folder.write(QString::fromUtf8(name), "x");
    QStringList names;
    for (const DirEntry &entry : ReadDirectoryEntries(folder.path()))
        names << entry.name;
    // Names compare character by character after case folding, not by number. "a.png" precedes
    // "A10.jpg" since '.' sorts below '1', and "A10.jpg" precedes "a2.jpg" since '1' sorts below
    // '2'. "B.jpg" and "b.jpg" fold equal, and the uppercase one comes first.
    EXPECT_EQ(names, (QStringList {".", "..", "a.png", "A10.jpg", "a2.jpg", "B.jpg", "b.jpg",
                         "C.avi", "sub"}));
}

TEST(MakeFileItem, FiltersOfTheViewMode)
{
    TempFolder folder;
    folder.write(QStringLiteral("clip.avi"), "not really a video");
    folder.write(QStringLiteral("notes.txt"), "text");
    folder.write(QStringLiteral("README"), "no dot");
    PngFile(folder, QStringLiteral("real.png"));
    folder.write(QStringLiteral("fake.png"), "not a png");
    folder.write(QStringLiteral("fake.tga"), "tga files have no signature");
    // Names as phones and cameras write them: any case, longer extensions. A JPEG, a HEIC or a
    // raw file stays in on its name as .jpg files do; a TIFF must be one.
    folder.write(QStringLiteral("mixed.Jpg"), "a damaged photograph");
    folder.write(QStringLiteral("CLIP.Mp4"), "a phone's clip");
    folder.write(QStringLiteral("IMG_1.HEIC"), "a phone's picture");
    folder.write(QStringLiteral("dsc.Nef"), "a camera's raw file");
    folder.write(QStringLiteral("fake.tiff"), "not a tiff");
    PngFile(folder, QStringLiteral("real.PNG"));
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    QDir(folder.path()).mkdir(QStringLiteral("dir.with.dots"));

    using Names = std::vector<QString>;
    const QString dots = QStringLiteral("..");
    const QString sub = QStringLiteral("sub");
    const QString dotted = QStringLiteral("dir.with.dots");
    // "." is never listed, "README" has no dot and "notes.txt" is no media type. "fake.png" and
    // "fake.tiff" fail their content check, while "fake.tga" stays because its type has no
    // signature. Folders, dotted or not, and ".." pass in every mode.
    EXPECT_EQ(Listed(folder.path(), kViewModeAll),
        (Names {dots, QStringLiteral("CLIP.Mp4"), QStringLiteral("IMG_1.HEIC"),
            QStringLiteral("clip.avi"), dotted, QStringLiteral("dsc.Nef"),
            QStringLiteral("fake.tga"), QStringLiteral("mixed.Jpg"), QStringLiteral("real.PNG"),
            QStringLiteral("real.png"), sub}));
    // "clip.avi" holds plain text yet is listed, so clips pass on their extension alone.
    EXPECT_EQ(Listed(folder.path(), kViewModeVideo),
        (Names {dots, QStringLiteral("CLIP.Mp4"), QStringLiteral("clip.avi"), dotted, sub}));
    EXPECT_EQ(Listed(folder.path(), kViewModeImage),
        (Names {dots, QStringLiteral("IMG_1.HEIC"), dotted, QStringLiteral("dsc.Nef"),
            QStringLiteral("fake.tga"), QStringLiteral("mixed.Jpg"), QStringLiteral("real.PNG"),
            QStringLiteral("real.png"), sub}));
    // Any other value lets every entry with a dot in, other files too.
    EXPECT_EQ(Listed(folder.path(), QStringLiteral("All")),
        (Names {dots, QStringLiteral("CLIP.Mp4"), QStringLiteral("IMG_1.HEIC"),
            QStringLiteral("clip.avi"), dotted, QStringLiteral("dsc.Nef"),
            QStringLiteral("fake.tga"), QStringLiteral("mixed.Jpg"), QStringLiteral("notes.txt"),
            QStringLiteral("real.PNG"), QStringLiteral("real.png"), sub}));
}

TEST(MakeFileItem, RecordFields)
{
    TempFolder folder;
    folder.write(QStringLiteral("clip.avi"), QByteArray(3000, 'v'));
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    for (const DirEntry &entry : ReadDirectoryEntries(folder.path())) {
        FileItem item;
        if (!MakeFileItem(entry, folder.path(), kViewModeAll, item))
            continue;
        EXPECT_EQ(item.label, item.name);
        EXPECT_EQ(item.folder, folder.path());
        if (item.name == QLatin1String("clip.avi")) {
            EXPECT_EQ(item.kind, MediaKindVideo);
            EXPECT_FALSE(item.isDir);
            EXPECT_EQ(item.size, 3000u);
            EXPECT_EQ(item.thumbIndex, 0);
            // The file was just written, so its time must lie within 600 seconds, 600 * 10^9 ns,
            // of now.
            const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
            EXPECT_LT(std::abs(now - item.modified), qint64(600) * 1000000000);
        } else {
            // Only ".." and "sub" reach here; folders get MediaKindNone and thumbIndex 1, where
            // the video gets 0.
            EXPECT_TRUE(item.isDir) << item.name.toStdString();
            EXPECT_EQ(item.kind, MediaKindNone);
            EXPECT_EQ(item.thumbIndex, 1);
        }
    }
}

TEST(CompareItems, FourCriteria)
{
    // big holds 5 << 32 = 21474836480 bytes, beyond any 32-bit size.
    const FileItem dir = Item("zeta", 0, 50, MediaKindNone, true);
    const FileItem image = Item("Beta.jpg", 4096, 30, MediaKindImage);
    const FileItem video = Item("alpha.avi", 1, 10, MediaKindVideo);
    const FileItem other = Item("gamma.txt", 0, 20, MediaKindOther);
    const FileItem big = Item("big.avi", quint64(5) << 32, 40, MediaKindVideo);
    std::vector<FileItem> items {dir, image, video, other, big};
    auto order = [&](int criterion) {
        std::vector<FileItem> sorted = items;
        std::stable_sort(
            sorted.begin(), sorted.end(), [criterion](const FileItem &a, const FileItem &b) {
                return CompareItems(a, b, criterion) < 0;
            });
        std::vector<QString> names;
        for (const FileItem &item : sorted)
            names.push_back(item.name);
        return names;
    };
    using Names = std::vector<QString>;
    // Case is ignored, so "Beta.jpg" falls between "alpha.avi" and "big.avi".
    EXPECT_EQ(order(SortByName),
        (Names {QStringLiteral("alpha.avi"), QStringLiteral("Beta.jpg"), QStringLiteral("big.avi"),
            QStringLiteral("gamma.txt"), QStringLiteral("zeta")}));
    // Zero-byte entries first; sizes of 4 GB and more compare by their whole value.
    EXPECT_EQ(order(SortBySize),
        (Names {QStringLiteral("zeta"), QStringLiteral("gamma.txt"), QStringLiteral("alpha.avi"),
            QStringLiteral("Beta.jpg"), QStringLiteral("big.avi")}));
    EXPECT_EQ(order(SortByModified),
        (Names {QStringLiteral("alpha.avi"), QStringLiteral("gamma.txt"),
            QStringLiteral("Beta.jpg"), QStringLiteral("big.avi"), QStringLiteral("zeta")}));
    // The folder comes first, then the image, the videos and the other file. The two videos
    // compare equal, and the stable sort keeps alpha before big.
    EXPECT_EQ(order(SortByType),
        (Names {QStringLiteral("zeta"), QStringLiteral("Beta.jpg"), QStringLiteral("alpha.avi"),
            QStringLiteral("big.avi"), QStringLiteral("gamma.txt")}));
    // An unknown criterion, 7, makes any pair compare equal.
    EXPECT_EQ(CompareItems(image, video, 7), 0);
    EXPECT_EQ(CompareItems(Item("ABC"), Item("abc"), SortByName), 0);
    EXPECT_LT(CompareItems(Item("a_"), Item("aB"), SortByName), 0); // '_' < 'b' after folding
}

TEST(Texts, SizeDateTypeAndToolTip)
{
    // SizeText gives whole kilobytes plus one: 0 and 1023 give 1 and 1024 gives 2. 5 << 32 bytes
    // is 20971520 KB, which gives 20971521 with no 32-bit wrap.
    EXPECT_EQ(SizeText(0), QStringLiteral("1"));
    EXPECT_EQ(SizeText(1023), QStringLiteral("1"));
    EXPECT_EQ(SizeText(1024), QStringLiteral("2"));
    EXPECT_EQ(SizeText(quint64(5) << 32), QStringLiteral("20971521"));
    // The date reads month unpadded, day as two digits and a two-digit year.
    const qint64 march5 = QDateTime(QDate(2000, 3, 5), QTime(12, 0)).toMSecsSinceEpoch() * 1000000;
    EXPECT_EQ(DateText(march5), QStringLiteral("3/05/00"));
    const qint64 december
        = QDateTime(QDate(2026, 12, 31), QTime(8, 0)).toMSecsSinceEpoch() * 1000000;
    EXPECT_EQ(DateText(december), QStringLiteral("12/31/26"));

    FileItem video = Item("clip.avi", 2048, march5, MediaKindVideo);
    video.width = 320;
    video.height = 240;
    EXPECT_EQ(TypeText(video), QStringLiteral("video"));
    // Lines are joined with CR LF: name, size "3 Kb" (2048 / 1024 + 1), date, then a video's
    // dimensions. A folder leaves out the size line.
    EXPECT_EQ(FileToolTipText(video), QStringLiteral("clip.avi\r\n3 Kb\r\n3/05/00\r\n320 x 240"));
    const FileItem dir = Item("sub", 0, march5, MediaKindNone, true);
    EXPECT_EQ(TypeText(dir), QStringLiteral("dir"));
    EXPECT_EQ(FileToolTipText(dir), QStringLiteral("sub\r\n3/05/00"));
    const FileItem other = Item("x.txt", 0, march5, MediaKindOther);
    EXPECT_EQ(TypeText(other), QString());
    EXPECT_EQ(FileToolTipText(other), QStringLiteral("x.txt\r\n1 Kb\r\n3/05/00"));
    EXPECT_EQ(CountText(3, 0), QStringLiteral("3 img  0 vdo"));
    EXPECT_EQ(FoundText(0), QStringLiteral("Found 0"));
}

TEST(Paths, ParentFolderAndStillPath)
{
    // A trailing slash is dropped before the last segment is cut; "/" is its own parent.
    EXPECT_EQ(ParentFolder(QStringLiteral("/home/u/pics")), QStringLiteral("/home/u"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/home/u/pics/")), QStringLiteral("/home/u"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/home")), QStringLiteral("/"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/")), QStringLiteral("/"));
    const QString cache = QStringLiteral("/c/cache");
    // Up to three characters after the last dot are replaced by "jpg", so "clip.mpeg" keeps its
    // fourth and gives "clip.jpgg".
    EXPECT_EQ(
        GetVideoStillPath(cache, QStringLiteral("clip.avi")), QStringLiteral("/c/cache/clip.jpg"));
    EXPECT_EQ(
        GetVideoStillPath(cache, QStringLiteral("clip.qt")), QStringLiteral("/c/cache/clip.jpg"));
    EXPECT_EQ(GetVideoStillPath(cache + QLatin1Char('/'), QStringLiteral("a.b.MPG")),
        QStringLiteral("/c/cache/a.b.jpg"));
    EXPECT_EQ(GetVideoStillPath(cache, QStringLiteral("clip.mpeg")),
        QStringLiteral("/c/cache/clip.jpgg"));
    EXPECT_EQ(GetVideoStillPath(QStringLiteral("/no.dots"), QStringLiteral("clip")),
        QStringLiteral("/no.jpgs/clip")); // the last dot of the whole path, as it stands
    // With no dot in the path the result is empty.
    EXPECT_EQ(GetVideoStillPath(QStringLiteral("/c"), QStringLiteral("clip")), QString());
}

TEST(CoverFrame, ReadsTheFirstNumber)
{
    TempFolder folder;
    struct
    {
        const char *content;
        int cover;
    } cases[] = {
        {"250 Cover image\r\n250 ...\r\n750 ...\r\n", 250},
        {"\r\n\r\n  -7 Dummy\r\n", -7},
        {"+12 Dummy\n", 12},
        {"4294967295 Dummy\n", -1}, // low 32 bits
        {"4294967296 Dummy\n", 0},
        {"99999999999999999999999 Dummy\n", -1}, // saturates, then the low bits
        {"Cover 250\n", -1},
        {"", -1},
        {"-\n", -1},
    };
    // The first integer is read past blank lines, spaces and a sign, then cut to 32 bits: 2^32 - 1
    // reads as -1 and 2^32 as 0. Text first, an empty file, a lone sign or a missing file give -1.
    for (const auto &c : cases) {
        const QString path = folder.write(QStringLiteral("clip.vkf"), QByteArray(c.content));
        EXPECT_EQ(ReadCoverFrameFromFile(path), c.cover) << c.content;
    }
    EXPECT_EQ(ReadCoverFrameFromFile(folder.file(QStringLiteral("none.vkf"))), -1);
    // Key-frame paths follow the still-path rule with "vkf".
    EXPECT_EQ(GetKeyFrameFilePath(QStringLiteral("/k"), QStringLiteral("clip.mpeg")),
        QStringLiteral("/k/clip.vkfg"));
    EXPECT_EQ(GetKeyFrameFilePath(QStringLiteral("/k/"), QStringLiteral("clip.qt")),
        QStringLiteral("/k/clip.vkf"));
    EXPECT_EQ(GetKeyFrameFilePath(QStringLiteral("/k"), QStringLiteral("clip")), QString());
}
