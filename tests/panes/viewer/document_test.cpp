#include "viewerfixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/viewer/imageprefetch.h"
#include "platform/profile.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(Document, FilesThatCannotBeOpenedAreReportedAndChangeNothing)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString shown = WritePng(folder, QStringLiteral("shown.png"), Gradient(40, 30));
    ASSERT_TRUE(viewer.open(shown));
    const QString title = viewer.frame().windowTitle();
    const QString missing = folder.file(QStringLiteral("gone.png"));
    const QString fifo = folder.file(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {missing, missing + QStringLiteral(" was not found.")},
        {folder.path(), QStringLiteral("Failed to open document.")},
        // A pipe would block the reader: it is refused without opening it.
        {fifo, QStringLiteral("Failed to open document.")},
        {shown + QStringLiteral("/below.png"), shown + QStringLiteral("/below.png was not found.")},
    };
    for (const auto &c : cases) {
        viewer.dialogs().clear();
        EXPECT_FALSE(viewer.open(c.path));
        EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList{c.message});
        EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("shown.png"));
        EXPECT_EQ(viewer.frame().windowTitle(), title);
        EXPECT_EQ(viewer.player().ImageWidth(), 40);
    }
    // Root opens everything, so the permission case is checked on its text.
    EXPECT_EQ(OpenFailureText(shown, QFileDevice::PermissionsError),
        QStringLiteral("Access to ") + shown + QStringLiteral(" was denied."));
}

TEST(Document, OpeningSetsNameFolderTitleAndRecentList)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString first = WritePng(folder, QStringLiteral("first.png"), Gradient(40, 30));
    const QString notes = folder.write(QStringLiteral("notes.txt"), "text");
    ASSERT_TRUE(viewer.open(first));
    EXPECT_EQ(viewer.started.app().m_strDocDir, folder.path() + QLatin1Char('/'));
    EXPECT_EQ(viewer.frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [first.png]"));
    // Another kind of file is taken, but the viewer keeps its picture.
    ASSERT_TRUE(viewer.open(notes));
    EXPECT_EQ(viewer.frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [notes.txt]"));
    EXPECT_TRUE(viewer.player().IsImage());
    EXPECT_EQ(viewer.player().ImageWidth(), 40);
    EXPECT_EQ(viewer.started.app().RecentFiles(), (QStringList{notes, first}));
}

TEST(Document, SaveCommandWritesNothing)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString path = WritePng(folder, QStringLiteral("keep.png"), Gradient(40, 30));
    const QByteArray bytes = ReadAll(path);
    ASSERT_TRUE(viewer.open(path));
    viewer.trigger(ID_IMAGE_BLUR);
    viewer.started.app().Document()->SetModifiedFlag(true);
    viewer.trigger(ID_FILE_SAVE);
    EXPECT_FALSE(viewer.started.app().Document()->IsModified());
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_TRUE(viewer.dialogs().messageTexts().isEmpty());
}

TEST(Document, OpenCommandAndRecentFilesReachTheDocument)
{
    TempFolder folder;
    const QString a = WritePng(folder, QStringLiteral("a.png"), Gradient(31, 20));
    const QString b = WritePng(folder, QStringLiteral("b.png"), Gradient(32, 20));
    QString profilePath;
    {
        ViewerFixture viewer;
        profilePath = viewer.started.profilePath();
        viewer.dialogs().answerFile(a);
        viewer.trigger(ID_FILE_OPENMEDIA);
        ASSERT_EQ(viewer.dialogs().fileRequests().size(), 1u);
        EXPECT_EQ(viewer.dialogs().fileRequests()[0].caption, QStringLiteral("File to load"));
        EXPECT_EQ(viewer.player().ImageWidth(), 31);
        ASSERT_TRUE(viewer.open(b));
        viewer.started.exit();
        ProfileStore profile(profilePath);
        const QString section = QStringLiteral("Recent File List");
        EXPECT_EQ(profile.GetProfileString(section, QStringLiteral("File1"), QString()), b);
        EXPECT_EQ(profile.GetProfileString(section, QStringLiteral("File2"), QString()), a);
    }
    // The next run offers them in the File menu.
    StartedApp again(QString(), [&](ProfileStore &profile) {
        const QString section = QStringLiteral("Recent File List");
        profile.WriteProfileString(section, QStringLiteral("File1"), b);
        profile.WriteProfileString(section, QStringLiteral("File2"), a);
    });
    ASSERT_TRUE(again.started());
    QMenu *fileMenu = again.frame().menuBar()->actions().first()->menu();
    Q_EMIT fileMenu->aboutToShow();
    QAction *second = nullptr;
    for (QAction *action : fileMenu->actions()) {
        if (action->text() == QStringLiteral("&2 ") + a)
            second = action;
    }
    ASSERT_NE(second, nullptr);
    second->trigger();
    ProcessEvents();
    EXPECT_EQ(again.app().m_strDocName, QStringLiteral("a.png"));
    EXPECT_EQ(again.app().RecentFiles().first(), a);
}

TEST(Document, FileListOpensAndReadsTheNeighboursAhead)
{
    TempFolder folder;
    for (int i = 0; i < 4; ++i)
        WritePng(folder, QStringLiteral("p%1.png").arg(i), Gradient(40 + i, 30));
    StartedApp started(folder.path());
    ASSERT_TRUE(started.started());
    CFileView *files = started.app().m_pFileView;
    CPlayer *player = started.app().m_pPlayer;
    int first = -1;
    for (int i = 0; i < files->GetItemCount(); ++i) {
        if (files->GetFileItem(i)->name == QStringLiteral("p0.png"))
            first = i;
    }
    ASSERT_GE(first, 0);
    // Selecting an entry opens it; its neighbour is read ahead.
    files->SetItemState(first, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ProcessEvents();
    ASSERT_TRUE(player->IsImage());
    EXPECT_EQ(started.app().m_strDocName, QStringLiteral("p0.png"));
    player->Prefetch().WaitIdle();
    EXPECT_EQ(player->Prefetch().HeldCount(), 1);

    started.frame().Action(ID_FILE_NEXT)->trigger();
    ProcessEvents();
    EXPECT_EQ(started.app().m_strDocName, QStringLiteral("p1.png"));
    EXPECT_EQ(player->ImageWidth(), 41);
    EXPECT_EQ(player->ShownImage(), Gradient(41, 30));
    player->Prefetch().WaitIdle();
    EXPECT_EQ(player->Prefetch().HeldCount(), 2);

    // Enter in the list does what a double click in the viewer does: full window.
    files->setFocus();
    QTest::keyClick(files, Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(player->m_bFullWindow);
}
