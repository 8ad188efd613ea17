/*
 * Drives the viewer through a fixture or a started app and checks what opening, failing to open,
 * saving and the "Save changes?" question do to the document. That covers its name, folder, title,
 * recent list, shown picture and the bytes on disk. Files come from temporary folders and are
 * written as PNG gradients whose widths tell them apart. Several tests switch to an unprivileged
 * scope so that permission failures happen even when run as root. The ask helper turns every route
 * that should ask before dropping an edit into one call, so a single test can repeat the
 * failed-save checks for each route.
 */
#include "viewerfixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/viewer/imageprefetch.h"
#include "platform/profile.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

// What a file holds, pixel for pixel (the colour space a file names is not compared).
bool FileHolds(const QString &path, const QImage &picture)
{
    // Both sides are compared in RGB32, so a file saved in another pixel format still matches if
    // its colours are equal. A size mismatch fails at once, before the pixel loop.
    const QImage read = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (read.size() != picture.size())
        return false;
    for (int y = 0; y < read.height(); ++y) {
        for (int x = 0; x < read.width(); ++x) {
            if (read.pixel(x, y) != picture.pixel(x, y))
                return false;
        }
    }
    return true;
}

} // namespace

TEST(Document, FilesThatCannotBeOpenedAreReportedAndChangeNothing)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString shown = WritePng(folder, QStringLiteral("shown.png"), Gradient(40, 30));
    ASSERT_TRUE(viewer.open(shown));
    const QString title = viewer.frame().windowTitle();
    const QString missing = folder.file(QStringLiteral("gone.png"));
    const QString fifo = folder.file(QStringLiteral("pipe.png"));
    // A named pipe is used because opening one for reading would block until a writer appears.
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
    // Each failed attempt must leave the first picture in place: the same document name, title and
    // image width, and exactly one message.
    for (const auto &c : cases) {
        viewer.dialogs().clear();
        EXPECT_FALSE(viewer.open(c.path));
        EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList{c.message});
        EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("shown.png"));
        EXPECT_EQ(viewer.frame().windowTitle(), title);
        EXPECT_EQ(viewer.player().ImageWidth(), 40);
    }
    // Root opens everything, so the permission case is checked on its text here and for real
    // below.
    EXPECT_EQ(OpenFailureText(shown, QFileDevice::PermissionsError),
        QStringLiteral("Access to ") + shown + QStringLiteral(" was denied."));
}

TEST(Document, AFileThatMayNotBeReadIsReportedAsDenied)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString shown = WritePng(folder, QStringLiteral("shown.png"), Gradient(40, 30));
    const QString locked = WritePng(folder, QStringLiteral("locked.png"), Gradient(20, 10));
    ASSERT_TRUE(viewer.open(shown));
    // Leaving only the owner's write bit makes the file unreadable, but only to a process without
    // root's override. That is why the open happens inside the unprivileged scope.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    {
        UnprivilegedScope unprivileged(folder.path());
        viewer.dialogs().answerFile(locked);
        // The open goes through the menu command with a pre-answered file dialog, so the failure
        // is reported through the dialog layer.
        viewer.trigger(ID_FILE_OPENMEDIA);
    }
    EXPECT_EQ(viewer.dialogs().messageTexts(),
        QStringList {QStringLiteral("Access to ") + locked + QStringLiteral(" was denied.")});
    EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("shown.png"));
    EXPECT_EQ(viewer.player().ShownImage(), Gradient(40, 30));
}

TEST(Document, OpeningSetsNameFolderTitleAndRecentList)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString first = WritePng(folder, QStringLiteral("first.png"), Gradient(40, 30));
    const QString second = WritePng(folder, QStringLiteral("second.png"), Gradient(20, 30));
    ASSERT_TRUE(viewer.open(first));
    // The document folder is stored with a trailing slash.
    EXPECT_EQ(viewer.started.app().m_strDocDir, folder.path() + QLatin1Char('/'));
    EXPECT_EQ(viewer.frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [first.png]"));
    ASSERT_TRUE(viewer.open(second));
    EXPECT_EQ(viewer.frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [second.png]"));
    EXPECT_EQ(viewer.player().ShownImage(), Gradient(20, 30));
    // The recent list puts the newest file first.
    EXPECT_EQ(viewer.started.app().RecentFiles(), (QStringList {second, first}));
}

// Pictures written by Save As in formats the viewer does not open, and a text file: none of
// them may take the name of the picture on screen, or Save Image would write over them.
TEST(Document, FilesTheViewerDoesNotShowLeaveNameTitleAndPictureAsTheyWere)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString shown = WritePng(folder, QStringLiteral("shown.png"), Gradient(40, 30));
    const QString notes = folder.write(QStringLiteral("notes.txt"), "text");
    ASSERT_TRUE(viewer.open(shown));
    const QString title = viewer.frame().windowTitle();
    ASSERT_EQ(title, QStringLiteral("Tovimera 1.1.1  - [shown.png]"));
    const QImage picture = viewer.grab();

    QStringList others;
    // PCX and WMF can be written by Save As but not opened. Saving must leave the title and the
    // name field on the shown PNG, or the next Save Image would go to the copy.
    for (const char *name : {"copy.pcx", "copy.wmf"}) {
        const QString path = folder.file(QString::fromLatin1(name));
        viewer.dialogs().answerFile(path);
        viewer.trigger(ID_FILE_SAVEIMAGEAS);
        ASSERT_TRUE(QFile::exists(path)) << name;
        // Title and name field name the file whose picture is shown.
        EXPECT_EQ(viewer.frame().windowTitle(), title) << name;
        EXPECT_EQ(viewer.statusText(ID_INDICATOR_NAME), QStringLiteral("shown.png")) << name;
        others << path;
    }
    others << notes;
    // The two copies and the text file are each refused with the generic failure message, and the
    // window still shows the same pixels.
    for (const QString &other : std::as_const(others)) {
        viewer.dialogs().clear();
        viewer.dialogs().answerFile(other);
        viewer.trigger(ID_FILE_OPENMEDIA);
        EXPECT_EQ(viewer.dialogs().messageTexts(),
            QStringList {QStringLiteral("Failed to open document.")})
            << other.toStdString();
        EXPECT_EQ(viewer.frame().windowTitle(), title) << other.toStdString();
        EXPECT_EQ(viewer.statusText(ID_INDICATOR_NAME), QStringLiteral("shown.png"));
        EXPECT_EQ(viewer.grab(), picture) << other.toStdString();
    }
    // A refused open does not reach the recent list.
    EXPECT_EQ(viewer.started.app().RecentFiles().first(), shown);

    // An edit is saved into the file it came from; the other files keep what they hold.
    QList<QByteArray> before;
    for (const QString &other : std::as_const(others))
        before << ReadAll(other);
    // Blur changes the picture, which the assertion below confirms, so Save Image has something to
    // write.
    viewer.trigger(ID_IMAGE_BLUR);
    const QImage edited = viewer.player().ShownImage();
    ASSERT_NE(edited, Gradient(40, 30));
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_TRUE(FileHolds(shown, edited));
    // The copies keep their bytes, so the save went only to shown.png.
    for (int i = 0; i < others.size(); ++i)
        EXPECT_EQ(ReadAll(others.at(i)), before.at(i)) << others.at(i).toStdString();
}

TEST(Document, CtrlSSavesTheEditsAsSaveImageDoes)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString path = WritePng(folder, QStringLiteral("keep.png"), Gradient(40, 30));
    ASSERT_TRUE(viewer.open(path));
    viewer.frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer.frame()));
    // Without an edit there is nothing to write.
    const QByteArray bytes = ReadAll(path);
    QTest::keyClick(&viewer.frame(), Qt::Key_S, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(ReadAll(path), bytes);

    viewer.trigger(ID_IMAGE_BLUR);
    const QImage edited = viewer.player().ShownImage();
    ASSERT_TRUE(viewer.enabled(ID_FILE_SAVEIMAGE));
    QTest::keyClick(&viewer.frame(), Qt::Key_S, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_TRUE(FileHolds(path, edited));
    // After a successful save the picture is no longer modified, so Save Image turns disabled
    // again.
    EXPECT_FALSE(viewer.enabled(ID_FILE_SAVEIMAGE));
    EXPECT_TRUE(viewer.dialogs().messageTexts().isEmpty());
}

namespace {

// What asks "Save changes?" before the edited picture goes.
enum class Asker { OpenAnother, RecentFile, CloseMedia, Exit, WindowClose, CtrlQ };

// Triggers one route that drops the current picture. The recent-file and Ctrl+Q routes pump events
// themselves because they use a menu signal or a real key press rather than a command.
void ask(ViewerFixture &viewer, Asker asker, const QString &another)
{
    switch (asker) {
    case Asker::OpenAnother:
        viewer.dialogs().answerFile(another);
        viewer.trigger(ID_FILE_OPENMEDIA);
        break;
    case Asker::RecentFile: {
        // The first menu-bar entry is taken to be the File menu.
        QMenu *fileMenu = viewer.frame().menuBar()->actions().first()->menu();
        // Emitting aboutToShow lets the menu build its recent-file entries before they are
        // searched.
        Q_EMIT fileMenu->aboutToShow();
        for (QAction *action : fileMenu->actions()) {
            // Recent entries read as a mnemonic, a space and the full path, so matching on the
            // space plus the path finds the entry for another.
            if (action->text().endsWith(QLatin1Char(' ') + another))
                action->trigger();
        }
        ProcessEvents();
        break;
    }
    case Asker::CloseMedia:
        viewer.trigger(ID_FILE_CLOSEMEDIA);
        break;
    case Asker::Exit:
        viewer.trigger(ID_APP_EXIT);
        break;
    case Asker::WindowClose:
        viewer.frame().close();
        ProcessEvents();
        break;
    case Asker::CtrlQ:
        viewer.frame().activateWindow();
        // ASSERT in a void helper only returns from ask, so the caller's checks still run
        // afterwards.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer.frame()));
        QTest::keyClick(&viewer.frame(), Qt::Key_Q, Qt::ControlModifier);
        ProcessEvents();
        break;
    }
}

} // namespace

TEST(Document, AFailedSaveKeepsTheEditsAndCancelsWhatAsked)
{
    const Asker askers[] = {Asker::OpenAnother, Asker::RecentFile, Asker::CloseMedia, Asker::Exit,
        Asker::WindowClose, Asker::CtrlQ};
    // The save is made to fail two ways: the document's folder is renamed away, or the folder
    // stays but is entered without write rights.
    for (const bool folderGone : {true, false}) {
        for (const Asker asker : askers) {
            SCOPED_TRACE(testing::Message()
                << "folder gone " << folderGone << ", asker " << static_cast<int>(asker));
            ViewerFixture viewer;
            TempFolder folder;
            TempFolder elsewhere;
            // Other users may read and enter elsewhere, where the second picture lives, so only
            // the save into folder is meant to fail.
            QFile::setPermissions(elsewhere.path(),
                QFile::permissions(elsewhere.path()) | QFileDevice::ReadOther
                    | QFileDevice::ExeOther);
            const QString path = WritePng(folder, QStringLiteral("edit.png"), Gradient(40, 30));
            const QString another
                = WritePng(elsewhere, QStringLiteral("another.png"), Gradient(20, 10));
            // Opening another first makes it the second recent entry, which the recent-file route
            // needs.
            ASSERT_TRUE(viewer.open(another));
            ASSERT_TRUE(viewer.open(path));
            viewer.trigger(ID_IMAGE_BLUR);
            const QImage edited = viewer.player().ShownImage();
            const QImage onScreen = viewer.grab();
            const QString title = viewer.frame().windowTitle();
            const QString moved = folder.path() + QStringLiteral("-moved");
            if (folderGone) {
                ASSERT_TRUE(QDir().rename(folder.path(), moved));
            }
            // The unprivileged scope exists only in the read-only case, and resetting it right
            // after ask ends it before the checks run.
            std::optional<UnprivilegedScope> readOnly;
            if (!folderGone)
                readOnly.emplace(folder.path());
            viewer.dialogs().clear();
            // Yes is pre-answered so that the save is attempted and fails, instead of the edit
            // being thrown away.
            viewer.dialogs().answerMessage(IDYES);
            ask(viewer, asker, another);
            readOnly.reset();
            const QStringList messages = viewer.dialogs().messageTexts();
            // The question, then the save's own failure report, and nothing else.
            EXPECT_EQ(messages.size(), 2) << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(messages.value(0), QStringLiteral("Save changes?"));
            EXPECT_TRUE(viewer.frame().isVisible());
            EXPECT_TRUE(viewer.player().IsImage());
            EXPECT_TRUE(viewer.player().IsModified());
            EXPECT_EQ(viewer.player().ShownImage(), edited);
            EXPECT_EQ(viewer.grab(), onScreen);
            EXPECT_EQ(viewer.frame().windowTitle(), title);
            // A recent file that was not opened because of the save is still offered.
            EXPECT_EQ(viewer.started.app().RecentFiles(), (QStringList {path, another}));
            // Once the folder is back, Save Image writes the edits where they belong.
            if (folderGone) {
                // The folder is put back before the follow-up save, so the second save can reach
                // the original path.
                ASSERT_TRUE(QDir().rename(moved, folder.path()));
            }
            // If the window closed, the visibility check above has already failed, and the
            // follow-up save is skipped.
            if (!viewer.frame().isVisible())
                continue;
            viewer.dialogs().clear();
            viewer.trigger(ID_FILE_SAVEIMAGE);
            EXPECT_TRUE(FileHolds(path, edited));
        }
    }
}

TEST(Document, CtrlQAsksToSaveChangesAsExitDoes)
{
    // Ctrl+Q must close the window whichever answer is given. Yes writes the edit and No leaves
    // the file's bytes as they were.
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        ViewerFixture viewer;
        TempFolder folder;
        const QString path = WritePng(folder, QStringLiteral("edit.png"), Gradient(40, 30));
        const QByteArray bytes = ReadAll(path);
        ASSERT_TRUE(viewer.open(path));
        viewer.trigger(ID_IMAGE_BLUR);
        const QImage edited = viewer.player().ShownImage();
        viewer.dialogs().clear();
        viewer.dialogs().answerMessage(answer);
        ask(viewer, Asker::CtrlQ, QString());
        EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QStringLiteral("Save changes?")});
        EXPECT_FALSE(viewer.frame().isVisible());
        if (answer == IDYES)
            EXPECT_TRUE(FileHolds(path, edited));
        else
            EXPECT_EQ(ReadAll(path), bytes);
    }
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
        // Exactly one file request must reach the dialog layer, and its caption is checked.
        ASSERT_EQ(viewer.dialogs().fileRequests().size(), 1u);
        EXPECT_EQ(viewer.dialogs().fileRequests()[0].caption, QStringLiteral("File to load"));
        EXPECT_EQ(viewer.player().ImageWidth(), 31);
        ASSERT_TRUE(viewer.open(b));
        // Exiting writes the profile, which is then read back from the same path.
        viewer.started.exit();
        ProfileStore profile(profilePath);
        const QString section = QStringLiteral("Recent File List");
        // File1 holds the newest entry and File2 the one before it.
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
        // The second entry carries the mnemonic "&2" followed by the path of a.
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
    // The widths 40 to 43 tell the four pictures apart once they are shown.
    for (int i = 0; i < 4; ++i)
        WritePng(folder, QStringLiteral("p%1.png").arg(i), Gradient(40 + i, 30));
    StartedApp started(folder.path());
    ASSERT_TRUE(started.started());
    CPlayer *player = started.app().m_pPlayer;
    // Selecting an entry opens it; its neighbour is read ahead.
    ASSERT_TRUE(SelectInFileList(started, QStringLiteral("p0.png")));
    ASSERT_TRUE(player->IsImage());
    EXPECT_EQ(started.app().m_strDocName, QStringLiteral("p0.png"));
    // The prefetcher must be idle before HeldCount is read, or its count would race with reading
    // in the background.
    player->Prefetch().WaitIdle();
    // p0 is first in the list, so it has only one neighbour to read ahead.
    EXPECT_EQ(player->Prefetch().HeldCount(), 1);

    started.frame().Action(ID_FILE_NEXT)->trigger();
    ProcessEvents();
    EXPECT_EQ(started.app().m_strDocName, QStringLiteral("p1.png"));
    EXPECT_EQ(player->ImageWidth(), 41);
    EXPECT_EQ(player->ShownImage(), Gradient(41, 30));
    player->Prefetch().WaitIdle();
    // p1 has a neighbour on each side, so two pictures are held.
    EXPECT_EQ(player->Prefetch().HeldCount(), 2);

    // Enter in the list does what a double click in the viewer does: full window.
    CFileView *files = started.app().m_pFileView;
    files->setFocus();
    QTest::keyClick(files, Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(player->m_bFullWindow);
}

// F2 in the file list renames the open picture: the document follows it, and the Return that
// ends the rename is the rename's alone.
TEST(Document, ARenamedOpenPictureIsSavedUnderItsNewName)
{
    TempFolder folder;
    const QString old = WritePng(folder, QStringLiteral("p0.png"), Gradient(40, 30));
    WritePng(folder, QStringLiteral("p1.png"), Gradient(41, 30));
    StartedApp started(folder.path());
    ASSERT_TRUE(started.started());
    started.dialogs.clear();
    CFileView *files = started.app().m_pFileView;
    CPlayer *player = started.app().m_pPlayer;
    // Clicking the centre of the label selects the entry and opens p0 as the document.
    const int index = files->FindItemByName(QStringLiteral("p0.png"));
    ASSERT_GE(index, 0);
    QTest::mouseClick(
        files->viewport(), Qt::LeftButton, {}, files->GetItemRect(index, LVIR_LABEL).center());
    ProcessEvents();
    ASSERT_EQ(started.app().m_strDocName, QStringLiteral("p0.png"));
    // The list width is recorded so the check below can show the list was not collapsed into full
    // window.
    const int listWidth = files->width();
    ASSERT_GT(listWidth, 0);

    files->setFocus();
    QTest::keyClick(files, Qt::Key_F2);
    QLineEdit *editor = files->GetEditControl();
    ASSERT_NE(editor, nullptr);
    // Selecting all of the editor's text makes the typed name replace the old name entirely.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed.png"));
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
    const QString renamed = folder.file(QStringLiteral("renamed.png"));
    ASSERT_TRUE(QFile::exists(renamed));
    ASSERT_FALSE(QFile::exists(old));
    EXPECT_TRUE(started.dialogs.messageTexts().isEmpty());
    // The list is still there: the Return did not give the window to the picture.
    EXPECT_FALSE(player->m_bFullWindow);
    EXPECT_EQ(files->width(), listWidth);
    EXPECT_EQ(started.frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [renamed.png]"));

    // Command states are refreshed before and after the blur so that Save Image's enabled state
    // reflects the edit before it is triggered.
    started.frame().UpdateCommandUI();
    started.frame().Action(ID_IMAGE_BLUR)->trigger();
    ProcessEvents();
    const QImage edited = player->ShownImage();
    started.frame().UpdateCommandUI();
    ASSERT_TRUE(started.frame().Action(ID_FILE_SAVEIMAGE)->isEnabled());
    started.frame().Action(ID_FILE_SAVEIMAGE)->trigger();
    ProcessEvents();
    // The save writes to the new name and does not recreate the old file.
    EXPECT_TRUE(FileHolds(renamed, edited));
    EXPECT_FALSE(QFile::exists(old));
}
