#include "listing/listingworker.h"

#include "base/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a request to its end and gives every entry found, in order.
std::vector<FileItem> RunToEnd(const ListingRequest &request)
{
    ListingWorker worker;
    worker.Start(request);
    EXPECT_TRUE(worker.WaitFinished(20000));
    std::vector<FileItem> items;
    for (ListedEntry &entry : worker.Take(1000000))
        items.push_back(std::move(entry.item));
    EXPECT_TRUE(worker.Drained());
    return items;
}

void Touch(const QString &path)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

ListingRequest ScanOf(const QString &folder, const QString &pattern)
{
    ListingRequest request;
    request.mode = ListingRequest::Scan;
    request.folder = folder;
    request.pattern = pattern;
    request.viewMode = kViewModeAll;
    return request;
}

} // namespace

// Links that loop, a folder that cannot be read and a link to nowhere: the scan ends, skips
// what it cannot read, goes on past it and finds every clip once.
TEST(ListingWorkerTest, AScanEndsOverLoopsAndSkipsUnreadableFolders)
{
    TempFolder tree;
    Touch(tree.file(QStringLiteral("a/one.avi")));
    Touch(tree.file(QStringLiteral("a/b/two.avi")));
    Touch(tree.file(QStringLiteral("c/three.avi")));
    Touch(tree.file(QStringLiteral("locked/hidden.avi")));
    Touch(tree.file(QStringLiteral("z/four.avi")));
    ASSERT_EQ(
        ::symlink("../..", QFile::encodeName(tree.file(QStringLiteral("a/b/up"))).constData()), 0);
    ASSERT_EQ(
        ::symlink("../a", QFile::encodeName(tree.file(QStringLiteral("c/side"))).constData()), 0);
    ASSERT_EQ(
        ::symlink("nowhere", QFile::encodeName(tree.file(QStringLiteral("c/gone"))).constData()),
        0);
    ASSERT_EQ(::chmod(QFile::encodeName(tree.file(QStringLiteral("locked"))).constData(), 0), 0);
    UnprivilegedScope user(tree.path());
    ASSERT_EQ(
        ::opendir(QFile::encodeName(tree.file(QStringLiteral("locked"))).constData()), nullptr);

    const std::vector<FileItem> items = RunToEnd(ScanOf(tree.path(), QStringLiteral("*.avi")));
    QStringList names;
    for (const FileItem &item : items)
        names << item.name;
    EXPECT_EQ(names,
        QStringList({QStringLiteral("two.avi"), QStringLiteral("one.avi"),
            QStringLiteral("three.avi"), QStringLiteral("four.avi")}));
    ::chmod(QFile::encodeName(tree.file(QStringLiteral("locked"))).constData(), 0755);
}

// A folder's listing: ".." first, then name order, an unreadable folder lists nothing.
TEST(ListingWorkerTest, AFolderIsListedInNameOrderAndAnUnreadableOneGivesNothing)
{
    TempFolder folder;
    for (const char *name : {"b.avi", "A.avi", "c.avi", "notes.txt"})
        Touch(folder.file(QString::fromLatin1(name)));
    QDir().mkpath(folder.file(QStringLiteral("sub")));
    ListingRequest request;
    request.folder = folder.path();
    request.viewMode = kViewModeAll;
    QStringList names;
    for (const FileItem &item : RunToEnd(request))
        names << item.name;
    EXPECT_EQ(names,
        QStringList({QStringLiteral(".."), QStringLiteral("A.avi"), QStringLiteral("b.avi"),
            QStringLiteral("c.avi"), QStringLiteral("sub")}));

    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(QStringLiteral("sub"))).constData(), 0), 0);
    UnprivilegedScope user(folder.path());
    request.folder = folder.file(QStringLiteral("sub"));
    EXPECT_TRUE(RunToEnd(request).empty());
    ::chmod(QFile::encodeName(folder.file(QStringLiteral("sub"))).constData(), 0755);
}

// Stopped midway, a scan keeps what it found and finds nothing more.
TEST(ListingWorkerTest, AStoppedScanKeepsWhatItFound)
{
    TempFolder tree;
    for (int f = 0; f < 300; ++f)
        for (int i = 0; i < 20; ++i)
            Touch(tree.file(QStringLiteral("f%1/c%2.avi").arg(f).arg(i)));
    ListingWorker worker;
    worker.Start(ScanOf(tree.path(), QStringLiteral("*.avi")));
    std::vector<ListedEntry> first;
    while (first.empty())
        first = worker.Take(1);
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    const int found = worker.Found();
    EXPECT_GE(found, 1);
    EXPECT_LT(found, 300 * 20);
    EXPECT_EQ(int(worker.Take(100000).size()), found - 1);
    EXPECT_TRUE(worker.Drained());
}

// Each entry's facts are the ones of what it names: a file's size and time, a link followed to
// its file or folder, a link to nowhere kept, empty; a scan walks a linked folder and
// finds a linked clip.
TEST(ListingWorkerTest, EntriesCarryTheFactsOfWhatTheyName)
{
    TempFolder folder;
    {
        QFile clip(folder.file(QStringLiteral("real.avi")));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(5000, 'x'));
    }
    Touch(folder.file(QStringLiteral("elsewhere/deep.avi")));
    const QByteArray real = QFile::encodeName(folder.file(QStringLiteral("real.avi")));
    const timespec times[2] = {{1500000000, 250000000}, {1500000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, real.constData(), times, 0), 0);
    QDir().mkpath(folder.file(QStringLiteral("tree")));
    ASSERT_EQ(::symlink(real.constData(),
                  QFile::encodeName(folder.file(QStringLiteral("tree/linked.avi"))).constData()),
        0);
    ASSERT_EQ(::symlink("../elsewhere",
                  QFile::encodeName(folder.file(QStringLiteral("tree/sub"))).constData()),
        0);
    ASSERT_EQ(::symlink("missing.avi",
                  QFile::encodeName(folder.file(QStringLiteral("tree/broken.avi"))).constData()),
        0);

    ListingRequest request;
    request.folder = folder.file(QStringLiteral("tree"));
    request.viewMode = kViewModeAll;
    const std::vector<FileItem> listed = RunToEnd(request);
    QStringList names;
    for (const FileItem &item : listed)
        names << item.name + (item.isDir ? QStringLiteral("/") : QString());
    EXPECT_EQ(names,
        QStringList({QStringLiteral("../"), QStringLiteral("broken.avi"),
            QStringLiteral("linked.avi"), QStringLiteral("sub/")}));
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[2].size, 5000u);
    EXPECT_EQ(listed[2].modified, 1500000000250000000LL);
    EXPECT_EQ(listed[2].kind, MediaKindVideo);
    EXPECT_EQ(listed[3].size, 0u);
    EXPECT_EQ(listed[1].size, 0u);

    QStringList found;
    for (const FileItem &item :
        RunToEnd(ScanOf(folder.file(QStringLiteral("tree")), QStringLiteral("*.avi"))))
        found << item.name + QStringLiteral("@") + QFileInfo(item.folder).fileName();
    EXPECT_EQ(found,
        QStringList({QStringLiteral("broken.avi@tree"), QStringLiteral("linked.avi@tree"),
            QStringLiteral("deep.avi@sub")}));
}

// Many folders, each with files before and after a subfolder: what the scan gives is the walk's
// order (each folder's files before a subfolder, the subfolder's, then the rest), each file with
// the folder it lies in, however the work on the files' facts is shared out.
TEST(ListingWorkerTest, AScanOfManyFoldersKeepsTheWalksOrder)
{
    TempFolder tree;
    QStringList expected;
    for (int d = 0; d < 90; ++d) {
        const QString folder = tree.file(QStringLiteral("d%1").arg(d, 2, 10, QLatin1Char('0')));
        QStringList here;
        for (const char *name : {"a0.avi", "a1.avi", "a2.avi", "m/x0.avi", "m/x1.avi", "z0.avi"})
            here << folder + QLatin1Char('/') + QLatin1String(name);
        for (const QString &path : here)
            Touch(path);
        expected << here;
    }
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QStringList found;
        for (const FileItem &item : RunToEnd(ScanOf(tree.path(), QStringLiteral("*.avi"))))
            found << WithSeparator(item.folder) + item.name;
        EXPECT_EQ(found, expected);
    }
}
