/*
 * Tests for the folder tree pane of the main window. Each test starts the application on a fresh
 * temporary folder holding Photos/2000, Photos/Holiday, abc, ABC and plain. It then drives the
 * tree through the path box, through SelectFolder, by mouse clicks or by changing the disk under
 * it. It checks the current folder, the selected item, the path box text, the CurrentFolderChanged
 * signal and any message the scripted dialogs recorded. Because the folders exist before start-up,
 * tests that change the disk later rely on the tree still holding the levels it read earlier.
 */
#include "framefixture.h"

#include "panes/mainwnd/folderpath.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ShellViewTest : public ::testing::Test
{
protected:
    // The folders are made before StartedApp is built, so the tree can read them at start-up. A
    // failed ASSERT here ends SetUp, and the test body is then skipped.
    void SetUp() override
    {
        QDir root(folder.path());
        for (const char *sub : {"Photos/2000", "Photos/Holiday", "abc", "ABC", "plain"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        // No recorded message means the start folder was found; a missing one would show "Folder
        // not found".
        ASSERT_TRUE(started->dialogs.messages().empty());
        ASSERT_EQ(app().m_strCurrentDir, folder.path());
    }

    CTovimeraApp &app() { return started->app(); }
    CShellView &tree() { return *app().m_pShellView; }
    QLineEdit &box() { return app().m_pPathView->Edit(); }
    // Maps a name relative to the temporary folder to its absolute path, the form the tree and
    // m_strCurrentDir use.
    QString path(const char *relative) const { return folder.file(QString::fromLatin1(relative)); }

    // Clearing first makes the typed text replace whatever the box held. Return is what starts
    // navigation, as it would for a user.
    void typeAndEnter(const QString &text)
    {
        box().clear();
        QTest::keyClicks(&box(), text);
        QTest::keyClick(&box(), Qt::Key_Return);
    }

    // Declared before started, so started (the app) is destroyed first and the temporary folder
    // only after it.
    TempFolder folder;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(ShellViewTest, RootItemsAreTheHomeFolderFirstAndTheRootLast)
{
    ASSERT_GE(tree().topLevelItemCount(), 1);
    // The root "/" is expected to be the last top-level item, and RootItem must return that same
    // item.
    QTreeWidgetItem *root = tree().topLevelItem(tree().topLevelItemCount() - 1);
    EXPECT_EQ(tree().RootItem(), root);
    EXPECT_EQ(CShellView::ItemPath(root), QStringLiteral("/"));
    EXPECT_EQ(root->text(0), QStringLiteral("/"));
    // When the home folder is "/" itself, home and root coincide, so the home-first check only
    // runs otherwise.
    if (QDir::homePath() != QLatin1String("/")) {
        ASSERT_GE(tree().topLevelItemCount(), 2);
        EXPECT_EQ(CShellView::ItemPath(tree().topLevelItem(0)), QDir::homePath());
    }
    // The root's children: every folder, hidden ones too, in name order without case.
    QStringList texts;
    for (int i = 0; i < root->childCount(); ++i)
        texts << root->child(i)->text(0);
    // ListSubFolders is the reference listing that the root's children must match.
    EXPECT_EQ(texts, ListSubFolders(QStringLiteral("/")));
}

TEST_F(ShellViewTest, EnterOnAnExistingPathSelectsItAndMakesItCurrent)
{
    // The spy is made before typing, so it counts every announcement the Enter causes.
    QSignalSpy announced(&tree(), &CShellView::CurrentFolderChanged);
    typeAndEnter(path("Photos/Holiday"));
    EXPECT_TRUE(started->dialogs.messages().empty());
    EXPECT_EQ(app().m_strCurrentDir, path("Photos/Holiday"));
    EXPECT_EQ(CShellView::ItemPath(tree().currentItem()), path("Photos/Holiday"));
    // The levels on the way are not announced (not listed), only the folder reached.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.last().at(0).toString(), path("Photos/Holiday"));
    EXPECT_EQ(box().text(), path("Photos/Holiday"));
    // Selected, filled, but not expanded.
    EXPECT_TRUE(CShellView::IsExpandedOnce(tree().currentItem()));
}

TEST_F(ShellViewTest, MissingPathShowsFolderNotFoundAndChangesNothing)
{
    typeAndEnter(path("Photos/Holiday"));
    // The spy starts after the first navigation, so only announcements from the missing path would
    // count.
    QSignalSpy announced(&tree(), &CShellView::CurrentFolderChanged);
    QTreeWidgetItem *selected = tree().currentItem();

    const QString missing = path("Photos/Missing");
    typeAndEnter(missing);
    // Exactly one message: the failed walk reports once, with the typed path as its text.
    ASSERT_EQ(started->dialogs.messages().size(), 1u);
    const ScriptedDialogs::Message &message = started->dialogs.messages().front();
    EXPECT_EQ(message.text, missing);
    EXPECT_EQ(message.caption, QStringLiteral("Folder not found"));
    EXPECT_EQ(message.icon, MessageIcon::Error);
    EXPECT_EQ(app().m_strCurrentDir, path("Photos/Holiday"));
    EXPECT_EQ(tree().currentItem(), selected);
    EXPECT_EQ(announced.size(), 0);
    EXPECT_EQ(box().text(), missing); // the box keeps the typed text
}

TEST_F(ShellViewTest, AnExactNameIsPreferredOverOneDifferingInCase)
{
    // "ABC" sorts before "abc": each path still selects its own folder.
    EXPECT_TRUE(tree().SelectFolder(path("abc")));
    EXPECT_EQ(app().m_strCurrentDir, path("abc"));
    // A trailing slash is accepted and still resolves to ABC, not to abc.
    EXPECT_TRUE(tree().SelectFolder(path("ABC") + QStringLiteral("/")));
    EXPECT_EQ(app().m_strCurrentDir, path("ABC"));
    EXPECT_TRUE(started->dialogs.messages().empty());
}

TEST_F(ShellViewTest, CaseOnlyDifferenceOfATreeItemIsMatched)
{
    // A folder the tree shows under another case: rename after the tree read it.
    ASSERT_TRUE(tree().SelectFolder(path("Photos")));
    // The case change goes through an intermediate name rather than a single rename.
    ASSERT_TRUE(QDir(folder.path()).rename(QStringLiteral("plain"), QStringLiteral("tmpname")));
    ASSERT_TRUE(QDir(folder.path()).rename(QStringLiteral("tmpname"), QStringLiteral("PLAIN")));
    // The tree still holds "plain" (read at start-up); the path on disk is "PLAIN".
    EXPECT_TRUE(tree().SelectFolder(path("PLAIN")));
    // The current folder takes the tree item's spelling "plain", not the typed "PLAIN".
    EXPECT_EQ(app().m_strCurrentDir, path("plain"));
    EXPECT_EQ(box().text(), path("plain"));
}

TEST_F(ShellViewTest, FolderDeletedAfterwardsShowsFolderNotFound)
{
    // Reads Holiday's level; moving back to the top folder next makes the later SelectFolder a
    // real change of folder.
    ASSERT_TRUE(tree().SelectFolder(path("Photos/Holiday")));
    ASSERT_TRUE(tree().SelectFolder(folder.path()));
    ASSERT_TRUE(QDir(path("Photos/Holiday")).removeRecursively());
    // The tree still has a Holiday item, but the folder is gone from disk. SelectFolder returns
    // false, gives one message and leaves the current folder where it was.
    EXPECT_FALSE(tree().SelectFolder(path("Photos/Holiday")));
    ASSERT_EQ(started->dialogs.messages().size(), 1u);
    EXPECT_EQ(started->dialogs.messages().front().caption, QStringLiteral("Folder not found"));
    EXPECT_EQ(app().m_strCurrentDir, folder.path());
}

TEST_F(ShellViewTest, ExistingPathThroughAFolderTheTreeDoesNotShowStopsAtTheLastMatch)
{
    // Reading Photos' level now fixes its children before Late is created.
    ASSERT_TRUE(tree().SelectFolder(path("Photos"))); // reads the level below Photos
    ASSERT_TRUE(tree().SelectFolder(folder.path()));
    // Created after the level was read: the tree does not show it.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Photos/Late/Deep")));
    // Still true, although the walk stops at Photos, the last level the tree holds, instead of
    // reaching Deep.
    EXPECT_TRUE(tree().SelectFolder(path("Photos/Late/Deep")));
    EXPECT_EQ(app().m_strCurrentDir, path("Photos"));
}

TEST_F(ShellViewTest, VanishedFolderExpandsToNothingWithoutMessage)
{
    ASSERT_TRUE(tree().SelectFolder(path("Photos")));
    QTreeWidgetItem *photos = tree().currentItem();
    QTreeWidgetItem *holiday = nullptr;
    for (int i = 0; i < photos->childCount(); ++i) {
        if (photos->child(i)->text(0) == QLatin1String("Holiday"))
            holiday = photos->child(i);
    }
    ASSERT_NE(holiday, nullptr);
    ASSERT_TRUE(QDir(path("Photos/Holiday")).removeRecursively());
    // Expanding makes the tree read the item's level. A folder missing on disk yields zero
    // children, and the item is still marked as read.
    holiday->setExpanded(true);
    EXPECT_TRUE(CShellView::IsExpandedOnce(holiday));
    EXPECT_EQ(holiday->childCount(), 0);
    EXPECT_TRUE(started->dialogs.messages().empty());
}

TEST_F(ShellViewTest, UnreadableFolderShowsNoChildrenAndNoError)
{
    // Under a level the tree has not read yet, so that the walk finds it.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("plain/locked/inner")));
    // Removes every permission from locked, so its contents cannot be listed.
    QFile::setPermissions(path("plain/locked"), QFileDevice::Permissions());
    {
        UnprivilegedScope asUser(folder.path());
        EXPECT_TRUE(tree().SelectFolder(path("plain/locked")));
        EXPECT_EQ(app().m_strCurrentDir, path("plain/locked"));
        // The unreadable folder is reached and made current, but it shows no children.
        EXPECT_EQ(tree().currentItem()->childCount(), 0);
    }
    EXPECT_TRUE(started->dialogs.messages().empty());
    // Owner rights are restored after the checks; a folder with no permissions cannot be listed or
    // entered, so its contents could not be removed.
    QFile::setPermissions(path("plain/locked"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ShellViewTest, RenavigationUsesTheTextTheBoxHolds)
{
    box().setText(path("abc"));
    // Navigate takes the text the box holds now, not the last path navigated to.
    app().m_pPathView->Navigate();
    EXPECT_EQ(app().m_strCurrentDir, path("abc"));
}

TEST_F(ShellViewTest, ClickingAFolderMakesItCurrentAndReadsItWithoutExpanding)
{
    ASSERT_TRUE(tree().SelectFolder(folder.path()));
    QTreeWidgetItem *here = tree().currentItem();
    QTreeWidgetItem *photos = nullptr;
    for (int i = 0; i < here->childCount(); ++i) {
        if (here->child(i)->text(0) == QLatin1String("Photos"))
            photos = here->child(i);
    }
    ASSERT_NE(photos, nullptr);
    // Before the click, Photos' level has not been read.
    EXPECT_FALSE(CShellView::IsExpandedOnce(photos));
    // Scrolling the item into view and processing events makes visualItemRect describe where the
    // item is drawn now.
    tree().scrollToItem(photos);
    ProcessEvents();
    QSignalSpy announced(&tree(), &CShellView::CurrentFolderChanged);
    // The offset (8, 4) from the item rectangle's top-left lands on the name, which lies after the
    // branch column. The click therefore selects the item without touching the expand sign.
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, Qt::NoModifier,
        tree().visualItemRect(photos).topLeft() + QPoint(8, 4));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(app().m_strCurrentDir, path("Photos"));
    EXPECT_EQ(box().text(), path("Photos"));
    EXPECT_TRUE(CShellView::IsExpandedOnce(photos));
    EXPECT_EQ(photos->childCount(), 2); // 2000, Holiday
    // Clicking reads the level (two children) but leaves the item collapsed.
    EXPECT_FALSE(photos->isExpanded());
}

TEST_F(ShellViewTest, ReselectingTheShownFolderListsItAgain)
{
    CFileView &list = *app().m_pFileView;
    // FindItemByName returns a negative index when the name is not listed.
    auto listed = [&](const QString &name) { return list.FindItemByName(name) >= 0; };
    ASSERT_TRUE(tree().SelectFolder(path("plain")));
    QTreeWidgetItem *shown = tree().currentItem();
    ASSERT_EQ(CShellView::ItemPath(shown), path("plain"));

    // A click on the selected folder.
    QFile(path("plain/one.avi")).open(QIODevice::WriteOnly);
    // The file is created after plain was listed, so it only appears once the folder is listed
    // again.
    EXPECT_FALSE(listed(QStringLiteral("one.avi")));
    tree().scrollToItem(shown);
    ProcessEvents();
    // A click on the item that is already selected must still list the folder again.
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, Qt::NoModifier,
        tree().visualItemRect(shown).topLeft() + QPoint(8, 4));
    EXPECT_TRUE(listed(QStringLiteral("one.avi")));

    // Enter in the path box on the same folder.
    QFile(path("plain/two.avi")).open(QIODevice::WriteOnly);
    typeAndEnter(path("plain"));
    EXPECT_TRUE(listed(QStringLiteral("two.avi")));

    // Navigating again (what the preferences do after a change), also after a scan.
    list.Scan(QStringLiteral("one.*"));
    EXPECT_EQ(list.GetItemCount(), 1);
    QFile(path("plain/three.avi")).open(QIODevice::WriteOnly);
    app().m_pPathView->Navigate();
    EXPECT_TRUE(listed(QStringLiteral("three.avi")));
    EXPECT_TRUE(listed(QStringLiteral("..")));
    // Navigate brings the list back from the pattern scan: ".." is listed again and m_scanMode
    // returns to 0.
    EXPECT_EQ(list.m_scanMode, 0);
    EXPECT_TRUE(started->dialogs.messages().empty());
}

TEST_F(ShellViewTest, OnlyFoldersHoldingFoldersKeepTheirPlusSign)
{
    // plain holds only a file, so it has no subfolder to justify a plus sign.
    QFile(path("plain/photo.jpg")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(tree().SelectFolder(folder.path()));
    QTreeWidgetItem *here = tree().currentItem();
    QTreeWidgetItem *photos = nullptr;
    QTreeWidgetItem *plain = nullptr;
    for (int i = 0; i < here->childCount(); ++i) {
        if (here->child(i)->text(0) == QLatin1String("Photos"))
            photos = here->child(i);
        if (here->child(i)->text(0) == QLatin1String("plain"))
            plain = here->child(i);
    }
    ASSERT_NE(photos, nullptr);
    ASSERT_NE(plain, nullptr);
    // The answers come from the tree's own thread, through the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(
        plain->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless, 5000);
    // Lets further queued events run before Photos is checked.
    ProcessEvents();
    EXPECT_EQ(photos->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Photos keeps its sign without its level having been read.
    EXPECT_FALSE(CShellView::IsExpandedOnce(photos));

    // On screen: a sign in the branch column before Photos, none before plain.
    tree().scrollToItem(plain, QAbstractItemView::PositionAtCenter);
    // The narrow tree scrolls sideways to the name; the branch column is just before it.
    QScrollBar *sideways = tree().horizontalScrollBar();
    // Scrolls so the item's left edge lands at 2 × indentation, leaving a full branch column
    // visible before it. With indentation 20 and the item at left 10, the value drops by 30 and
    // the item moves to 40. At left 50, the value rises by 10 and the item again lands at 40.
    sideways->setValue(
        sideways->value() - (2 * tree().indentation() - tree().visualItemRect(plain).left()));
    ProcessEvents();
    const QImage shown = tree().window()->grab().toImage();
    // Counts the pixels in the item's branch column that differ from the column's top-left pixel,
    // which is taken as the background.
    auto marks = [&](QTreeWidgetItem *item) {
        const QRect row = tree().visualItemRect(item);
        const QRect branch(
            tree().viewport()->mapTo(tree().window(), QPoint(row.left() - tree().indentation(), row.top())),
            QSize(tree().indentation(), row.height()));
        const QRgb ground = shown.pixel(branch.topLeft());
        int count = 0;
        for (int y = branch.top(); y <= branch.bottom(); ++y) {
            for (int x = branch.left(); x <= branch.right(); ++x)
                count += shown.pixel(x, y) != ground ? 1 : 0;
        }
        return count;
    };
    for (QTreeWidgetItem *item : {photos, plain}) {
        // Makes sure each branch column lies inside the viewport, so a count of zero cannot come
        // from clipping.
        ASSERT_GE(tree().visualItemRect(item).left(), tree().indentation());
        const QRect row = tree().visualItemRect(item);
        ASSERT_TRUE(tree().viewport()->rect().contains(
            QRect(row.left() - tree().indentation(), row.top(), tree().indentation(), row.height())));
    }
    // More than 3 differing pixels means a drawn sign rather than a few stray pixels.
    EXPECT_GT(marks(photos), 3);
    EXPECT_EQ(marks(plain), 0);
}
