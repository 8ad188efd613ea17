// Several files at once, the list's order, the places of the tree and drops on the window, in
// the running program, each driven by real events.
#include "framefixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "imaging/imagefile.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "support/environment.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace {

// Each test writes its files into folder before calling Start, because the program starts browsing
// that folder. home is a second temporary folder that some tests point HOME and the XDG variables
// at.
class SeveralFilesTest : public ::testing::Test
{
protected:
    // An ASSERT inside this void helper only leaves the helper, so a failed start still lets the
    // calling test run on.
    void Start()
    {
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        ASSERT_TRUE(started->ShowActive(1000, 700));
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }
    CFileView &list() { return *app().m_pFileView; }
    // Tests treat a negative index as "not in the list".
    int IndexOf(const char *name) { return list().FindItemByName(QString::fromUtf8(name)); }

    // Left half one colour, right half another.
    void Picture(const char *name, QColor left = Qt::red, QColor right = Qt::blue, int width = 40,
        int height = 30)
    {
        // The image is filled with the right colour first and then the left half is painted over.
        // With the default width of 40, columns 0 to 19 are left and columns 20 to 39 are right.
        // Rotation tests can therefore tell orientation from the colours.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(right);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x)
                image.setPixel(x, y, left.rgb());
        // QImage::save picks the format from the suffix, so "b.jpg" is written as JPEG and the
        // .png names as PNG.
        ASSERT_TRUE(image.save(folder.file(QString::fromLatin1(name))));
    }

    void Click(const char *name, Qt::KeyboardModifiers modifiers = {})
    {
        const int index = IndexOf(name);
        ASSERT_GE(index, 0) << name;
        // The entry is scrolled into view first, so the rectangle's centre lies inside the
        // viewport when the click lands.
        list().EnsureVisible(index);
        // Thumbnails show no label: the picture is clicked.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers,
            list().GetItemRect(index, list().m_thumbnailMode ? LVIR_ICON : LVIR_LABEL).center());
    }

    // Walks the selection with GetNextItem from -1 until it returns a negative index, so the names
    // come in list order. Unlike Names, the ".." entry is kept when selected.
    QStringList Selected()
    {
        QStringList names;
        for (int i = list().GetNextItem(-1, LVNI_SELECTED); i >= 0;
             i = list().GetNextItem(i, LVNI_SELECTED))
            names << list().GetFileItem(i)->name;
        return names;
    }

    // Leaves out "..", so the expected lists hold only the folder's real entries.
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < list().GetItemCount(); ++i)
            names << list().GetFileItem(i)->name;
        names.removeAll(QStringLiteral(".."));
        return names;
    }

    // The menu bar's entry found by its texts, as the user finds it.
    QAction *MenuEntry(const QStringList &texts)
    {
        // Each text descends one menu level. An entry's text is compared with its ampersands
        // removed and without the shortcut after the tab. The result is the entry matched at the
        // last level, or nullptr as soon as one level has no match.
        QList<QAction *> actions = frame().menuBar()->actions();
        QAction *found = nullptr;
        for (const QString &text : texts) {
            found = nullptr;
            for (QAction *action : actions) {
                if (action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0)
                    == text) {
                    found = action;
                    break;
                }
            }
            if (!found)
                return nullptr;
            if (found->menu()) {
                // The menu is never opened on screen, so aboutToShow is emitted by hand so that
                // menus updated on show have their entries and check marks set. Calling MenuEntry
                // with just {"View", "Sort By"} therefore refreshes the check marks before they
                // are read.
                Q_EMIT found->menu()->aboutToShow();
                actions = found->menu()->actions();
            }
        }
        return found;
    }

    // Reads the file back from disk, so it reports what was really written. An unreadable file
    // gives an invalid size, which matches neither orientation.
    QSize SizeOf(const char *name) { return QImage(folder.file(QString::fromLatin1(name))).size(); }

    TempFolder folder;
    TempFolder home;
    std::unique_ptr<StartedApp> started;
};

// Writes the Exif date taken into the file itself, in the "YYYY:MM:DD hh:mm:ss" form the sort test
// uses.
void SetDateTaken(const QString &path, const char *when)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->exifData()["Exif.Photo.DateTimeOriginal"] = when;
    image->writeMetadata();
}

// The file is opened read-write because QFileDevice::setFileTime works only on an open file.
void Touch(const QString &path, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

// b is the anchor. Shift+d selects the range b to d, Ctrl+c takes c out, and Ctrl+e adds e. The
// document shown follows the entry clicked last.
TEST_F(SeveralFilesTest, ShiftAndCtrlClicksAndCtrlASelectSeveralAndShowThem)
{
    for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
        Picture(name);
    Start();
    // Detail mode gives full-width rows, so clicks land on labels and rows can be sampled for
    // their colour.
    frame().OnCommand(ID_VIEW_DETAIL);
    list().setFocus();
    Click("b.png");
    EXPECT_EQ(Selected(), QStringList {QStringLiteral("b.png")});
    EXPECT_EQ(app().m_strDocName, QStringLiteral("b.png"));
    Click("d.png", Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QStringList {"b.png", "c.png", "d.png"}));
    Click("c.png", Qt::ControlModifier);
    EXPECT_EQ(Selected(), (QStringList {"b.png", "d.png"}));
    Click("e.png", Qt::ControlModifier);
    EXPECT_EQ(Selected(), (QStringList {"b.png", "d.png", "e.png"}));
    // The entry clicked last is the one shown.
    EXPECT_EQ(app().m_strDocName, QStringLiteral("e.png"));

    // Selected rows are painted in the highlight colour, the others not.
    const QImage shown = list().viewport()->grab().toImage();
    const QColor highlight = list().palette().color(QPalette::Highlight);
    auto rowColour = [&](const char *name) {
        // The pixel sampled is 3 px inside the row's right edge at its vertical middle, away from
        // the name text, so only the row's background is compared.
        const QRect row = list().GetItemRect(IndexOf(name), LVIR_BOUNDS);
        return QColor(shown.pixel(row.right() - 3, row.center().y()));
    };
    EXPECT_EQ(rowColour("b.png"), highlight);
    EXPECT_EQ(rowColour("d.png"), highlight);
    EXPECT_NE(rowColour("c.png"), highlight);

    // Ctrl+A selects every entry, ".." included.
    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (QStringList {"..", "a.png", "b.png", "c.png", "d.png", "e.png"}));
    // A step to the previous picture leaves that one selected.
    QTest::keyClick(&list(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), QStringList {QStringLiteral("d.png")});
    EXPECT_EQ(app().m_strDocName, QStringLiteral("d.png"));
}

TEST_F(SeveralFilesTest, DeleteMovesEverySelectedFileToTheTrashAfterOneQuestion)
{
    // With HOME and XDG_DATA_HOME pointed into home, the trash is made under home/data/Trash,
    // whose files folder the test checks afterwards.
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment dataVariable(
        "XDG_DATA_HOME", QFile::encodeName(home.file(QStringLiteral("data"))));
    for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
        Picture(name);
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    Start();
    frame().OnCommand(ID_VIEW_DETAIL);
    list().setFocus();
    Click("a.png");
    Click("b.png", Qt::ShiftModifier);
    // a, b, sub and d are selected. The question counts only the three files.
    Click("sub", Qt::ControlModifier); // folders are never deleted
    Click("d.png", Qt::ControlModifier);

    // The dialogs fixture answers the next message with No. The files stay: a to e plus sub make
    // six names.
    started->dialogs.answerMessage(IDNO);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(
        started->dialogs.messageTexts(), QStringList {QStringLiteral("Delete these 3 files?")});
    EXPECT_EQ(Names().size(), 6);

    // The recorded texts are cleared, so the count of one below shows that a single question was
    // asked for all three files.
    started->dialogs.clear();
    started->dialogs.answerMessage(IDYES);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(started->dialogs.messageTexts().size(), 1);
    EXPECT_EQ(Names(), (QStringList {"c.png", "e.png", "sub"}));
    for (const char *name : {"a.png", "b.png", "d.png"}) {
        EXPECT_FALSE(QFile::exists(folder.file(QString::fromLatin1(name)))) << name;
        EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("data/Trash/files/") + name))) << name;
    }
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("sub"))).exists());

    // A trash that cannot be made: one summary names them, and nothing is deleted for good.
    const QString blocker = home.write(QStringLiteral("blocker"), "a file, not a folder");
    const ScopedEnvironment blocked(
        "XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    Click("c.png");
    // Shift+e from c selects just c and e, since d is gone.
    Click("e.png", Qt::ShiftModifier);
    started->dialogs.clear();
    started->dialogs.answerMessage(IDYES);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(started->dialogs.messageTexts(),
        (QStringList {QStringLiteral("Delete these 2 files?"),
            QStringLiteral("These files could not be moved to the trash.\nThey were left where "
                           "they are:\nc.png\ne.png")}));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("c.png"))));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("e.png"))));
    // Both files are still on disk and in the list, so a failed move into the trash never falls
    // back to deleting them.
    EXPECT_EQ(Names(), (QStringList {"c.png", "e.png", "sub"}));
}

TEST_F(SeveralFilesTest, TheSortMenuOrdersByDateTakenEitherWayInEveryMode)
{
    // Taken in the order c, a, b; written in the order a, b, c; d states no date.
    const QDateTime base(QDate(2021, 6, 1), QTime(9, 0));
    // writtenDay sets each file's modification time in days after base. With taken set to nullptr,
    // d gets no Exif date and keeps base, 1 June 2021.
    struct
    {
        const char *name;
        const char *taken;
        int writtenDay;
    } files[] = {{"a.jpg", "2019:01:02 10:00:00", 1}, {"b.jpg", "2020:03:04 10:00:00", 2},
        {"c.jpg", "2018:05:06 10:00:00", 3}, {"d.jpg", nullptr, 0}};
    for (const auto &file : files) {
        Picture(file.name);
        const QString path = folder.file(QString::fromLatin1(file.name));
        if (file.taken)
            SetDateTaken(path, file.taken);
        Touch(path, base.addDays(file.writtenDay));
    }
    Start();
    // The same checks run in each view mode. The menu entries are looked up again each time in
    // case a mode change rebuilds them.
    for (int mode : {ID_VIEW_THUMBNAILS, ID_VIEW_SMALLICONS, ID_VIEW_DETAIL}) {
        SCOPED_TRACE(mode);
        frame().OnCommand(mode);
        QAction *byName = MenuEntry({"View", "Sort By", "Name"});
        QAction *byDate = MenuEntry({"View", "Sort By", "Date Taken"});
        QAction *descending = MenuEntry({"View", "Sort By", "Descending"});
        ASSERT_TRUE(byName && byDate && descending);
        // Name ascending is restored first, so each mode starts from the same order whatever the
        // previous round left.
        byName->trigger();
        if (descending->isChecked())
            descending->trigger();
        EXPECT_EQ(Names(), (QStringList {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));

        byDate->trigger();
        // The dates are read beside the window; the order follows when they are in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list().ReadingDatesTaken(); }, 5000));
        ProcessEvents();
        // d has no date: its file time (2021) counts.
        EXPECT_EQ(Names(), (QStringList {"c.jpg", "a.jpg", "b.jpg", "d.jpg"}));
        MenuEntry({"View", "Sort By"});
        EXPECT_TRUE(byDate->isChecked());
        EXPECT_FALSE(byName->isChecked());
        EXPECT_FALSE(descending->isChecked());

        descending->trigger();
        EXPECT_EQ(Names(), (QStringList {"d.jpg", "b.jpg", "a.jpg", "c.jpg"}));
        MenuEntry({"View", "Sort By"});
        EXPECT_TRUE(descending->isChecked());
        // The chosen criterion and direction are also stored in the settings, with descending
        // stored as 1.
        EXPECT_EQ(AppSettings().environment.sortCriterion, SortByDateTaken);
        EXPECT_EQ(AppSettings().environment.sortDescending, 1);
    }
    // The thumbnails follow the order on screen: the first cell shows d, the last c.
}

TEST_F(SeveralFilesTest, RotateSelectedFilesShowsProgressAndNamesWhatWasSkipped)
{
    Picture("a.png");
    Picture("b.jpg", Qt::red, Qt::blue, 64, 48);
    Picture("locked.png");
    // locked.png keeps read permission only for owner and group, so it can be shown but not
    // rewritten. Its bytes are saved to prove it is left untouched.
    ASSERT_TRUE(QFile::setPermissions(folder.file(QStringLiteral("locked.png")),
        QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // broken.tga holds text and no image data, so reading it fails during the run.
    folder.write(QStringLiteral("broken.tga"), "kept on its extension, but unreadable");
    const QByteArray lockedBefore = ReadAll(folder.file(QStringLiteral("locked.png")));
    Start();
    frame().OnCommand(ID_VIEW_THUMBNAILS);
    // Waits until the thumbnail run is over so the cells hold real pictures before their pixels
    // are sampled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list().ThumbnailRunActive(); }, 10000));
    ProcessEvents();
    // Samples the thumbnail 10 px above and below its centre. Before the turn the colours split
    // left and right, so both points show the same colour.
    auto cellColours = [&](const char *name) {
        const QImage shown = list().viewport()->grab().toImage();
        const QRect icon = list().GetItemRect(IndexOf(name), LVIR_ICON);
        const QPoint centre = icon.center();
        return std::pair<QColor, QColor>(
            shown.pixel(centre - QPoint(0, 10)), shown.pixel(centre + QPoint(0, 10)));
    };
    // Before: the left half red, the right half blue; above and below the centre alike.
    EXPECT_EQ(cellColours("a.png").first, cellColours("a.png").second);

    list().setFocus();
    Click("a.png");
    // The range from a.png to locked.png takes all four entries in name order.
    Click("locked.png", Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QStringList {"a.png", "b.jpg", "broken.tga", "locked.png"}));
    QAction *rotate = MenuEntry({"File", "Selected Files", "Rotate 90° cw"});
    ASSERT_NE(rotate, nullptr);
    EXPECT_TRUE(rotate->isEnabled());
    rotate->trigger();
    EXPECT_TRUE(list().Batch().Running());
    EXPECT_TRUE(frame().m_wndProgress->isVisible());
    // The progress maximum is 4, one step per selected file.
    EXPECT_EQ(frame().m_wndProgress->maximum(), 4);
    auto *cancel = frame().m_wndStatusBar->findChild<QToolButton *>(QStringLiteral("statusCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !list().Batch().Running(); }, 20000));
    EXPECT_FALSE(frame().m_wndProgress->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    // Two files are turned. broken.tga is skipped because it cannot be read and locked.png because
    // it is read-only. One summary names both with their reasons.
    EXPECT_EQ(started->dialogs.messageTexts(),
        QStringList {QStringLiteral("2 of 4 files done.\nThese files were skipped:\nbroken.tga "
                                    "(cannot be read)\nlocked.png (read-only)")});
    // A 90° turn swaps width and height: 40x30 becomes 30x40 and 64x48 becomes 48x64.
    EXPECT_EQ(SizeOf("a.png"), QSize(30, 40));
    EXPECT_EQ(SizeOf("b.jpg"), QSize(48, 64));
    EXPECT_EQ(ReadAll(folder.file(QStringLiteral("locked.png"))), lockedBefore);
    // The cells are made again off the window's thread, and placed as they come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list().CellRefreshActive(); }, 10000));
    // The cell on screen is turned: red above, blue below (unselected, as it was looked at
    // before: a click beside the entries clears the selection).
    EXPECT_EQ(list().GetFileItem(IndexOf("a.png"))->width, 30);
    const QRect area = list().viewport()->rect();
    // A click near the viewport's bottom-right corner lands beside the entries and clears the
    // selection, so no highlight tints the sampled pixels.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, area.bottomRight() - QPoint(4, 4));
    ASSERT_TRUE(Selected().isEmpty());
    ProcessEvents();
    const auto [above, below] = cellColours("a.png");
    // A clockwise quarter turn moves the left half to the top, so red is now above the centre and
    // blue below it.
    EXPECT_GT(above.red(), 200);
    EXPECT_LT(above.blue(), 60);
    EXPECT_GT(below.blue(), 200);
    EXPECT_LT(below.red(), 60);
}

TEST_F(SeveralFilesTest, CancelStopsTheRunAndEachFileIsWholeEitherWay)
{
    // Forty 400x300 pictures keep the run going long enough for the click on Cancel to stop it
    // before every file is done.
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i)
        Picture(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(),
            Qt::red, Qt::blue, 400, 300);
    Start();
    frame().OnCommand(ID_VIEW_DETAIL);
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    MenuEntry({"File", "Selected Files", "Rotate 90° acw"})->trigger();
    auto *cancel = frame().m_wndStatusBar->findChild<QToolButton *>(QStringLiteral("statusCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list().Batch().Running(); }, 20000));
    int turned = 0;
    for (int i = 0; i < kCount; ++i) {
        const QSize size
            = SizeOf(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
        // Each file must be fully in one of the two shapes, 400x300 untouched or 300x400 turned,
        // whenever the cancel took effect.
        EXPECT_TRUE(size == QSize(400, 300) || size == QSize(300, 400)) << i;
        turned += size == QSize(300, 400);
    }
    EXPECT_LT(turned, kCount);
    ASSERT_EQ(started->dialogs.messageTexts().size(), 1);
    // The single summary counts the turned files against all 40 and the rest as not done. For
    // example, 12 turned reads "12 of 40 files done" with 28 not done.
    EXPECT_EQ(started->dialogs.messageTexts().first(),
        QStringLiteral("%1 of %2 files done.\nCancelled: %3 files were not done.")
            .arg(turned)
            .arg(kCount)
            .arg(kCount - turned));
}

TEST_F(SeveralFilesTest, SaveSelectedFilesAsAnotherFormat)
{
    Picture("a.png");
    Picture("b.png", Qt::green, Qt::yellow);
    folder.write(QStringLiteral("a.jpg"), "someone's file");
    Start();
    frame().OnCommand(ID_VIEW_DETAIL);
    list().setFocus();
    Click("a.png");
    Click("b.png", Qt::ShiftModifier);
    // The dialog's folder takes the files, in the chosen entry's format.
    started->dialogs.answerFile(folder.file(QStringLiteral("anything.jpg")), 5);
    MenuEntry({"File", "Selected Files", "Save As..."})->trigger();
    ASSERT_EQ(started->dialogs.fileRequests().size(), 1u);
    EXPECT_EQ(started->dialogs.fileRequests().front().caption,
        QStringLiteral("Save the selected files as"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list().Batch().Running(); }, 20000));
    // a.png would become a.jpg, which already exists, so it is skipped and the other file's
    // content is kept. b.png becomes b.jpg.
    EXPECT_EQ(started->dialogs.messageTexts(),
        QStringList {QStringLiteral("1 of 2 files done.\nThese files were skipped:\na.png (a "
                                    "file of the new name exists)")});
    EXPECT_EQ(ReadAll(folder.file(QStringLiteral("a.jpg"))), QByteArray("someone's file"));
    const QImage written(folder.file(QStringLiteral("b.jpg")));
    ASSERT_FALSE(written.isNull());
    // The pixel at (2,2) lies in b.png's left half, which was painted green, so the converted file
    // still shows green there.
    EXPECT_GT(QColor(written.pixel(2, 2)).green(), 200);
    // The new file joins the list.
    EXPECT_GE(IndexOf("b.jpg"), 0);
}

TEST_F(SeveralFilesTest, DroppedFolderIsBrowsedAndDroppedFileOpened)
{
    Picture("a.png");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    folder.write(QStringLiteral("sub/inside.avi"), "v");
    Start();
    QWindow *window = frame().windowHandle();
    ASSERT_NE(window, nullptr);
    // Sends a full drag sequence (enter, move, drop) to the window at the target widget's centre,
    // mapped into the frame's coordinates. It counts as handled only when the drop is accepted as
    // a copy.
    auto drop = [&](QWidget *on, const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = on->mapTo(&frame(), on->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &dropped);
        ProcessEvents();
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    };
    // A folder dropped on the tree is browsed: current, listed, in the box.
    EXPECT_TRUE(drop(app().m_pShellView->viewport(), folder.file(QStringLiteral("sub"))));
    EXPECT_EQ(app().m_strCurrentDir, folder.file(QStringLiteral("sub")));
    EXPECT_GE(IndexOf("inside.avi"), 0);
    EXPECT_EQ(app().m_pPathView->Edit().text(), folder.file(QStringLiteral("sub")));
    // A file dropped on the file list is opened, and stays where it was.
    EXPECT_TRUE(drop(list().viewport(), folder.file(QStringLiteral("a.png"))));
    EXPECT_EQ(app().m_strDocName, QStringLiteral("a.png"));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("a.png"))));
    // A folder dropped on the viewer is browsed too.
    EXPECT_TRUE(drop(app().m_pPlayer, folder.path()));
    EXPECT_EQ(app().m_strCurrentDir, folder.path());
    EXPECT_GE(IndexOf("a.png"), 0);
    EXPECT_TRUE(started->dialogs.messages().empty());
}

TEST_F(SeveralFilesTest, TheTreeOffersHomePicturesAndVideosAtItsTop)
{
    // With HOME and XDG_CONFIG_HOME pointed into home, user-dirs.dirs there decides the pictures
    // and videos folders, with $HOME standing for the home path.
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment configVariable(
        "XDG_CONFIG_HOME", QFile::encodeName(home.file(QStringLiteral("config"))));
    home.write(QStringLiteral("config/user-dirs.dirs"),
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    QDir(home.path()).mkpath(QStringLiteral("Bilder"));
    QDir(home.path()).mkpath(QStringLiteral("Filme"));
    {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(home.file(QStringLiteral("Bilder/holiday.png"))));
    }
    Start();
    CShellView &tree = *app().m_pShellView;
    // At least four entries are expected: home, pictures, videos and the root. Any removable
    // drives of the machine running the test come between them.
    ASSERT_GE(tree.topLevelItemCount(), 4);
    QStringList paths;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        paths << CShellView::ItemPath(tree.topLevelItem(i));
    EXPECT_EQ(paths.mid(0, 3),
        (QStringList {
            home.path(), home.file(QStringLiteral("Bilder")), home.file(QStringLiteral("Filme"))}));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("Bilder"));
    EXPECT_EQ(paths.last(), QStringLiteral("/"));
    // The last top item is the one RootItem returns.
    EXPECT_EQ(tree.RootItem(), tree.topLevelItem(tree.topLevelItemCount() - 1));
    // Between them only removable drives.
    for (const QString &path : paths.mid(3, paths.size() - 4))
        EXPECT_TRUE(path.startsWith(QLatin1String("/media/"))
            || path.startsWith(QLatin1String("/run/media/")))
            << path.toStdString();

    // A click on Pictures browses it.
    QTreeWidgetItem *pictures = tree.topLevelItem(1);
    tree.scrollToItem(pictures);
    ProcessEvents();
    // On its name, near the left: the column is as wide as the deepest folder shown.
    const QRect row = tree.visualItemRect(pictures);
    // The click lands indentation + 30 px from the row's left edge, on the name.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
        QPoint(row.left() + tree.indentation() + 30, row.center().y()));
    ProcessEvents();
    EXPECT_EQ(app().m_strCurrentDir, home.file(QStringLiteral("Bilder")));
    EXPECT_GE(IndexOf("holiday.png"), 0);
    // Typed paths still walk from the root.
    EXPECT_TRUE(tree.SelectFolder(folder.path()));
    EXPECT_EQ(app().m_strCurrentDir, folder.path());
}
