/*
 * Checks how file names are classed as image, video or other by their extension, and compares the
 * program's media table with lists kept here. It also checks that the open-dialog filters and MIME
 * types are built from that table. The path helpers FindExtension, StripFileName and
 * StripExtension are tested on tables of paths. FileCanBeOpened is tested on files, folders, FIFOs
 * and unreadable files, and BrowseForFolder is driven through ScriptedDialogs.
 */
#include "base/mediakind.h"
#include "platform/dialogs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

#include <QDir>
#include <QFile>

struct KindCase
{
    const char *name;
    MediaKind kind;
};

class MediaKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(MediaKindTest, ClassifiesByTail)
{
    EXPECT_EQ(GetMediaKind(QString::fromUtf8(GetParam().name)), GetParam().kind) << GetParam().name;
}

// A bare ".qt" is a video because the part after the dot counts even with nothing before it, while
// "qt" without a dot is other. U+212A (Kelvin sign) and U+0130 would become ASCII letters under
// Unicode case folding, and must not match "mkv" or "its". A trailing space or slash also defeats
// the match.
INSTANTIATE_TEST_SUITE_P(Names, MediaKindTest,
    ::testing::Values(KindCase {"holiday.JPG", MediaKindImage},
        KindCase {"holiday.jpg", MediaKindImage}, KindCase {"holiday.Jpg", MediaKindImage},
        KindCase {"clip.qt", MediaKindVideo}, KindCase {"CLIP.QT", MediaKindVideo},
        KindCase {"clip.Qt", MediaKindVideo}, KindCase {"a.jpeg", MediaKindImage},
        KindCase {"a.mpeg", MediaKindVideo}, KindCase {"a.tiff", MediaKindImage},
        KindCase {"a.pcx", MediaKindOther}, KindCase {"a.wmf", MediaKindOther},
        KindCase {"a.b.avi", MediaKindVideo}, KindCase {"avi", MediaKindOther},
        KindCase {"qt", MediaKindOther}, KindCase {".qt", MediaKindVideo},
        KindCase {"/home/u/Film.MOV", MediaKindVideo}, KindCase {"x.dat", MediaKindVideo},
        KindCase {"x.MPG", MediaKindVideo}, KindCase {"x.pmp", MediaKindImage},
        KindCase {"x.PGM", MediaKindImage}, KindCase {"x.ppm", MediaKindImage},
        KindCase {"x.png", MediaKindImage}, KindCase {"x.TGA", MediaKindImage},
        KindCase {"x.emf", MediaKindImage}, KindCase {"x.bmp", MediaKindImage},
        KindCase {"x.gif", MediaKindImage}, KindCase {"x.tif", MediaKindImage},
        KindCase {"été.jpg", MediaKindImage}, KindCase {"", MediaKindOther},
        // Only the whole tail counts, and only ASCII letters fold.
        KindCase {"x.mp4.txt", MediaKindOther}, KindCase {"mp4", MediaKindOther},
        KindCase {"x.jpgx", MediaKindOther}, KindCase {"x.jp", MediaKindOther},
        KindCase {"x.m2t", MediaKindOther}, KindCase {"xmts", MediaKindOther},
        KindCase {"x.m\u212Av", MediaKindOther}, KindCase {"x.\u0130ts", MediaKindOther},
        KindCase {"x.heic ", MediaKindOther}, KindCase {"folder.mkv/", MediaKindOther}));

namespace {

// What a phone, a camera or a download writes, as the user expects it shown: the kinds are
// listed here independently of the program's table, so a missing row fails.
const std::vector<const char *> kImages = {"jpg", "jpeg", "jpe", "jfif", "tif", "tiff", "heic",
    "heif", "avif", "dng", "cr2", "cr3", "nef", "arw", "orf", "rw2", "raf", "pef", "srw", "pmp",
    "gif", "pgm", "ppm", "png", "tga", "emf", "bmp", "webp", "jxl", "svg", "svgz"};
// For each extension, the test below requires GetMediaKind to report video in every case form.
const std::vector<const char *> kVideos = {"qt", "mov", "avi", "mpg", "mpeg", "dat", "mp4", "m4v",
    "mkv", "webm", "mts", "m2ts", "ts", "3gp", "wmv", "ogv", "vob"};

// The extension as written in every case form a file system shows.
QStringList CaseForms(const QString &extension)
{
    QString capital = extension;
    // This assumes a non-empty extension, which holds for every entry in both lists.
    capital[0] = capital[0].toUpper();
    // For "jpg" the five forms are jpg, JPG, Jpg, JpG (even indexes raised) and jPg (even indexes
    // lowered from JPG).
    QString alternating = extension;
    for (qsizetype i = 0; i < alternating.size(); i += 2)
        alternating[i] = alternating[i].toUpper();
    QString inverse = extension.toUpper();
    for (qsizetype i = 0; i < inverse.size(); i += 2)
        inverse[i] = inverse[i].toLower();
    return {extension, extension.toUpper(), capital, alternating, inverse};
}

bool Listed(const QString &extension)
{
    for (const auto *list : {&kImages, &kVideos}) {
        for (const char *entry : *list) {
            // Table rows carry the leading dot, so it is added to each list entry before
            // comparing.
            if (extension == QLatin1Char('.') + QLatin1String(entry))
                return true;
        }
    }
    return false;
}

} // namespace

TEST(MediaTable, EveryExtensionInEveryCaseIsItsKind)
{
    // Each form is tried on a bare name and on a path with a dot in the folder and a space in the
    // name, so only the last dot of the file name may decide the kind.
    for (const auto &[list, kind] :
        {std::pair {&kImages, MediaKindImage}, std::pair {&kVideos, MediaKindVideo}}) {
        for (const char *extension : *list) {
            for (const QString &form : CaseForms(QString::fromLatin1(extension))) {
                EXPECT_EQ(GetMediaKind(QStringLiteral("holiday.") + form), kind)
                    << form.toStdString();
                EXPECT_EQ(GetMediaKind(QStringLiteral("/a.b/DSC 0001.") + form), kind)
                    << form.toStdString();
            }
        }
    }
    // The table holds nothing else.
    for (const MediaExtension &row : MediaExtensions())
        EXPECT_TRUE(Listed(QString::fromLatin1(row.extension))) << row.extension;
}

TEST(MediaTable, OpenFiltersListTheTableWithAllMediaFirst)
{
    const QStringList filters = MediaOpenFilters();
    ASSERT_GE(filters.size(), 4);
    ASSERT_TRUE(filters.first().startsWith(QStringLiteral("All media (")))
        << filters.first().toStdString();
    EXPECT_EQ(filters.last(), QStringLiteral("All Files (*)"));
    // This takes the text inside the last parentheses. For "JPEG Files (*.jpg *.jpeg *.jpe
    // *.jfif)", mid drops the "(" and the final ")", and the split yields four patterns. It
    // assumes the filter ends with ")".
    const auto patternsOf = [](const QString &filter) {
        const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
        return filter.mid(open + 1, filter.size() - open - 2)
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const QStringList all = patternsOf(filters.first());
    QStringList grouped;
    for (const QString &filter : filters.mid(1, filters.size() - 2)) {
        if (!filter.startsWith(QLatin1Char('-')))
            grouped << patternsOf(filter);
    }
    for (const auto *list : {&kImages, &kVideos}) {
        for (const char *extension : *list) {
            const QString pattern = QStringLiteral("*.") + QLatin1String(extension);
            // Exactly once in each: a repeated pattern fails as surely as a missing one.
            EXPECT_EQ(all.count(pattern), 1) << extension;
            EXPECT_EQ(grouped.count(pattern), 1) << extension;
        }
    }
    // Nothing the table does not call media, and each pattern once.
    EXPECT_EQ(all.size(), qsizetype(MediaExtensions().size()));
    EXPECT_EQ(grouped.size(), all.size());
    EXPECT_FALSE(all.contains(QStringLiteral("*.pcx")));
    EXPECT_FALSE(all.contains(QStringLiteral("*.wmf")));
    // Images before videos.
    const qsizetype jpeg
        = filters.indexOf(QStringLiteral("JPEG Files (*.jpg *.jpeg *.jpe *.jfif)"));
    // Index 1 or later: the JPEG group comes after the all-media entry.
    EXPECT_GE(jpeg, 1);
    EXPECT_LT(jpeg, filters.indexOf(QStringLiteral("MPEG-4 Files (*.mp4 *.m4v *.3gp)")));
}

TEST(MediaTable, MimeTypesClaimThePhoneAndCameraFiles)
{
    const QStringList types = MediaMimeTypes();
    for (const char *type : {"image/jpeg", "image/png", "image/tiff", "image/heif", "image/avif",
             "image/x-adobe-dng", "image/x-canon-cr2", "image/x-nikon-nef", "video/mp4",
             "video/quicktime", "video/x-msvideo", "video/mpeg", "video/x-matroska", "video/webm",
             "video/mp2t", "video/3gpp"})
        EXPECT_EQ(types.count(QLatin1String(type)), 1) << type;
    // Every type must be under image/ or video/, so nothing else is claimed.
    for (const QString &type : types)
        EXPECT_TRUE(
            type.startsWith(QLatin1String("image/")) || type.startsWith(QLatin1String("video/")))
            << type.toStdString();
}

TEST(IsKnownImageExtension, KeptByNameInAnyCase)
{
    // The argument is an extension with its dot, matched in any case. A bare name or a whole file
    // name is rejected.
    for (const char *ext :
        {".tga", ".TGA", ".jpg", ".JPG", ".Jpg", ".emf", ".EMF", ".pmp", ".PMP", ".ppm", ".PPM",
            ".pgm", ".PGM", ".jpeg", ".JPEG", ".heic", ".Avif", ".dng", ".NEF", ".cr3", ".raf"})
        EXPECT_TRUE(IsKnownImageExtension(QString::fromLatin1(ext))) << ext;
    // The content test decides these; videos and names are no extensions.
    for (const char *ext :
        {".gif", ".png", ".bmp", ".tif", ".tiff", "jpg", ".mp4", ".avi", "x.jpg", ""})
        EXPECT_FALSE(IsKnownImageExtension(QString::fromLatin1(ext))) << ext;
}

struct PathCase
{
    const char *path;
    const char *expected;
};

TEST(FindExtension, Table)
{
    // Only a dot in the last path component counts, and a dot followed by a space yields nothing.
    // "trailing." gives just ".".
    const PathCase cases[] = {
        {"/photos.old/readme", ""},
        {"/a/name. with space", ""},
        {"x.tar.gz", ".gz"},
        {"noext", ""},
        {"/a/b/c.JPG", ".JPG"},
        {"trailing.", "."},
        {"/dir.x/file.y", ".y"},
        {"été.péché.png", ".png"},
        {"", ""},
    };
    for (const PathCase &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FindExtension(path), QString::fromUtf8(c.expected)) << c.path;
        // The UTF-8 form points at the same place.
        const QByteArray utf8 = path.toUtf8();
        // The char overload returns a pointer into the given bytes. For "été.péché.png" the byte
        // offset differs from the character offset, but the text found is the same.
        EXPECT_STREQ(FindExtension(utf8.constData()), c.expected) << c.path;
    }
}

TEST(StripFileName, Table)
{
    // The last slash and what follows it are dropped, except that a leading root slash is kept:
    // "/tool" becomes "/".
    const PathCase cases[] = {
        {"/prog/tool.exe", "/prog"},
        {"tool.exe", "t"},
        {"/tool", "/"},
        {"/a/b/", "/a/b"},
        {"a/b", "a"},
        {"x", "x"},
        {"", ""},
    };
    for (const PathCase &c : cases) {
        QString path = QString::fromUtf8(c.path);
        StripFileName(path);
        EXPECT_EQ(path, QString::fromUtf8(c.expected)) << c.path;
    }
}

TEST(StripExtension, Table)
{
    // Only the last extension goes: "x.tar.gz" keeps ".tar".
    const PathCase cases[]
        = {{"/a/photo.jpg", "/a/photo"}, {"x.tar.gz", "x.tar"}, {"noext", "n"}, {".x", "."}};
    for (const PathCase &c : cases) {
        QString path = QString::fromUtf8(c.path);
        StripExtension(path);
        EXPECT_EQ(path, QString::fromUtf8(c.expected)) << c.path;
    }
}

TEST(FileCanBeOpened, ZeroMeansExists)
{
    TempFolder folder;
    const QString file = folder.write(QStringLiteral("a.jpg"), "abc");
    const QString empty = folder.write(QStringLiteral("empty.jpg"), "");
    // 0 means a regular file that opens, even an empty one. A missing path, a path under a file, a
    // folder and a FIFO all give 1.
    EXPECT_EQ(FileCanBeOpened(file), 0);
    EXPECT_EQ(FileCanBeOpened(empty), 0);
    EXPECT_EQ(FileCanBeOpened(folder.file(QStringLiteral("missing.jpg"))), 1);
    EXPECT_EQ(FileCanBeOpened(folder.file(QStringLiteral("a.jpg/under.jpg"))), 1);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.jpg")));
    EXPECT_EQ(FileCanBeOpened(folder.file(QStringLiteral("folder.jpg"))), 1);
    // A FIFO with no writer: an open for reading would wait for ever.
    const QString fifo = folder.file(QStringLiteral("fifo.jpg"));
    // The call must return 1 without blocking, even though nothing ever writes to the FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(FileCanBeOpened(fifo), 1);
}

TEST(FileCanBeOpened, UnreadableFileCannotBeOpened)
{
    TempFolder folder;
    const QString file = folder.write(QStringLiteral("a.jpg"), "abc");
    // Only the write bit is left. The check runs unprivileged, since a privileged process could
    // read the file despite the missing read bit.
    QFile(file).setPermissions(QFileDevice::WriteOwner);
    UnprivilegedScope asUser(folder.path());
    EXPECT_EQ(FileCanBeOpened(file), 1);
}

TEST(BrowseForFolder, AsksThroughTheSeam)
{
    ScriptedDialogs dialogs;
    // Only one answer is scripted, so the second call finds none and returns an empty string, as a
    // cancelled dialog would.
    dialogs.answerFolder(QStringLiteral("/tmp"));
    EXPECT_EQ(BrowseForFolder(QStringLiteral("Cache directory")), QStringLiteral("/tmp"));
    EXPECT_EQ(BrowseForFolder(QStringLiteral("Again")), QString()); // cancelled
    EXPECT_EQ(dialogs.folderTitles(),
        (QStringList {QStringLiteral("Cache directory"), QStringLiteral("Again")}));
}
