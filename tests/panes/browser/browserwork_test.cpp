// Work the file list hands to threads, seen from the running window: the cells of files a batch
// turned are made again while the window keeps turning, and closing the window in the middle of
// a scan ends the scan's thread before the window is gone.
#include "../mainwnd/framefixture.h"

#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/toolbars.h"
#include "support/screen.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

qint64 ThreadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest the event loop was held between two of its turns while a run goes on, in CPU
// time of the window's thread (what the program spent there, whatever else the machine runs)
// and in wall time: a 5 ms timer fires only when the loop is free to run it.
class LoopStalls
{
public:
    explicit LoopStalls(std::function<bool()> during)
    {
        m_wall.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, during] {
            const qint64 cpu = ThreadCpuNs();
            const qint64 wall = m_wall.nsecsElapsed();
            if (during() && m_lastCpu > 0) {
                ++m_turns;
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
                m_longestWall = std::max(m_longestWall, wall - m_lastWall);
            }
            m_lastCpu = cpu;
            m_lastWall = wall;
        });
        m_timer.start(5);
    }
    int turns() const { return m_turns; }
    double longestCpuMs() const { return m_longestCpu / 1e6; }
    double longestWallMs() const { return m_longestWall / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastCpu = 0;
    qint64 m_lastWall = 0;
    qint64 m_longestCpu = 0;
    qint64 m_longestWall = 0;
    int m_turns = 0;
};

// The threads of this process with a name: the listing worker names its thread.
QSet<QString> ThreadsNamed(const QByteArray &name)
{
    QSet<QString> threads;
    const QStringList ids
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        if (ReadAll(QStringLiteral("/proc/self/task/%1/comm").arg(id)).trimmed() == name)
            threads.insert(id);
    }
    return threads;
}

class BrowserWorkTest : public ::testing::Test
{
protected:
    void Start()
    {
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        ASSERT_TRUE(started->ShowActive(1000, 760));
    }

    // Photos of 8 megapixels, left half red, right half blue, named p00, p01, ...: whole
    // blocks, so that a JPEG turns losslessly.
    void WriteHalvedPhotos(int count, const char *suffix, const char *format)
    {
        QImage photo(3264, 2448, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        for (int y = 0; y < photo.height(); ++y)
            std::fill_n(
                reinterpret_cast<QRgb *>(photo.scanLine(y)), photo.width() / 2, qRgb(255, 0, 0));
        const QString first = folder.file(QStringLiteral("p00.") + QLatin1String(suffix));
        ASSERT_TRUE(photo.save(first, format, 90));
        for (int i = 1; i < count; ++i)
            ASSERT_TRUE(QFile::copy(first,
                folder.file(QStringLiteral("p%1.").arg(i, 2, 10, QLatin1Char('0'))
                    + QLatin1String(suffix))));
    }

    // Runs the batch command on every file and waits for it and its cells, the window's thread
    // never held long.
    void RunBatchOnAll(QAction *command)
    {
        LoopStalls loop([&] { return list().Batch().Running() || list().CellRefreshActive(); });
        command->trigger();
        ASSERT_TRUE(list().Batch().Running());
        ASSERT_TRUE(WaitUntil(
            [&] { return !list().Batch().Running() && !list().CellRefreshActive(); }, 120000));
        EXPECT_TRUE(started->dialogs.messages().empty());
        std::printf("[ info     ] %d turns; longest stall %.1f ms of the window's thread's CPU, "
                    "%.1f ms of wall time\n",
            loop.turns(), loop.longestCpuMs(), loop.longestWallMs());
        EXPECT_GT(loop.turns(), 10);
        EXPECT_LT(loop.longestCpuMs(), 60.0);
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }
    CFileView &list() { return *app().m_pFileView; }

    // The menu bar's entry found by its texts, as the user finds it.
    QAction *MenuEntry(const QStringList &texts)
    {
        QList<QAction *> actions = frame().menuBar()->actions();
        QAction *found = nullptr;
        for (const QString &text : texts) {
            found = nullptr;
            for (QAction *action : actions) {
                if (action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0)
                    == text)
                    found = action;
            }
            if (!found)
                return nullptr;
            if (found->menu()) {
                Q_EMIT found->menu()->aboutToShow();
                actions = found->menu()->actions();
            }
        }
        return found;
    }

    TempFolder folder;
    std::unique_ptr<StartedApp> started;
};

} // namespace

// 24 photos of 8 megapixels turned at once: each cell is made again from the turned file while
// the window keeps turning (a cell decoded on the window's thread held it a fifth of a second
// per photo), and every cell on screen shows its photo turned.
TEST_F(BrowserWorkTest, CellsOfTurnedPhotosAreMadeAgainWhileTheWindowTurns)
{
    constexpr int kPhotos = 24;
    ASSERT_NO_FATAL_FAILURE(WriteHalvedPhotos(kPhotos, "jpg", "JPEG"));
    Start();
    frame().Action(ID_VIEW_THUMBNAILS)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !list().ThumbnailRunActive(); }, 60000));
    ASSERT_EQ(list().GetItemCount(), kPhotos + 1); // and ".."

    auto cellColours = [&](int index) {
        list().EnsureVisible(index);
        PaintPending();
        const QRect icon = list().GetItemRect(index, LVIR_ICON);
        const QImage shown = ShownPixels(*list().viewport(), icon);
        const QPoint centre = shown.rect().center();
        return std::pair<QRgb, QRgb>(
            shown.pixel(centre - QPoint(0, 10)), shown.pixel(centre + QPoint(0, 10)));
    };
    // Before: above and below the centre alike (the left half red, the right half blue).
    for (int i = 1; i <= kPhotos; ++i)
        ASSERT_EQ(cellColours(i).first, cellColours(i).second) << i;

    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    QAction *rotate = MenuEntry({"File", "Selected Files", "Rotate 90° cw"});
    ASSERT_NE(rotate, nullptr);
    ASSERT_NO_FATAL_FAILURE(RunBatchOnAll(rotate));

    // Every cell on screen is turned: red above, blue below (unselected, as before).
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
        list().viewport()->rect().bottomRight() - QPoint(4, 4));
    for (int i = 1; i <= kPhotos; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list().GetFileItem(i)->width, 2448);
        EXPECT_EQ(list().GetFileItem(i)->height, 3264);
        const auto [above, below] = cellColours(i);
        EXPECT_GT(qRed(above), 200);
        EXPECT_LT(qBlue(above), 60);
        EXPECT_GT(qBlue(below), 200);
        EXPECT_LT(qRed(below), 60);
    }
}

// 16 photos of 8 megapixels saved as JPEG into the folder shown: each new file joins the list at
// once and its cell is made on the workers while the window keeps turning (made on the window's
// thread, each cell held it for the whole decode), and every new cell shows its photo.
TEST_F(BrowserWorkTest, CellsOfPhotosSavedAsAnotherFormatAreMadeWhileTheWindowTurns)
{
    constexpr int kPhotos = 16;
    ASSERT_NO_FATAL_FAILURE(WriteHalvedPhotos(kPhotos, "png", "PNG"));
    Start();
    frame().Action(ID_VIEW_THUMBNAILS)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !list().ThumbnailRunActive(); }, 60000));
    ASSERT_EQ(list().GetItemCount(), kPhotos + 1); // and ".."

    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
    QAction *saveAs = MenuEntry({"File", "Selected Files", "Save As..."});
    ASSERT_NE(saveAs, nullptr);
    started->dialogs.answerFile(folder.file(QStringLiteral("anything.jpg")), 5);
    ASSERT_NO_FATAL_FAILURE(RunBatchOnAll(saveAs));

    // Every new file is listed with its size, and its cell shows red left, blue right.
    ASSERT_EQ(list().GetItemCount(), 2 * kPhotos + 1);
    // Only ".." selected: no new cell is drawn with the selection's tint.
    list().EnsureVisible(0);
    QTest::mouseClick(
        list().viewport(), Qt::LeftButton, {}, list().GetItemRect(0, LVIR_ICON).center());
    for (int i = 0; i < kPhotos; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(name.toStdString());
        const int index = list().FindItemByName(name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(list().GetFileItem(index)->width, 3264);
        EXPECT_EQ(list().GetFileItem(index)->height, 2448);
        EXPECT_EQ(list().GetFileItem(index)->size, quint64(QFileInfo(folder.file(name)).size()));
        list().EnsureVisible(index);
        PaintPending();
        const QRect icon = list().GetItemRect(index, LVIR_ICON);
        const QImage shown = ShownPixels(*list().viewport(), icon);
        const QPoint centre = shown.rect().center();
        const QRgb left = shown.pixel(centre - QPoint(10, 0));
        const QRgb right = shown.pixel(centre + QPoint(10, 0));
        EXPECT_GT(qRed(left), 200);
        EXPECT_LT(qBlue(left), 60);
        EXPECT_GT(qBlue(right), 200);
        EXPECT_LT(qRed(right), 60);
    }
}

// The window closed in the middle of a scan: the scan's thread has ended when the close
// returns, nothing joins the list afterwards, and the program goes without a fault.
TEST_F(BrowserWorkTest, ClosingTheWindowDuringAScanEndsItsThread)
{
    constexpr int kFolders = 800; // more than the walk and its helper read before the close
    constexpr int kEach = 100;
    for (int f = 0; f < kFolders; ++f) {
        const QString sub = folder.file(QStringLiteral("f%1").arg(f, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(QDir().mkpath(sub));
        for (int i = 0; i < kEach; ++i) {
            const int fd
                = ::open(QFile::encodeName(sub + QStringLiteral("/s%1.avi").arg(i)).constData(),
                    O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    Start();
    CSearchComboBox *search = frame().m_wndMainBar->m_wndSearch;
    search->setFocus();
    search->lineEdit()->setText(QStringLiteral("*.avi"));
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    // The walk over 80,000 entries has just begun: its thread is there.
    ASSERT_TRUE(list().ListingRunActive());
    const QSet<QString> scanning = ThreadsNamed("tovimera-list");
    ASSERT_FALSE(scanning.isEmpty());
    ProcessEvents();

    // As the window manager closes it.
    frame().windowHandle()->close();
    EXPECT_FALSE(frame().isVisible());
    EXPECT_TRUE((ThreadsNamed("tovimera-list") & scanning).isEmpty());
    // What was found before the stop is still listed, and nothing after it.
    ASSERT_TRUE(WaitUntil([&] { return !list().ListingRunActive(); }, 5000));
    const int found = list().GetItemCount();
    EXPECT_LT(found, kFolders * kEach);
    QTest::qWait(300);
    EXPECT_EQ(list().GetItemCount(), found);
    EXPECT_TRUE(ThreadsNamed("tovimera-list").isEmpty());
    started->exit();
}
