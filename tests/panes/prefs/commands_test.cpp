/*
 * Exercises main-frame commands on a started application: a table test of ParentFolder, then Up
 * One Level, Delete, the recent-file list, Tab handling and the Ctrl+Q and Ctrl+O keys. Each test
 * builds a StartedApp, whose scripted dialogs record message boxes and file requests and answer
 * them from a queue. It then fires commands through the frame's Action(id)->trigger(), OnCommand
 * or real key clicks. Results are checked on m_strCurrentDir, on files on disk and on the dialogs
 * recorded.
 */
#include "panes/mainwnd/framefixture.h"

#include "app/commandrouter.h"
#include "app/commandrules.h"
#include "base/resource.h"
#include "imaging/codecs/pnm.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "panes/mainwnd/toolbars.h"
#include "platform/profile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

// A trailing separator is ignored before the parent is taken: "/photos/2000/" gives "/photos", not
// "/photos/2000". The root, an empty string and a relative name give false.
TEST(ParentFolder, RootRuleAndTrailingSeparators)
{
    const struct
    {
        const char *folder;
        bool moves;
        // Compared only for rows whose moves is true, since the output is not checked when the
        // call refuses.
        const char *parent;
    } cases[] = {
        {"/", false, ""},
        {"", false, ""},
        {"/top", true, "/"},
        {"/top/", true, "/"},
        {"/photos/2000", true, "/photos"},
        {"/photos/2000/", true, "/photos"},
        {"relative", false, ""},
    };
    for (const auto &c : cases) {
        QString parent;
        // The input is streamed after each expectation so a failing row names its own folder.
        EXPECT_EQ(ParentFolder(QString::fromLatin1(c.folder), parent), c.moves) << c.folder;
        if (c.moves) {
            EXPECT_EQ(parent, QString::fromLatin1(c.parent)) << c.folder;
        }
    }
}

TEST(Commands, UpOneLevelGoesToTheParentAndStopsAtTheRoot)
{
    TempFolder root;
    QDir().mkpath(root.file(QStringLiteral("a/b")));
    StartedApp started(root.file(QStringLiteral("a/b")));
    ASSERT_TRUE(started.started());
    CTovimeraApp &app = started.app();
    ASSERT_EQ(app.m_strCurrentDir, root.file(QStringLiteral("a/b")));
    // Started in a/b, one Up step must land on a.
    app.m_pMainFrame->Action(ID_UP_ONE_LEVEL)->trigger();
    EXPECT_EQ(app.m_strCurrentDir, root.file(QStringLiteral("a")));

    // At the root the command leaves the current folder as it was.
    app.m_strCurrentDir = QStringLiteral("/");
    app.m_pMainFrame->Action(ID_UP_ONE_LEVEL)->trigger();
    EXPECT_EQ(app.m_strCurrentDir, QStringLiteral("/"));

    // The tree is moved to /tmp before m_strCurrentDir is set, so both agree on the folder when Up
    // runs.
    ASSERT_TRUE(app.m_pShellView->SelectFolder(QStringLiteral("/tmp")));
    app.m_strCurrentDir = QStringLiteral("/tmp");
    app.m_pMainFrame->Action(ID_UP_ONE_LEVEL)->trigger();
    EXPECT_EQ(app.m_strCurrentDir, QStringLiteral("/"));
    // This covers all three steps: none of them may have raised a message box.
    EXPECT_TRUE(started.dialogs.messages().empty());
}

TEST(Commands, UpOneLevelKeepsTheFolderWhenTheTreeRefusesTheParent)
{
    TempFolder root;
    StartedApp started(root.path());
    ASSERT_TRUE(started.started());
    CTovimeraApp &app = started.app();
    // A folder whose parent has gone: the tree says so and nothing changes.
    app.m_strCurrentDir = root.file(QStringLiteral("gone/child"));
    app.m_pMainFrame->Action(ID_UP_ONE_LEVEL)->trigger();
    EXPECT_EQ(app.m_strCurrentDir, root.file(QStringLiteral("gone/child")));
    // Exactly one message is shown, and its text is the missing parent's path.
    EXPECT_EQ(started.dialogs.messageTexts(), QStringList{root.file(QStringLiteral("gone"))});
}

TEST(Commands, DeleteActsOnTheActivePaneOnly)
{
    TempFolder root;
    const std::uint8_t pixels[3] = {1, 2, 3};
    QDir().mkpath(root.file(QStringLiteral("media")));
    const QString picture = root.file(QStringLiteral("media/a.ppm"));
    ASSERT_EQ(WritePpm(picture, pixels, 1, 1), 1);
    StartedApp started(root.file(QStringLiteral("media")));
    ASSERT_TRUE(started.started());
    CTovimeraApp &app = started.app();
    CFileView &files = *app.m_pFileView;
    // setFocus only moves the active view once the frame window is active, so the test waits for
    // activation first.
    app.m_pMainFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.m_pMainFrame));
    const int index = files.FindItemByName(QStringLiteral("a.ppm"));
    ASSERT_GE(index, 0);
    // The file is selected up front, so the three steps below differ only in which pane holds the
    // focus.
    files.SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);

    // The viewer active: nothing is asked, nothing goes.
    app.m_pPlayer->setFocus();
    // Pending events are processed so the focus change reaches GetActiveView before the command is
    // sent.
    ProcessEvents();
    ASSERT_EQ(app.m_pMainFrame->GetActiveView(), app.m_pPlayer);
    app.m_pMainFrame->OnCommand(ID_REMOVE_ITEM);
    EXPECT_TRUE(started.dialogs.messages().empty());
    EXPECT_TRUE(QFileInfo::exists(picture));

    // The key-frame strip active (no key frames): the strip takes Delete, the file stays.
    app.m_pFrameView->setFocus();
    ProcessEvents();
    ASSERT_EQ(app.m_pMainFrame->GetActiveView(), app.m_pFrameView);
    app.m_pMainFrame->OnCommand(ID_REMOVE_ITEM);
    EXPECT_TRUE(started.dialogs.messages().empty());
    EXPECT_TRUE(QFileInfo::exists(picture));

    // The file list active: its selected file goes.
    started.dialogs.clear();
    files.setFocus();
    ProcessEvents();
    ASSERT_EQ(app.m_pMainFrame->GetActiveView(), &files);
    // The Yes answer is queued before the command, so the delete confirmation is answered without
    // user input.
    started.dialogs.answerMessage(IDYES);
    app.m_pMainFrame->OnCommand(ID_REMOVE_ITEM);
    EXPECT_FALSE(QFileInfo::exists(picture));
}

TEST(Commands, RecentFilesFromTheProfileAppearInTheFileMenu)
{
    TempFolder root;
    const std::uint8_t pixels[3] = {1, 2, 3};
    const QString first = root.file(QStringLiteral("first.ppm"));
    const QString second = root.file(QStringLiteral("a&b.ppm"));
    ASSERT_EQ(WritePpm(first, pixels, 1, 1), 1);
    ASSERT_EQ(WritePpm(second, pixels, 1, 1), 1);
    // The callback fills the profile before the app starts, so the recent list is read from it at
    // startup.
    StartedApp started(root.path(), [&](ProfileStore &profile) {
        profile.WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1"), first);
        profile.WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File2"), second);
    });
    ASSERT_TRUE(started.started());
    QMenu *fileMenu = started.frame().menuBar()->actions().at(0)->menu();
    ASSERT_NE(fileMenu, nullptr);
    // The menu is popped up and events run, so entries that are built when it is shown exist
    // before the texts are read.
    fileMenu->popup(QPoint(0, 0));
    ProcessEvents();
    QStringList texts;
    for (QAction *action : fileMenu->actions())
        texts << action->text();
    fileMenu->hide();
    const qsizetype at = texts.indexOf(QStringLiteral("&1 ") + first);
    ASSERT_GE(at, 0) << texts.join(QLatin1Char('|')).toStdString();
    // Entries are numbered &1, &2 and a literal ampersand is doubled, "a&b.ppm" shown as
    // "a&&b.ppm", so it is not taken as a mnemonic.
    EXPECT_EQ(texts.value(at + 1), QStringLiteral("&2 ") + root.file(QStringLiteral("a&&b.ppm")));
    // One item, with empty text, lies between the last recent file and Exit.
    EXPECT_EQ(texts.value(at + 3), QStringLiteral("E&xit"));
    // With entries present, the plain "Recent File" item no longer appears.
    EXPECT_EQ(texts.indexOf(QStringLiteral("Recent File")), -1);
}

TEST(Commands, TabInThePathBoxMovesTheFocusInsteadOfSteppingMedia)
{
    // Two pictures, so that Next has somewhere to go.
    TempFolder root;
    const std::uint8_t pixels[3] = {1, 2, 3};
    for (const char *name : {"a.ppm", "b.ppm"})
        ASSERT_EQ(WritePpm(root.file(QString::fromLatin1(name)), pixels, 1, 1), 1);
    StartedApp started(root.path());
    ASSERT_TRUE(started.started());
    CMainFrame &frame = started.frame();
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    int steps = 0;
    // Counts Next and Previous as they pass through the router; its false return is ignored by the
    // wrapper.
    auto count = [&steps](int id) {
        if (id == ID_FILE_NEXT || id == ID_FILE_PREVIOUS)
            ++steps;
        return false;
    };
    QLineEdit &path = started.app().m_pPathView->Edit();
    // The wrapper only counts, then forwards to RouteCommand, so routing behaves as normal.
    frame.m_commandRouter = [&, count](int id) { count(id); return RouteCommand(id); };
    path.setFocus();
    ProcessEvents();
    ASSERT_TRUE(path.hasFocus());
    QTest::keyClick(&path, Qt::Key_Tab);
    EXPECT_FALSE(path.hasFocus());
    EXPECT_EQ(steps, 0);

    QLineEdit *search = frame.m_wndMainBar->m_wndSearch->lineEdit();
    search->setFocus();
    ProcessEvents();
    ASSERT_TRUE(search->hasFocus());
    // Shift+Tab from the toolbar search box must also leave the box without stepping.
    QTest::keyClick(search, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(search->hasFocus());
    EXPECT_EQ(steps, 0);

    // Elsewhere Tab is the Next command, once a picture is open.
    CFileView &files = *started.app().m_pFileView;
    const int first = files.FindItemByName(QStringLiteral("a.ppm"));
    ASSERT_GE(first, 0);
    // Clicking the icon of a.ppm opens it, so Next has a current picture to step from.
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {},
        files.GetItemRect(first, LVIR_ICON).center());
    files.setFocus();
    ProcessEvents();
    // The idle update, run when the event loop waits, enables Next.
    QTest::qWait(50);
    ASSERT_TRUE(frame.Action(ID_FILE_NEXT)->isEnabled());
    // With the file view focused, Tab is routed as Next exactly once.
    QTest::keyClick(started.app().m_pFileView, Qt::Key_Tab);
    EXPECT_EQ(steps, 1);
}

TEST(Commands, CtrlQEndsAtOnceWithoutSavingThePlacementAndCtrlODoesNothing)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    CMainFrame &frame = started.frame();
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Key clicks go to the focused file view, so the shortcuts are resolved from there.
    started.app().m_pFileView->setFocus();
    ProcessEvents();

    QTest::keyClick(started.app().m_pFileView, Qt::Key_O, Qt::ControlModifier);
    ProcessEvents();
    // Ctrl+O raises no file request and leaves the frame open.
    EXPECT_TRUE(started.dialogs.fileRequests().empty());
    EXPECT_TRUE(frame.isVisible());

    QTest::keyClick(started.app().m_pFileView, Qt::Key_Q, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_FALSE(frame.isVisible());
    // The placement would be written into the live profile; nothing is there.
    EXPECT_EQ(
        started.app().Profile().GetProfileInt(QStringLiteral("1"), QStringLiteral("x1"), -1), -1);
}
