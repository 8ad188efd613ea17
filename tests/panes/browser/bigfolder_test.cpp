// The browser over folders the size of a photo library, in the running program: the window
// keeps answering while a folder is listed or a tree scanned, and a scan can be stopped.
#include "../mainwnd/framefixture.h"

#include "base/resource.h"
#include "base/settings.h"
#include "panes/browser/fileview.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/toolbars.h"
#include "support/screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty clips: listed by their extension alone, so the list is as long as the folder.
void MakeClips(const QString &folder, int count, const char *prefix = "clip")
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(folder
            + QStringLiteral("/%1%2.avi")
                  .arg(QLatin1String(prefix))
                  .arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

// Counts the turns of the event loop while a run goes on: a 5 ms timer fires only when the
// loop is free to run it.
class LoopTurns
{
public:
    explicit LoopTurns(std::function<bool()> during)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, during] {
            if (during())
                ++m_turns;
        });
        m_timer.start(5);
    }
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

class BigFolderTest : public ::testing::Test
{
protected:
    void Start()
    {
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        AppSettings().thumbnail.generate = false;
        frame().resize(1000, 700);
        ProcessEvents();
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }
    CFileView &list() { return *app().m_pFileView; }

    // Types the pattern into the search box and presses Enter, as the user starts a scan.
    void StartScan(const QString &pattern)
    {
        CSearchComboBox *search = frame().m_wndMainBar->m_wndSearch;
        search->setFocus();
        search->lineEdit()->setText(pattern);
        QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    }

    // Clicks the first menu of the menu bar; true when it is open.
    bool OpenFirstMenu()
    {
        QMenuBar *bar = frame().menuBar();
        QAction *first = bar->actions().value(0);
        if (!first || !first->menu())
            return false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(first).center());
        return first->menu()->isVisible();
    }

    void CloseMenus()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    TempFolder folder;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(BigFolderTest, AMenuOpensWhileABigFolderIsListedAndWhileATreeIsScanned)
{
    constexpr int kClips = 40000;
    MakeClips(folder.file(QStringLiteral("big")), kClips);
    for (int f = 0; f < 100; ++f)
        MakeClips(folder.file(QStringLiteral("tree/f%1").arg(f)), 200, "s");
    Start();
    LoopTurns loop([this] { return list().ListingRunActive(); });

    // The folder opened from the list, with Return on its entry.
    const int big = list().FindItemByName(QStringLiteral("big"));
    ASSERT_GE(big, 0);
    list().setFocus();
    list().SetItemState(big, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    QTest::keyClick(list().viewport(), Qt::Key_Return);
    ASSERT_TRUE(OpenFirstMenu());
    // The menu opened before the listing ended, the loop turning meanwhile.
    EXPECT_LT(list().GetItemCount(), kClips + 1);
    CloseMenus();
    ASSERT_TRUE(WaitUntil([&] { return list().GetItemCount() == kClips + 1; }, 60000));
    EXPECT_GT(loop.turns(), 0);
    // Every clip once, in name order after "..".
    EXPECT_EQ(list().GetFileItem(0)->name, QStringLiteral(".."));
    EXPECT_EQ(list().GetFileItem(1)->name, QStringLiteral("clip000000.avi"));
    EXPECT_EQ(list().GetFileItem(kClips)->name, QStringLiteral("clip039999.avi"));

    // The scan of the tree from its top.
    app().m_strCurrentDir = folder.file(QStringLiteral("tree"));
    StartScan(QStringLiteral("s*.avi"));
    const int turnsListing = loop.turns();
    ASSERT_TRUE(OpenFirstMenu());
    EXPECT_LT(list().GetItemCount(), 100 * 200);
    CloseMenus();
    ASSERT_TRUE(WaitUntil([&] { return !list().ListingRunActive(); }, 60000));
    EXPECT_EQ(list().GetItemCount(), 100 * 200);
    EXPECT_GT(loop.turns(), turnsListing);
}

// Escape, wherever the focus is, and the Cancel beside the progress bar stop a scan; the list
// keeps what was found, each entry once, and nothing joins it afterwards.
TEST_F(BigFolderTest, EscapeOrCancelStopsAScanAndTheListHoldsWhatWasFound)
{
    constexpr int kFolders = 400;
    constexpr int kEach = 100;
    for (int f = 0; f < kFolders; ++f)
        MakeClips(folder.file(QStringLiteral("f%1").arg(f, 4, 10, QLatin1Char('0'))), kEach);
    Start();
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Cancel" : "Escape");
        StartScan(QStringLiteral("*.avi"));
        ASSERT_TRUE(WaitUntil([&] { return list().GetItemCount() > 0; }, 20000));
        ASSERT_TRUE(list().ListingRunActive());
        if (byButton) {
            auto *cancel
                = frame().m_wndStatusBar->findChild<QToolButton *>(QStringLiteral("statusCancel"));
            ASSERT_NE(cancel, nullptr);
            ASSERT_TRUE(cancel->isVisible());
            // A narrow window leaves the first pane little room.
            frame().resize(640, 700);
            QCoreApplication::processEvents();
            // Beside the progress bar, inside the status bar.
            EXPECT_TRUE(frame().m_wndStatusBar->rect().contains(cancel->geometry()));
            EXPECT_FALSE(cancel->geometry().intersects(frame().m_wndProgress->geometry()));
            // Nor over the counts in the pane beside.
            EXPECT_FALSE(cancel->geometry().intersects(frame().m_wndStatusBar->GetItemRect(1)))
                << cancel->geometry().x() << " " << frame().m_wndStatusBar->GetItemRect(1).x();
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        ASSERT_TRUE(WaitUntil([&] { return !list().ListingRunActive(); }, 5000));
        const int found = list().GetItemCount();
        EXPECT_GT(found, 0);
        EXPECT_LT(found, kFolders * kEach);
        QTest::qWait(300);
        EXPECT_EQ(list().GetItemCount(), found);
        QSet<QString> seen;
        for (int i = 0; i < found; ++i) {
            const FileItem *item = list().GetFileItem(i);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->name.endsWith(QLatin1String(".avi")));
            const QString path = item->folder + QLatin1Char('/') + item->name;
            EXPECT_FALSE(seen.contains(path)) << path.toStdString();
            seen.insert(path);
        }
        EXPECT_FALSE(frame().m_wndProgress->isVisible());
    }
}

// A FIFO named like a picture and a picture that cannot be read, in a thumbnail run: the run
// ends, the window turning all along, and the readable pictures show their cells.
TEST_F(BigFolderTest, AFifoAndAnUnreadablePictureLeaveTheWindowAnsweringDuringThumbnails)
{
    for (int i = 0; i < 12; ++i) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(0, 0, 255));
        ASSERT_TRUE(picture.save(folder.file(QStringLiteral("p%1.png").arg(i))));
    }
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(folder.file(QStringLiteral("a fifo.jpg"))).constData(), 0644),
        0);
    QImage locked(300, 200, QImage::Format_RGB32);
    locked.fill(Qt::red);
    ASSERT_TRUE(locked.save(folder.file(QStringLiteral("locked.png"))));
    ASSERT_EQ(
        ::chmod(QFile::encodeName(folder.file(QStringLiteral("locked.png"))).constData(), 0), 0);
    UnprivilegedScope user(folder.path());
    Start();
    AppSettings().thumbnail.generate = true;
    frame().OnCommand(ID_VIEW_THUMBNAILS);
    LoopTurns loop([this] { return app().m_pFileViewTimer != nullptr; });
    app().m_pPathView->Navigate();
    ASSERT_NE(app().m_pFileViewTimer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer == nullptr; }, 30000));
    EXPECT_GT(loop.turns(), 0);
    const FileItem *fifo = list().GetFileItem(list().FindItemByName(QStringLiteral("a fifo.jpg")));
    if (fifo) { // the content test may leave it out of the list altogether
        EXPECT_LT(fifo->thumbIndex, 2);
    }
    const int p0 = list().FindItemByName(QStringLiteral("p0.png"));
    ASSERT_GE(p0, 0);
    list().EnsureVisible(p0);
    PaintPending();
    const QImage shown = ShownPixels(*list().viewport(), list().GetItemRect(p0, LVIR_ICON));
    EXPECT_GT(CountPixels(shown, qRgb(0, 0, 255)), 100);
    EXPECT_EQ(CountPixels(ShownPixels(*list().viewport()), qRgb(255, 0, 0)), 0);
}

// The progress bar follows a run a tick at a time, not cell by cell: repainting it per cell
// held the window for as long as the cells took.
TEST_F(BigFolderTest, TheProgressMovesByTicksNotByCells)
{
    constexpr int kPictures = 80;
    for (int i = 0; i < kPictures; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(0, 128, i));
        ASSERT_TRUE(
            picture.save(folder.file(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')))));
    }
    Start();
    AppSettings().thumbnail.generate = true;
    int moves = 0;
    QObject::connect(frame().m_wndProgress, &QProgressBar::valueChanged, [&] { ++moves; });
    app().m_pPathView->Navigate();
    ASSERT_NE(app().m_pFileViewTimer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer == nullptr; }, 30000));
    EXPECT_GT(moves, 0);
    EXPECT_LT(moves, kPictures / 2);
    EXPECT_EQ(list().CountPaneText(), QStringLiteral("%1 img  0 vdo").arg(kPictures));
}
