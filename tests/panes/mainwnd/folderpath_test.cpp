/*
 * Tests the folder path helpers. ListSubFolders, HasSubFolders and FolderPathExists read real
 * entries under a TempFolder. JoinFolder, SplitFolderPath and MatchFolderName work on strings
 * alone.
 */
#include "panes/mainwnd/folderpath.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(ListSubFolders, FoldersOnlyHiddenIncludedSortedWithoutRegardToCase)
{
    TempFolder folder;
    // Alpha and ALPHA differ only in case, so the test checks both that the sort ignores case and
    // that both names are kept.
    for (const char *name : {"beta", "Alpha", ".hidden", "gamma", "ALPHA", "Delta"})
        QDir(folder.path()).mkdir(QString::fromLatin1(name));
    // A plain file, which must not be listed as a folder.
    folder.write(QStringLiteral("afile.txt"), "x");
    // A link to a folder counts as one; a dangling link and a pipe do not.
    ASSERT_TRUE(
        QFile::link(folder.file(QStringLiteral("beta")), folder.file(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(
        folder.file(QStringLiteral("nowhere")), folder.file(QStringLiteral("dangling"))));
    // mkfifo makes a named pipe with owner read-write mode 0600. The pipe is a non-folder entry
    // that must be left out.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.file(QStringLiteral("pipe"))).constData(), 0600), 0);
    // Names are ordered without regard to case. ALPHA comes before Alpha where they tie. The link
    // to beta is listed, while the dangling link, the pipe and the file are not.
    EXPECT_EQ(ListSubFolders(folder.path()),
        QStringList({".hidden", "ALPHA", "Alpha", "beta", "Delta", "gamma", "link"}));
    EXPECT_TRUE(HasSubFolders(folder.path()));
}

TEST(ListSubFolders, MissingOrFileOrEmptyFolderGivesNothing)
{
    TempFolder folder;
    const QString file = folder.write(QStringLiteral("plain"), "x");
    // A missing path and a path to a plain file both give an empty list.
    EXPECT_TRUE(ListSubFolders(folder.file(QStringLiteral("gone"))).isEmpty());
    EXPECT_TRUE(ListSubFolders(file).isEmpty());
    // HasSubFolders is false for a folder that holds only a file, and for a missing path.
    EXPECT_FALSE(HasSubFolders(folder.path())); // holds only a file
    EXPECT_FALSE(HasSubFolders(folder.file(QStringLiteral("gone"))));
}

TEST(JoinFolder, RootIsNotDoubled)
{
    // Joining onto / must give /usr, not //usr.
    EXPECT_EQ(JoinFolder(QStringLiteral("/"), QStringLiteral("usr")), QStringLiteral("/usr"));
    EXPECT_EQ(
        JoinFolder(QStringLiteral("/usr"), QStringLiteral("lib")), QStringLiteral("/usr/lib"));
}

TEST(SplitFolderPath, Table)
{
    const struct
    {
        const char *path;
        bool absolute;
        QStringList names;
    } cases[] = {
        {"/", true, {}},
        {"/usr/lib/", true, {"usr", "lib"}},
        {"/usr//lib", true, {"usr", "lib"}},
        {"usr/lib", false, {}},
        {"", false, {}},
    };
    // Only absolute paths are split. A relative or empty path returns false and leaves names
    // empty. Trailing and doubled slashes give no empty names.
    for (const auto &c : cases) {
        QStringList names;
        EXPECT_EQ(SplitFolderPath(QString::fromLatin1(c.path), names), c.absolute) << c.path;
        EXPECT_EQ(names, c.names) << c.path;
    }
}

TEST(MatchFolderName, ExactFirstThenDifferingOnlyInCase)
{
    const QStringList names = {"ABC", "abc", "Photos"};
    // An exact match wins: abc picks index 1 even though ABC at 0 also matches without case.
    // photos falls back to the case-insensitive match at 2, and a mere prefix such as Photo gives
    // -1.
    EXPECT_EQ(MatchFolderName(names, QStringLiteral("abc")), 1);
    EXPECT_EQ(MatchFolderName(names, QStringLiteral("ABC")), 0);
    EXPECT_EQ(MatchFolderName(names, QStringLiteral("photos")), 2);
    EXPECT_EQ(MatchFolderName(names, QStringLiteral("Photo")), -1);
}

TEST(FolderPathExists, Table)
{
    TempFolder folder;
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    EXPECT_TRUE(FolderPathExists(QStringLiteral("/")));
    EXPECT_TRUE(FolderPathExists(folder.file(QStringLiteral("sub"))));
    // A trailing slash still names an existing folder.
    EXPECT_TRUE(FolderPathExists(folder.file(QStringLiteral("sub/"))));
    EXPECT_FALSE(FolderPathExists(folder.file(QStringLiteral("missing"))));
    // A path through a missing folder is false, as is an empty string.
    EXPECT_FALSE(FolderPathExists(folder.file(QStringLiteral("missing/sub"))));
    EXPECT_FALSE(FolderPathExists(QString()));
}
