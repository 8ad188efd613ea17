#include "base/mediakind.h"
#include "platform/dialogs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

INSTANTIATE_TEST_SUITE_P(Names, MediaKindTest,
    ::testing::Values(KindCase {"holiday.JPG", MediaKindImage},
        KindCase {"holiday.jpg", MediaKindImage}, KindCase {"holiday.Jpg", MediaKindOther},
        KindCase {"clip.qt", MediaKindVideo}, KindCase {"CLIP.QT", MediaKindVideo},
        KindCase {"clip.Qt", MediaKindOther}, KindCase {"a.jpeg", MediaKindOther},
        KindCase {"a.mpeg", MediaKindOther}, KindCase {"a.tiff", MediaKindOther},
        KindCase {"a.pcx", MediaKindOther}, KindCase {"a.wmf", MediaKindOther},
        KindCase {"a.b.avi", MediaKindVideo}, KindCase {"avi", MediaKindOther},
        KindCase {"qt", MediaKindOther}, KindCase {".qt", MediaKindVideo},
        KindCase {"/home/u/Film.MOV", MediaKindVideo}, KindCase {"x.dat", MediaKindVideo},
        KindCase {"x.MPG", MediaKindVideo}, KindCase {"x.pmp", MediaKindImage},
        KindCase {"x.PGM", MediaKindImage}, KindCase {"x.ppm", MediaKindImage},
        KindCase {"x.png", MediaKindImage}, KindCase {"x.TGA", MediaKindImage},
        KindCase {"x.emf", MediaKindImage}, KindCase {"x.bmp", MediaKindImage},
        KindCase {"x.gif", MediaKindImage}, KindCase {"x.tif", MediaKindImage},
        KindCase {"été.jpg", MediaKindImage}, KindCase {"", MediaKindOther}));

TEST(IsKnownImageExtension, ExactTwoForms)
{
    for (const char *ext : {".tga", ".TGA", ".jpg", ".JPG", ".emf", ".EMF", ".pmp", ".PMP", ".ppm",
             ".PPM", ".pgm", ".PGM"})
        EXPECT_TRUE(IsKnownImageExtension(QString::fromLatin1(ext))) << ext;
    for (const char *ext : {".gif", ".png", ".bmp", ".tif", ".Jpg", "jpg", ".jpeg", ""})
        EXPECT_FALSE(IsKnownImageExtension(QString::fromLatin1(ext))) << ext;
}

struct PathCase
{
    const char *path;
    const char *expected;
};

TEST(FindExtension, Table)
{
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
        EXPECT_STREQ(FindExtension(utf8.constData()), c.expected) << c.path;
    }
}

TEST(StripFileName, Table)
{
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
    EXPECT_EQ(FileCanBeOpened(file), 0);
    EXPECT_EQ(FileCanBeOpened(empty), 0);
    EXPECT_EQ(FileCanBeOpened(folder.file(QStringLiteral("missing.jpg"))), 1);
    EXPECT_EQ(FileCanBeOpened(folder.file(QStringLiteral("a.jpg/under.jpg"))), 1);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.jpg")));
    EXPECT_EQ(FileCanBeOpened(folder.file(QStringLiteral("folder.jpg"))), 1);
    // A FIFO with no writer: an open for reading would wait for ever.
    const QString fifo = folder.file(QStringLiteral("fifo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(FileCanBeOpened(fifo), 1);
}

TEST(FileCanBeOpened, UnreadableFileCannotBeOpened)
{
    TempFolder folder;
    const QString file = folder.write(QStringLiteral("a.jpg"), "abc");
    QFile(file).setPermissions(QFileDevice::WriteOwner);
    UnprivilegedScope asUser(folder.path());
    EXPECT_EQ(FileCanBeOpened(file), 1);
}

TEST(BrowseForFolder, AsksThroughTheSeam)
{
    ScriptedDialogs dialogs;
    dialogs.answerFolder(QStringLiteral("/tmp"));
    EXPECT_EQ(BrowseForFolder(QStringLiteral("Cache directory")), QStringLiteral("/tmp"));
    EXPECT_EQ(BrowseForFolder(QStringLiteral("Again")), QString()); // cancelled
    EXPECT_EQ(dialogs.folderTitles(),
        (QStringList {QStringLiteral("Cache directory"), QStringLiteral("Again")}));
}
