/*
 * Runs CTovimeraApp through InitInstance and ExitInstance as the program does, with
 * ScriptedDialogs recording every message instead of showing it. StartedApp sets the arguments and
 * an optional profile before starting. One test builds the application by hand, because it must
 * act between the early decode and InitInstance. The tests check the defaults written on a first
 * start and exit, and how a missing file, a picture, a folder or a relative name on the command
 * line is handled. They also check when the splash appears and how long it stays, and that a
 * stored window placement off the screen is pulled back.
 */
#include "app/splashwindow.h"
#include "app/tovimeraapp.h"
#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/viewer/imageprefetch.h"
#include "panes/viewer/player.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "support/screen.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

// Starts the application as the program does, with the given arguments.
struct StartedApp
{
    // The arguments must be set before InitInstance reads them. Without a profile the application
    // uses its own store, which the first test finds as Tovimera/Tovimera.conf under the generic
    // config location.
    explicit StartedApp(
        const QStringList &arguments, std::unique_ptr<ProfileStore> profile = nullptr)
        : app(argc, argv)
    {
        app.SetCommandLine(arguments);
        if (profile)
            app.SetProfile(std::move(profile));
        // A failed start still needs ExitInstance, as the missing-file test shows with exit code
        // 1.
        started = app.InitInstance();
    }

    // The normal exit: the main window closes, then the application's exit processing.
    void exitNormally()
    {
        if (app.m_pMainFrame)
            app.m_pMainFrame->close();
        app.ExitInstance(0);
    }

    // These are declared before app, so they exist before app is built from them and outlive it.
    int argc = 1;
    char arg0[9] = "tovimera";
    char *argv[2] = {arg0, nullptr};
    CTovimeraApp app;
    bool started = false;
};

// The trailing slash lets folder names be appended directly, as in "cache" or "samples".
QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

} // namespace

TEST(Startup, FirstStartThenNormalExitWritesEveryDefault)
{
    ScriptedDialogs dialogs;
    // The samples folder beside the program is what the test expects as the default
    // environment.pathName.
    QDir().mkpath(programFolder() + QStringLiteral("samples"));
    const QString conf = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tovimera/Tovimera.conf");
    // Removing the configuration makes this a first start, so everything checked below comes from
    // defaults.
    QFile::remove(conf);
    // A first start beside a build has no cache folder yet: it is made for the first stills.
    QDir(programFolder() + QStringLiteral("cache")).removeRecursively();
    {
        StartedApp started({QStringLiteral("-Embedding")});
        ASSERT_TRUE(started.started);
        EXPECT_TRUE(QFileInfo(programFolder() + QStringLiteral("cache")).isDir());
        // With no document open, the title is the name and version followed by one space.
        EXPECT_EQ(started.app.m_pMainFrame->windowTitle(), QStringLiteral("Tovimera 1.1.1 "));
        started.exitNormally();
    }
    // The configuration only has to exist after exitNormally, once the scope above has closed.
    ASSERT_TRUE(QFile::exists(conf)) << conf.toStdString();
    QSettings written(conf, QSettings::IniFormat);
    written.beginGroup(QStringLiteral("1"));
    const struct
    {
        const char *key;
        QString value;
    } expected[] = {
        {"thumbnail.pathName", programFolder() + QStringLiteral("cache")},
        {"frame.pathName", programFolder() + QStringLiteral("cache")},
        {"environment.pathName", programFolder() + QStringLiteral("samples")},
        {"thumbnail.width", QStringLiteral("70")},
        {"environment.itemsType", QStringLiteral("32796")},
        {"file.viewMode", QStringLiteral("Video and image files")},
        {"player.slideShowDelay", QStringLiteral("2")},
    };
    for (const auto &entry : expected)
        EXPECT_EQ(written.value(QString::fromLatin1(entry.key)).toString(), entry.value)
            << entry.key;
    // Option keys have the form "section.name". The placement keys (flags, showCmd, x1 and so on)
    // have no dot, so only the options are counted.
    int options = 0;
    for (const QString &key : written.childKeys())
        options += key.contains(QLatin1Char('.')) ? 1 : 0;
    EXPECT_EQ(options, 42);
    // The window placement is written when the main window closes.
    for (const char *key : {"flags", "showCmd", "x1", "y1", "x2", "y2"})
        EXPECT_TRUE(written.contains(QString::fromLatin1(key))) << key;
}

TEST(Startup, FileThatCannotBeOpenedEndsStartUpAndWritesNothing)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const QString ini = folder.file(QStringLiteral("profile.conf"));
    const QString missing = folder.file(QStringLiteral("gone.jpg"));
    {
        // The only argument is a file that does not exist, with no -Embedding. InitInstance must
        // fail before any main window is made.
        StartedApp started({missing}, std::make_unique<ProfileStore>(ini));
        EXPECT_FALSE(started.started);
        EXPECT_EQ(started.app.m_pMainFrame, nullptr);
        // ExitInstance runs even after the failed start. The last check proves that this writes no
        // profile file.
        started.app.ExitInstance(1);
    }
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, missing + QStringLiteral(" was not found."));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Tovimera"));
    EXPECT_FALSE(QFile::exists(ini));
}

TEST(Startup, FileOnTheCommandLineIsOpened)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    // A real picture: a file the viewer cannot show is closed again and leaves no name.
    const QString file = folder.file(QStringLiteral("shot.png"));
    // The file must decode as a picture, so the viewer keeps it open and the document name can be
    // checked.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(file));
    StartedApp started({QStringLiteral("-Embedding"), file},
        std::make_unique<ProfileStore>(folder.file(QStringLiteral("p.conf"))));
    ASSERT_TRUE(started.started);
    EXPECT_EQ(started.app.m_strDocName, QStringLiteral("shot.png"));
    // The folder keeps its trailing slash, and GetDocPath joins folder and name: folder + "/" +
    // "shot.png" gives the full file path.
    EXPECT_EQ(started.app.m_strDocDir, folder.path() + QLatin1Char('/'));
    EXPECT_EQ(started.app.GetDocPath(), file);
    EXPECT_EQ(
        started.app.m_pMainFrame->windowTitle(), QStringLiteral("Tovimera 1.1.1  - [shot.png]"));
    started.exitNormally();
}

// "tovimera photo.png" in the photo's folder: Save and Reload find the file in that folder.
TEST(Startup, AFolderOnTheCommandLineIsBrowsed)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const QString photos = folder.file(QStringLiteral("holiday photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 40));
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/beach.png")));
    const QString previous = QDir::currentPath();
    // The relative folder name is resolved against this current folder. It is restored right after
    // the start, so the application must already hold an absolute folder.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    StartedApp started({QStringLiteral("-Embedding"), QStringLiteral("holiday photos")},
        std::make_unique<ProfileStore>(folder.file(QStringLiteral("p.conf"))));
    QDir::setCurrent(previous);
    ASSERT_TRUE(started.started);
    EXPECT_TRUE(dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().join('|').toStdString();
    // A folder opens no document. cleanPath makes the comparison ignore a trailing slash.
    EXPECT_TRUE(started.app.m_strDocName.isEmpty());
    EXPECT_EQ(QDir::cleanPath(started.app.m_strCurrentDir), QDir::cleanPath(photos));
    CFileView *files = started.app.m_pFileView;
    ASSERT_NE(files, nullptr);
    // WaitUntil polls for the name, since the file list may still be filling after InitInstance
    // returns.
    EXPECT_TRUE(WaitUntil([&] { return files->FindItemByName(QStringLiteral("beach.png")) >= 0; }));
}

TEST(Startup, ARelativeFileNameIsTheFileInTheFolderItWasGivenIn)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    // The process id keeps concurrent runs from meeting at the root folder, where a stray save
    // would land.
    const QString name
        = QStringLiteral("tovimera-relative-%1.png").arg(QCoreApplication::applicationPid());
    const QString file = folder.file(name);
    // Where a name without its folder would be written.
    const QString astray = QDir::rootPath() + name;
    QImage picture(40, 30, QImage::Format_RGB32);
    // A checkerboard of 4×4 squares, for example (0,0) blue and (4,0) yellow, gives edges that a
    // blur must change. A flat fill would come out of a blur unchanged.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgb(250, 240, 10) : qRgb(5, 20, 90));
    }
    ASSERT_TRUE(picture.save(file));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    StartedApp started({QStringLiteral("-Embedding"), name},
        std::make_unique<ProfileStore>(folder.file(QStringLiteral("p.conf"))));
    // The folder the program runs in may change later; the open file does not move with it.
    QDir::setCurrent(previous);
    ASSERT_TRUE(started.started);
    EXPECT_EQ(started.app.GetDocPath(), file);
    EXPECT_EQ(started.app.m_pMainFrame->windowTitle(),
        QStringLiteral("Tovimera 1.1.1  - [") + name + QLatin1Char(']'));

    CMainFrame &frame = *started.app.m_pMainFrame;
    // Asserting that the action is enabled makes a disabled command fail loudly rather than do
    // nothing. processEvents lets queued work finish before the checks.
    auto trigger = [&](int id) {
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.Action(id)->isEnabled()) << id;
        frame.Action(id)->trigger();
        QApplication::processEvents();
    };
    dialogs.clear();
    trigger(ID_IMAGE_BLUR);
    const QImage edited = started.app.m_pPlayer->ShownImage();
    trigger(ID_FILE_SAVEIMAGE);
    // The stray file is removed before the expectation is checked, so a failure leaves nothing at
    // the root.
    const bool wentAstray = QFile::exists(astray);
    QFile::remove(astray);
    EXPECT_FALSE(wentAstray);
    EXPECT_TRUE(dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().join('|').toStdString();
    const QImage saved = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), edited.size());
    // same counts pixels that match the edited image, and changed counts pixels that differ from
    // the original. Every pixel matching and at least one differing proves the blurred image was
    // written, not the first one kept.
    int same = 0, changed = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            same += saved.pixel(x, y) == edited.pixel(x, y);
            changed += saved.pixel(x, y) != picture.pixel(x, y);
        }
    }
    EXPECT_EQ(same, saved.width() * saved.height());
    EXPECT_GT(changed, 0);

    // Reload reads the file back from the same folder, without a word.
    trigger(ID_IMAGE_BLUR);
    // The second blur marks the picture modified, so Reload asks to save. The answer No discards
    // that blur and reads the once-blurred file back.
    dialogs.answerMessage(IDNO);
    trigger(ID_IMAGE_RELOAD);
    EXPECT_EQ(dialogs.messageTexts(), QStringList {QStringLiteral("Save changes?")});
    EXPECT_EQ(started.app.m_pPlayer->ShownImage().pixel(3, 3), edited.pixel(3, 3));
    EXPECT_NE(edited.pixel(3, 3), picture.pixel(3, 3));
    EXPECT_FALSE(started.app.m_pPlayer->IsModified());
    started.exitNormally();
    // Exit must not write the picture to the root folder either.
    EXPECT_FALSE(QFile::exists(astray));
    QFile::remove(astray);
}

// The photo named on the command line is read while the window is made; what the window then
// shows is the file as it is when the viewer takes it: replaced meanwhile, the new photo;
// removed meanwhile, the start ends as for a missing file.
TEST(Startup, PhotoReadAheadAtStartIsShownAsTheFileIsThen)
{
    enum class Meanwhile { Nothing, Replaced, Removed };
    const struct
    {
        const char *name;
        Meanwhile meanwhile;
    } rows[] = {
        {"kept", Meanwhile::Nothing},
        {"replaced", Meanwhile::Replaced},
        {"removed", Meanwhile::Removed},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs dialogs;
        TempFolder folder;
        const QString photoPath = folder.file(QStringLiteral("photo.jpg"));
        QImage first(400, 300, QImage::Format_RGB32);
        first.fill(qRgb(200, 30, 40));
        ASSERT_TRUE(first.save(photoPath, "JPEG", 95));
        int argc = 1;
        char arg0[] = "tovimera";
        char *argv[] = {arg0, nullptr};
        CTovimeraApp app(argc, argv);
        app.SetProfile(std::make_unique<ProfileStore>(folder.file(QStringLiteral("p.conf"))));
        app.SetCommandLine({QStringLiteral("--no-splash"), photoPath});
        // With a photo on the command line, a decoder exists before InitInstance. WaitIdle lets it
        // finish, so the change below happens after the read-ahead.
        ASSERT_NE(app.EarlyDecode(), nullptr);
        app.EarlyDecode()->WaitIdle();
        QImage second(320, 200, QImage::Format_RGB32);
        second.fill(qRgb(30, 60, 210));
        if (row.meanwhile == Meanwhile::Replaced) {
            ASSERT_TRUE(second.save(photoPath, "JPEG", 95));
        } else if (row.meanwhile == Meanwhile::Removed) {
            ASSERT_TRUE(QFile::remove(photoPath));
        }

        const bool started = app.InitInstance();
        if (row.meanwhile == Meanwhile::Removed) {
            EXPECT_FALSE(started);
            EXPECT_EQ(dialogs.messageTexts(),
                QStringList {photoPath + QStringLiteral(" was not found.")});
            app.ExitInstance(1);
            continue;
        }
        ASSERT_TRUE(started);
        // Once started, the early decoder has been handed over and is no longer held.
        EXPECT_EQ(app.EarlyDecode(), nullptr);
        CMainFrame &frame = *app.m_pMainFrame;
        // Sizing the window and processing events lets the viewer lay out and paint before its
        // pixels are read.
        frame.resize(800, 600);
        QApplication::processEvents();
        const QImage &expected = row.meanwhile == Meanwhile::Replaced ? second : first;
        EXPECT_EQ(app.m_pPlayer->ShownImage().size(), expected.size());
        // The middle of the viewer shows the photo's colour.
        const QImage shown = ShownPixels(*app.m_pPlayer);
        const QRgb middle = shown.pixel(shown.rect().center());
        const QRgb wanted = expected.pixel(0, 0);
        // JPEG at quality 95 shifts colours slightly, hence a tolerance of 12 per channel against
        // the uniform source colour.
        EXPECT_LT(std::abs(qRed(middle) - qRed(wanted)), 12);
        EXPECT_LT(std::abs(qGreen(middle) - qGreen(wanted)), 12);
        EXPECT_LT(std::abs(qBlue(middle) - qBlue(wanted)), 12);
        if (app.m_pMainFrame)
            app.m_pMainFrame->close();
        app.ExitInstance(0);
    }
}

TEST(Startup, SplashShowsThreeSecondsUnlessEmbeddingOrAskedNotTo)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(200, 30, 40));
    const QString photoPath = folder.file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo.save(photoPath, "JPEG"));
    // The desktop entry opens a photo with --no-splash: the photo, and no splash over it.
    const std::pair<QStringList, QString> quiet[] = {
        {{QStringLiteral("/Automation")}, QString()},
        {{QStringLiteral("--no-splash"), photoPath}, QStringLiteral("photo.jpg")},
        {{photoPath, QStringLiteral("--no-splash")}, QStringLiteral("photo.jpg")},
    };
    int profile = 0;
    for (const auto &[arguments, document] : quiet) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        // The flag is static, so it is set again before each start in case an earlier start
        // changed it.
        CSplashWindow::c_bShowSplashWnd = true;
        StartedApp started(arguments,
            std::make_unique<ProfileStore>(folder.file(QStringLiteral("q%1.conf").arg(++profile))));
        ASSERT_TRUE(started.started);
        EXPECT_EQ(CSplashWindow::c_pSplashWnd, nullptr);
        EXPECT_EQ(started.app.m_strDocName, document);
        EXPECT_TRUE(dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().join('|').toStdString();
        started.exitNormally();
    }
    {
        CSplashWindow::c_bShowSplashWnd = true;
        // No arguments at all: this is the one case where the splash must appear.
        StartedApp started(
            {}, std::make_unique<ProfileStore>(folder.file(QStringLiteral("b.conf"))));
        ASSERT_TRUE(started.started);
        ASSERT_NE(CSplashWindow::c_pSplashWnd, nullptr);
        EXPECT_TRUE(CSplashWindow::c_pSplashWnd->isVisible());
        // A click does not close it.
        QTest::mouseClick(CSplashWindow::c_pSplashWnd, Qt::LeftButton);
        // Still there after 2.5 s and gone by 3.4 s, which brackets the three-second display.
        QTest::qWait(2500);
        EXPECT_NE(CSplashWindow::c_pSplashWnd, nullptr);
        QTest::qWait(900);
        EXPECT_EQ(CSplashWindow::c_pSplashWnd, nullptr);
        started.exitNormally();
    }
}

TEST(Startup, StoredPlacementBeyondTheScreenIsPulledBack)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const QString ini = folder.file(QStringLiteral("p.conf"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    {
        ProfileStore profile(ini);
        // x1 lies 500 pixels past the right edge of the screen and x2 1300 pixels past it, a
        // window 800 wide. y1 to y2 is 40 to 640.
        const int values[] = {0, 1, screen.width() + 500, 40, screen.width() + 1300, 640};
        const char *keys[] = {"flags", "showCmd", "x1", "y1", "x2", "y2"};
        for (int i = 0; i < 6; ++i)
            profile.WriteProfileInt(QStringLiteral("1"), QString::fromLatin1(keys[i]), values[i]);
    }
    StartedApp started({QStringLiteral("-Embedding")}, std::make_unique<ProfileStore>(ini));
    ASSERT_TRUE(started.started);
    const QRect geometry = started.app.m_pMainFrame->geometry();
    // The left edge must come back to within the last 100 pixels of the screen width. The top of
    // 40 is kept.
    EXPECT_LT(geometry.left(), screen.width());
    EXPECT_GT(geometry.left(), screen.width() - 100);
    EXPECT_EQ(geometry.top(), 40);
    started.exitNormally();
}
