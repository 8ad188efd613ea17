// Drives mounted and unmounted while the program runs: the places at the top of the folder tree
// follow the mount table, read from a table the test writes.
#include "framefixture.h"

#include "panes/mainwnd/shellview.h"
#include "platform/mountwatch.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MountedPlacesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(drives.path()).mkpath(QStringLiteral("media/anna/CARD")));
        ASSERT_TRUE(QDir(drives.path()).mkpath(QStringLiteral("media/anna/MY STICK/DCIM")));
        ASSERT_TRUE(QDir(drives.path()).mkpath(QStringLiteral("media/anna/GONE")));
        table = drives.file(QStringLiteral("mounts"));
        WriteInPlace("");
        MountSource source;
        source.table = table;
        source.removableTops = {drives.file(QStringLiteral("media")) + QLatin1Char('/')};
        SetMountSource(source);
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        started->frame().resize(900, 700);
        ProcessEvents();
    }

    void TearDown() override
    {
        started.reset();
        SetMountSource(MountSource());
    }

    CShellView &tree() { return *started->app().m_pShellView; }
    QString drive(const char *name) const
    {
        return drives.file(QStringLiteral("media/anna/") + QString::fromUtf8(name));
    }

    // The system's table format: the mount point's blanks escaped.
    QByteArray Line(const char *device, const char *name) const
    {
        QByteArray point = QFile::encodeName(drive(name));
        point.replace(" ", "\\040");
        return QByteArray(device) + ' ' + point + " vfat rw,nosuid,nodev 0 0\n";
    }

    static QByteArray SystemLines()
    {
        return "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\nnas:/x /mnt/nas nfs rw 0 0\n";
    }

    void WriteInPlace(const QByteArray &text)
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    void WriteByRename(const QByteArray &text)
    {
        QSaveFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
        ASSERT_TRUE(file.commit());
    }

    QTreeWidgetItem *TopItem(const QString &path)
    {
        for (int i = 0; i < tree().topLevelItemCount(); ++i) {
            if (CShellView::ItemPath(tree().topLevelItem(i)) == path)
                return tree().topLevelItem(i);
        }
        return nullptr;
    }

    QStringList TopPaths()
    {
        QStringList paths;
        for (int i = 0; i < tree().topLevelItemCount(); ++i)
            paths << CShellView::ItemPath(tree().topLevelItem(i));
        return paths;
    }

    // Whether the item's row, as the tree paints it, holds dark text on the light background.
    bool RowShowsText(QTreeWidgetItem *item)
    {
        tree().scrollToItem(item);
        ProcessEvents();
        const QImage shown = tree().viewport()->grab().toImage();
        const QRect row = tree().visualItemRect(item);
        if (!row.isValid())
            return false;
        int dark = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left() + 24; x < std::min(row.right(), shown.width()); ++x)
                dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
        return dark > 10;
    }

    TempFolder folder;
    TempFolder drives;
    QString table;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(MountedPlacesTest, ADriveMountedLaterJoinsThePlacesAndLeavesWhenUnmounted)
{
    ASSERT_EQ(TopItem(drive("CARD")), nullptr);
    const QStringList before = TopPaths();
    ASSERT_EQ(before.last(), QStringLiteral("/"));

    // Mounted: the card joins the places, before the root, in the running window.
    WriteInPlace(SystemLines() + Line("/dev/sdb1", "CARD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TopItem(drive("CARD")) != nullptr; }, 5000));
    QTreeWidgetItem *card = TopItem(drive("CARD"));
    EXPECT_EQ(card->text(0), QStringLiteral("CARD"));
    QStringList expected = before;
    expected.insert(expected.size() - 1, drive("CARD"));
    EXPECT_EQ(TopPaths(), expected);
    EXPECT_TRUE(RowShowsText(card));

    // The user opens it: a click on its name lists it.
    const QRect row = tree().visualItemRect(card);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
        QPoint(row.left() + tree().indentation() + 20, row.center().y()));
    ProcessEvents();
    ASSERT_EQ(started->app().m_strCurrentDir, drive("CARD"));
    QSignalSpy announced(&tree(), &CShellView::CurrentFolderChanged);

    // A second drive, and one whose folder does not exist: the stick joins, sorted by name; the
    // card keeps its item and its selection, and nothing is listed again.
    ASSERT_TRUE(QDir(drive("GONE")).removeRecursively());
    WriteByRename(SystemLines() + Line("/dev/sdc1", "MY STICK") + Line("/dev/sdb1", "CARD")
        + Line("/dev/sdd1", "GONE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TopItem(drive("MY STICK")) != nullptr; }, 5000));
    expected.insert(expected.size() - 1, drive("MY STICK"));
    EXPECT_EQ(TopPaths(), expected);
    EXPECT_EQ(TopItem(drive("MY STICK"))->text(0), QStringLiteral("MY STICK"));
    EXPECT_EQ(TopItem(drive("CARD")), card);
    EXPECT_EQ(tree().currentItem(), card);
    EXPECT_EQ(announced.size(), 0);

    // Unmounted, through a table replaced as a whole: the card leaves; the selection that was on
    // it goes to the root, which is listed.
    WriteByRename(SystemLines() + Line("/dev/sdc1", "MY STICK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TopItem(drive("CARD")) == nullptr; }, 5000));
    expected.removeAll(drive("CARD"));
    EXPECT_EQ(TopPaths(), expected);
    EXPECT_EQ(tree().currentItem(), tree().RootItem());
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.last().at(0).toString(), QStringLiteral("/"));
    EXPECT_TRUE(RowShowsText(TopItem(drive("MY STICK"))));

    // And the stick, by a write in place; the places are as they were at the start.
    WriteInPlace(SystemLines());
    ASSERT_TRUE(QTest::qWaitFor([&] { return TopItem(drive("MY STICK")) == nullptr; }, 5000));
    EXPECT_EQ(TopPaths(), before);
    EXPECT_TRUE(started->dialogs.messages().empty());
}

TEST(MountTable, FieldsAreReadWithTheirEscapes)
{
    TempFolder folder;
    const QString table = folder.write(QStringLiteral("mounts"),
        "/dev/sdb1 /media/anna/MY\\040CARD vfat rw 0 0\n"
        "\n"
        "  short line\n"
        "/dev/sdc1 /media/a\\134b\\011c ext4 rw 0 0\n"
        "/dev/sdd1 /media/end\\04 ext4 rw 0 0");
    const std::vector<MountEntry> expected = {
        {QStringLiteral("/dev/sdb1"), QStringLiteral("/media/anna/MY CARD"),
            QStringLiteral("vfat")},
        {QStringLiteral("/dev/sdc1"), QStringLiteral("/media/a\\b\tc"), QStringLiteral("ext4")},
        {QStringLiteral("/dev/sdd1"), QStringLiteral("/media/end\\04"), QStringLiteral("ext4")},
    };
    EXPECT_EQ(ReadMountTable(table), expected);
    // A folder or a missing name: nothing.
    EXPECT_TRUE(ReadMountTable(folder.path()).empty());
    EXPECT_TRUE(ReadMountTable(folder.file(QStringLiteral("missing"))).empty());
    // The system's own table lists the root.
    const std::vector<MountEntry> system = ReadMountTable(QStringLiteral("/proc/self/mounts"));
    EXPECT_TRUE(std::any_of(system.begin(), system.end(),
        [](const MountEntry &entry) { return entry.mountPoint == QLatin1String("/"); }));
}
