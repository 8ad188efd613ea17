// The menus and tool bars over the real viewer's states: what each state offers, and that
// nothing offered silently does nothing.

#include "panes/mainwnd/framefixture.h"

#include "app/commandrouter.h"
#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "base/settings.h"
#include "imaging/codecs/pnm.h"
#include "panes/viewer/player.h"
#include "video/testvideo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// The four viewer states the tests drive. ModifiedImage is an open picture with m_bModified set,
// which establish reaches by rotating a freshly opened picture.
enum class Media { Empty, Image, ModifiedImage, Video };

// Gives a readable label for failure messages. The trailing empty return is reached only by a
// value outside the four enumerators.
const char *mediaName(Media media)
{
    switch (media) {
    case Media::Empty:
        return "empty";
    case Media::Image:
        return "image";
    case Media::ModifiedImage:
        return "modified image";
    case Media::Video:
        return "video";
    }
    return "";
}

// Reads the command id stored in an action's data. Data that is not an integer yields 0, which
// every caller treats as no command, so actions without an id are never counted.
int commandOf(const QAction *action)
{
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

// The enabled commands of every menu (each opened, so its update runs) and every tool bar.
std::set<int> enabledCommands(CMainFrame &frame)
{
    std::set<int> ids;
    // Recurses into submenus and counts only leaf actions. An action that carries a submenu is
    // descended into, not counted itself.
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        // Popping the menu up and processing events lets its update run before isEnabled is read.
        // Without this, the states read would be whatever the last opening left behind.
        menu->popup(QPoint(0, 0));
        ProcessEvents();
        for (QAction *action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (action->isEnabled() && commandOf(action) != 0)
                ids.insert(commandOf(action));
        }
        // Each menu is hidden once its items are read, so no popup is left open after the walk.
        menu->hide();
    };
    // Only menu-bar entries that carry a menu are walked. A bare action on the bar itself is not
    // collected.
    for (QAction *top : frame.menuBar()->actions()) {
        if (top->menu())
            collect(top->menu());
    }
    // Buttons only: the sliders, the search box and the key-frame count hold a command's place.
    for (QToolBar *bar : frame.findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            // An id already found in a menu is simply inserted again, and the set keeps a single
            // copy.
            if (qobject_cast<QToolButton *>(bar->widgetForAction(action)) && action->isEnabled()
                && commandOf(action) != 0)
                ids.insert(commandOf(action));
        }
    }
    return ids;
}

// A small video, written once for the whole program (the encoder is slow to start).
QString sharedVideo()
{
    // A function-local static, so the folder and the video written into it last until the program
    // exits and serve every test in the process.
    static TempFolder folder;
    // The lambda runs only on the first call. If WriteTestVideo fails, the empty path is cached,
    // and every later SetUp fails its check on video without trying again.
    static const QString path = [] {
        TestVideoSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.frames = 10;
        const QString file = folder.file(QStringLiteral("v.avi"));
        return WriteTestVideo(file, spec) ? file : QString();
    }();
    return path;
}

// The program on a folder holding a small picture, shown, with the viewer
// put into a state on demand.
class ViewerStates : public ::testing::Test
{
protected:
    // The picture is written before StartedApp is created, so it already lies in the folder the
    // app starts on. Any failed step stops the test before the viewer is used.
    void SetUp() override
    {
        // 4 × 4 pixels × 3 channels = 48 bytes, one per channel of each pixel.
        const std::uint8_t pixels[4 * 4 * 3] = {};
        ASSERT_EQ(WritePpm(picture, pixels, 4, 4), 1);
        ASSERT_FALSE(video.isEmpty());
        started = std::make_unique<StartedApp>(media);
        ASSERT_TRUE(started->started());
        // The frame is sized and shown, and the wait blocks until it is exposed, before any menu
        // is popped up over it.
        frame().resize(900, 600);
        frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
        // The delay counts seconds: in the preferences tests, 7 becomes a 7000 ms interval. Here,
        // 600 gives a ten-minute interval.
        app().m_pSettings->player.slideShowDelay = 600;
        // The wallpaper cannot be written (its folder is a file): the desktop is never touched.
        app().m_pSettings->thumbnail.pathName = root.write(QStringLiteral("plain"), "x");
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }
    CPlayer &player() { return *app().m_pPlayer; }

    // The two image states differ only in m_bModified, so at most one of Image and ModifiedImage
    // holds at a time.
    bool inState(Media state)
    {
        switch (state) {
        case Media::Empty:
            return player().IsEmpty();
        case Media::Image:
            return player().IsImage() && !player().m_bModified;
        case Media::ModifiedImage:
            return player().IsImage() && player().m_bModified;
        case Media::Video:
            return player().IsVideo();
        }
        return false;
    }

    // Returns at once when the viewer is already in the state. Otherwise it closes what is open,
    // reopens the picture or the shared video through the document, waits for any pending video,
    // and finally rotates to make an edit. For example, going from ModifiedImage to Image: inState
    // fails, CloseImage drops the edited picture, and reopening gives an unmodified one.
    void establish(Media state)
    {
        if (inState(state))
            return;
        if (player().IsVideo())
            player().CloseVideo(false);
        else if (player().IsImage())
            player().CloseImage();
        if (state != Media::Empty)
            app().Document()->OnOpenDocument(state == Media::Video ? video : picture);
        // A video seen for the first time opens once its index is built.
        QTRY_VERIFY_WITH_TIMEOUT(player().PendingVideo().isEmpty(), 30000);
        ProcessEvents();
        if (state == Media::ModifiedImage) {
            // The rotation is an edit that sets m_bModified. It is the only path here into
            // ModifiedImage.
            frame().Action(ID_IMAGE_ROTATECW)->trigger();
            ProcessEvents();
        }
    }

    TempFolder root;
    // Deep enough that Up one level, chosen once per state, stays inside the test's folder.
    const QString media = [this] {
        const QString folder = root.file(QStringLiteral("1/2/3/4/media"));
        QDir().mkpath(folder);
        return folder;
    }();
    const QString picture = QDir(media).filePath(QStringLiteral("a.ppm"));
    const QString video = sharedVideo();
    // Held by pointer so the app is created only in SetUp, after the picture exists. As the last
    // member, it is destroyed first, before root removes the folder.
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(ViewerStates, UpdateRulesFollowTheViewer)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Starts from a clipboard without an image, so the first case's own setting decides.
    clipboard->clear();
    // One row per check: the viewer state, whether the clipboard holds an image, the command, and
    // whether that command must be enabled.
    const struct
    {
        Media state;
        bool clipboardImage;
        int id;
        bool enabled;
    } cases[] = {
        {Media::Empty, false, ID_FILE_CLOSEMEDIA, false},
        {Media::Empty, false, ID_FILE_SAVEIMAGEAS, false},
        {Media::Empty, false, ID_EDIT_COPYIMAGE, false},
        {Media::Empty, false, ID_WALLPAPER, false},
        {Media::Empty, false, ID_IMAGE_ROTATECW, false},
        {Media::Empty, false, ID_VIDEO_PLAYPAUSE, false},
        {Media::Empty, false, ID_EDIT_PASTEIMAGE, false},
        {Media::Empty, true, ID_EDIT_PASTEIMAGE, true},
        {Media::Empty, false, ID_FILE_OPENMEDIA, true},
        {Media::Empty, false, ID_VIEW_FIT, true},
        {Media::Image, false, ID_FILE_CLOSEMEDIA, true},
        {Media::Image, false, ID_FILE_SAVEIMAGEAS, true},
        {Media::Image, false, ID_EDIT_COPYIMAGE, true},
        {Media::Image, false, ID_WALLPAPER, true},
        {Media::Image, false, ID_IMAGE_RELOAD, false},
        {Media::Image, false, ID_FILE_SAVEIMAGE, false},
        {Media::Image, false, ID_EDIT_UNDOIMAGE, false},
        {Media::Image, false, ID_IMAGE_SHARPEN, true},
        {Media::Image, false, ID_IMAGE_FULLWINDOW, true},
        {Media::Image, false, ID_VIEW_IMAGEBAR, true},
        {Media::Image, false, ID_VIEW_VIDEOBAR, false},
        {Media::Image, false, ID_VIDEO_PLAYPAUSE, false},
        {Media::Image, false, ID_KEYFRAME_ADD, false},
        {Media::Image, true, ID_EDIT_PASTEIMAGE, true},
        {Media::ModifiedImage, false, ID_IMAGE_RELOAD, true},
        {Media::ModifiedImage, false, ID_FILE_SAVEIMAGE, true},
        {Media::ModifiedImage, false, ID_EDIT_UNDOIMAGE, true},
        {Media::ModifiedImage, false, ID_EDIT_REDOIMAGE, false},
        {Media::Video, false, ID_VIDEO_PLAYPAUSE, true},
        {Media::Video, false, ID_VIDEO_NEXTFRAME, true},
        {Media::Video, false, ID_VIDEO_FULLSCREEN, true},
        {Media::Video, false, ID_FILE_CLOSEMEDIA, true},
        {Media::Video, false, ID_IMAGE_ROTATECW, false},
        {Media::Video, false, ID_IMAGE_FULLWINDOW, false},
        {Media::Video, false, ID_IMAGE_RELOAD, false},
        {Media::Video, false, ID_VIEW_VIDEOBAR, true},
        {Media::Video, false, ID_VIEW_IMAGEBAR, false},
        {Media::Video, false, ID_VIEW_FLAGBAR, true},
        {Media::Video, false, ID_KEYFRAME_ADD, true},
        {Media::Video, false, ID_KEYFRAME_REMOVE, false},
        {Media::Video, false, ID_FILE_SAVEKEYFRAMESAS, false},
        {Media::Video, false, ID_EDIT_PASTEIMAGE, false},
    };
    // Rows are grouped by state, and establish returns at once when the state already holds, so
    // the viewer is reopened only where the state changes.
    for (const auto &c : cases) {
        establish(c.state);
        ASSERT_TRUE(inState(c.state)) << mediaName(c.state);
        // mimeData can be null, so it is checked before hasImage is asked.
        const bool hasImage = clipboard->mimeData() && clipboard->mimeData()->hasImage();
        if (c.clipboardImage && !hasImage) {
            // Any image serves; only hasImage matters to the paste rule.
            QImage red(2, 2, QImage::Format_RGB32);
            red.fill(Qt::red);
            clipboard->setImage(red);
        } else if (!c.clipboardImage && hasImage) {
            clipboard->clear();
        }
        // The menus are updated as they open; the first one serves for all.
        QMenu *fileMenu = frame().menuBar()->actions().at(0)->menu();
        fileMenu->popup(QPoint(0, 0));
        ProcessEvents();
        fileMenu->hide();
        // Reads the enabled flag that the menu's update just set.
        EXPECT_EQ(frame().Action(c.id)->isEnabled(), c.enabled)
            << mediaName(c.state) << (c.clipboardImage ? " with" : " without")
            << " a clipboard image, command " << c.id;
    }
    // Leaves the clipboard empty for whatever runs next.
    clipboard->clear();
}


TEST_F(ViewerStates, EveryEnabledItemReachesAHandler)
{
    std::set<int> unhandled;
    // The wrapper still calls RouteCommand, so commands behave as usual, while each id that no
    // handler takes is recorded.
    frame().m_commandRouter = [&unhandled](int id) {
        const bool handled = RouteCommand(id);
        // Exit falls through to the frame's own close.
        if (!handled && id != ID_APP_EXIT)
            unhandled.insert(id);
        return handled;
    };
    // Dialogs the commands open are closed at once.
    QTimer closer;
    // The timer fires inside a modal dialog's own event loop and rejects it, so a command that
    // opens a dialog returns after about 20 ms and the walk can go on.
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();

    for (Media state : {Media::Empty, Media::Image, Media::ModifiedImage, Media::Video}) {
        establish(state);
        ASSERT_TRUE(inState(state)) << mediaName(state);
        const std::set<int> ids = enabledCommands(frame());
        // More than ten commands per state guards against a collection that silently finds nothing
        // and passes.
        EXPECT_GT(ids.size(), 10u) << mediaName(state);
        for (int id : ids) {
            // Exit would close the window midway, so it is skipped here and triggered once, after
            // every state.
            if (id == ID_APP_EXIT)
                continue;
            // Re-established before each command, since the previous one may have closed the
            // media, edited it or opened something else.
            establish(state);
            // The recent files are actions of the menu only, rebuilt each time it opens.
            if (QAction *action = frame().Action(id))
                action->trigger();
            else
                frame().OnCommand(id);
            // Lets queued work from the command run before the next establish looks at the viewer.
            ProcessEvents();
        }
        QStringList names;
        for (int id : unhandled)
            names << QString::number(id);
        EXPECT_TRUE(unhandled.empty()) << mediaName(state) << ": " << names.join(' ').toStdString();
        // Cleared so each state's failures are reported under that state only.
        unhandled.clear();
    }
    // Exit itself closes the window.
    frame().Action(ID_APP_EXIT)->trigger();
    ProcessEvents();
    // The window is hidden once Exit has gone through the frame's own close.
    EXPECT_FALSE(frame().isVisible());
}
