// The viewer pane's video mode and the position strip under it, driven through the real main
// window with events, on clips whose frames show their own numbers.

#include "panes/mainwnd/framefixture.h"
#include "video/clips.h"

#include "app/tovimeradoc.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbarart.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/position/positionrules.h"
#include "panes/position/positionstrip.h"
#include "panes/strip/frameview.h"
#include "panes/viewer/player.h"
#include "platform/quitsignals.h"
#include "support/screen.h"
#include "video/frameindex.h"
#include "video/gsthelpers.h"
#include "video/videograph.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTransform>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

bool WaitFor(const std::function<bool()> &done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A 160×120 AVI of the given frames and key-frame interval, written into the clip folder.
QString WrittenClip(const char *name, int frames, int keyInterval)
{
    TestVideoSpec spec;
    spec.frames = frames;
    spec.keyInterval = keyInterval;
    const QString file = QDir(ClipFolder()).filePath(QString::fromLatin1(name));
    return WriteTestVideo(file, spec) ? file : QString();
}

// A 10-second clip of 250 frames.
QString TenSecondClip()
{
    static const QString path = WrittenClip("ten.avi", 250, 25);
    return path;
}

// One key frame for a minute of pictures: a seek near its end decodes every picture before it.
QString OneKeyFrameClip()
{
    static const QString path = WrittenClip("onekey.avi", 1500, 1500);
    return path;
}

// The main window on a private profile, shown at a size where every pane has room.
class VideoPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started.started());
        frame().resize(1000, 700);
        frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
        player = started.app().m_pPlayer;
        positionStrip = started.app().m_pPositionStrip;
        ASSERT_NE(player, nullptr);
        ASSERT_NE(positionStrip, nullptr);
        // No slide-show step may fire while a test runs.
        settings().player.slideShowDelay = 600;
    }

    CMainFrame &frame() { return started.frame(); }
    Settings &settings() { return *started.app().m_pSettings; }

    // Opens a file as the user does, through the document.
    void Open(const QString &path)
    {
        started.app().Document()->OnOpenDocument(path);
        // A video seen for the first time opens once its index is built.
        WaitFor([&] { return player->PendingVideo().isEmpty(); }, 30000);
        ProcessEvents();
    }

    void Command(int id)
    {
        QAction *action = frame().Action(id);
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
        ProcessEvents();
    }

    // Waits until the frame on screen settles.
    void Settle() { WaitFor([] { return false; }, 100); }

    // The frame the pane paints, read from its pixels.
    int PaintedFrame()
    {
        const QImage shown = player->grab(player->DisplayRect()).toImage();
        return ReadFrameCode(shown);
    }

    int CapturedFrame()
    {
        QImage captured;
        if (!player->CaptureCurrentFrame(captured))
            return -2;
        EXPECT_EQ(captured.size(), QSize(player->ImageWidth(), player->ImageHeight()));
        return ReadFrameCode(captured);
    }

    QString PositionPane()
    {
        CColorStatusBar *bar = frame().m_wndStatusBar;
        return bar->GetPaneText(bar->CommandToIndex(ID_INDICATOR_POSITION));
    }

    void ClickTimeLine(int x)
    {
        QTest::mouseClick(
            positionStrip, Qt::LeftButton, {}, QPoint(x, positionStrip->height() / 2));
        ProcessEvents();
    }

    void Pause()
    {
        if (player->m_bPlaying)
            Command(ID_VIDEO_PLAYPAUSE);
        ASSERT_FALSE(player->m_bPlaying);
    }

    StartedApp started;
    CPlayer *player = nullptr;
    CPositionStrip *positionStrip = nullptr;
};

TEST_F(VideoPane, OpensPlayingFromFrameZeroWithItsStripArea)
{
    const QString path = ClipPath("gst.avi");
    ASSERT_FALSE(path.isEmpty());
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    EXPECT_TRUE(player->m_bPlaying);
    EXPECT_NE(started.app().m_pStripTimer, nullptr);
    EXPECT_EQ(player->ImageWidth(), 160);
    EXPECT_EQ(player->ImageHeight(), 120);
    // The strip area: key frames above the time line.
    EXPECT_EQ(frame().m_wndSplitMain->PaneSize(0),
        settings().frame.height + 65 + settings().player.strip_height);
    EXPECT_EQ(frame().m_wndSplitStrip->PaneSize(0), settings().frame.height + 65);
    // The time line has the rest of the strip area (less the splitter's bar).
    EXPECT_GT(positionStrip->height(), settings().player.strip_height - 8);
    EXPECT_LE(positionStrip->height(), settings().player.strip_height);
    EXPECT_TRUE(frame().m_wndVideoBar->isVisible());
    EXPECT_FALSE(frame().m_wndImageBar->isVisible());
    CColorStatusBar *bar = frame().m_wndStatusBar;
    EXPECT_EQ(bar->GetPaneText(bar->CommandToIndex(ID_INDICATOR_NAME)), QStringLiteral("gst.avi"));
    EXPECT_EQ(bar->GetPaneStyle(4), unsigned(SBPS_NORMAL));
    EXPECT_EQ(frame().Action(ID_VIDEO_PLAYPAUSE)->icon().cacheKey(),
        PlayButtonIcon(true).cacheKey());
    // The video commands are offered.
    frame().UpdateCommandUI();
    for (int id : {ID_VIDEO_PLAYPAUSE, ID_VIDEO_NEXTFRAME, ID_VIDEO_LOOP, ID_VIDEO_FULLSCREEN})
        EXPECT_TRUE(frame().Action(id)->isEnabled()) << id;

    Command(ID_VIDEO_PLAYPAUSE);
    EXPECT_FALSE(player->m_bPlaying);
    EXPECT_EQ(started.app().m_pStripTimer, nullptr);
    EXPECT_EQ(frame().Action(ID_VIDEO_PLAYPAUSE)->icon().cacheKey(),
        PlayButtonIcon(false).cacheKey());
    // The video sits in the display rectangle at its aspect.
    const QRect display = player->DisplayRect();
    EXPECT_NEAR(double(display.width()) / display.height(), 160.0 / 120.0, 0.02);

    Command(ID_FILE_CLOSEMEDIA);
    EXPECT_TRUE(player->IsEmpty());
    EXPECT_EQ(frame().m_wndSplitMain->PaneSize(0), 0);
    EXPECT_FALSE(frame().m_wndVideoBar->isVisible());
    EXPECT_EQ(PositionPane(), QString());
    EXPECT_EQ(started.app().m_pStripTimer, nullptr);
}

class FrameOnScreen : public VideoPane, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FrameOnScreen, StepsJumpsAndSeeksShowExactlyTheirFrame)
{
    const QString path = ClipPath(GetParam());
    if (path.isEmpty())
        GTEST_SKIP() << "no encoder for " << GetParam();
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    Pause();
    const int n = int(player->FrameCount());
    ASSERT_GT(n, 20);

    struct Step
    {
        std::function<void()> act;
        int frame;
        const char *what;
    };
    const Step steps[] = {
        {[&] { Command(ID_VIDEO_BEGIN); }, 0, "begin"},
        {[&] { Command(ID_VIDEO_NEXTFRAME); }, 1, "next"},
        {[&] { Command(ID_VIDEO_NEXTFRAME); }, 2, "next"},
        {[&] { Command(ID_VIDEO_PREVIOUSFRAME); }, 1, "previous"},
        {[&] { Command(ID_VIDEO_END); }, n - 1, "end"},
        {[&] { Command(ID_VIDEO_NEXTFRAME); }, n - 1, "next at the end"},
        // The end is position N showing the last frame; one back is that frame, two back the
        // one before.
        {[&] { Command(ID_VIDEO_PREVIOUSFRAME); }, n - 1, "previous from the end"},
        {[&] { Command(ID_VIDEO_PREVIOUSFRAME); }, n - 2, "previous"},
        {[&] { player->SeekToFrame(n / 2 + 3); }, n / 2 + 3, "seek"},
        {[&] {
             // Ctrl+Left, the accelerator of the previous frame.
             QTest::keyClick(&frame(), Qt::Key_Left, Qt::ControlModifier);
             ProcessEvents();
         },
            n / 2 + 2, "Ctrl+Left"},
        {[&] { Command(ID_VIDEO_BEGIN); }, 0, "begin"},
        {[&] { Command(ID_VIDEO_PREVIOUSFRAME); }, 0, "previous at the start"},
    };
    for (const Step &step : steps) {
        step.act();
        ASSERT_TRUE(WaitFor([&] { return CapturedFrame() == step.frame; }, 3000))
            << step.what << ": captured " << CapturedFrame() << ", wanted " << step.frame;
        EXPECT_EQ(PaintedFrame(), step.frame) << step.what;
    }

    // A click on the time line seeks to the frame under it.
    const int x = positionStrip->width() / 3;
    ClickTimeLine(x);
    const int clicked = int(TimeLineFrameAt(x, n, positionStrip->width()));
    ASSERT_TRUE(WaitFor([&] { return CapturedFrame() == clicked; }, 3000)) << CapturedFrame();
    EXPECT_EQ(player->CurrentPosition(), clicked);
    EXPECT_EQ(PaintedFrame(), clicked);
    EXPECT_FALSE(player->m_bPlaying);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, FrameOnScreen, ::testing::Values("gst.avi", "gst.mov", "ffmpeg.mpg"),
    [](const ::testing::TestParamInfo<const char *> &clip) {
        QString name = QString::fromLatin1(clip.param);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name.toStdString();
    });

TEST_F(VideoPane, PositionTextInBothFormsAndThePositionLine)
{
    const QString path = TenSecondClip();
    ASSERT_FALSE(path.isEmpty());
    settings().player.timeStamp = 1;
    settings().player.frameStamp = 0;
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    Pause();
    ASSERT_EQ(player->FrameCount(), 250);
    player->SeekToFrame(125);
    ProcessEvents();
    EXPECT_EQ(PositionPane(), QStringLiteral("00:00:05 / 00:00:10"));
    player->SeekToFrame(124);
    ProcessEvents();
    EXPECT_EQ(PositionPane(), QStringLiteral("00:00:04 / 00:00:10"));

    // A click on the position pane switches to the frame counter.
    player->SeekToFrame(125);
    CColorStatusBar *bar = frame().m_wndStatusBar;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->GetItemRect(4).center());
    ProcessEvents();
    EXPECT_EQ(PositionPane(), QStringLiteral("126/251"));
    EXPECT_EQ(settings().player.timeStamp, 0);

    // The green line stands at the position; only the old and the new line are painted again.
    const int w = positionStrip->width();
    const int x = TimeLineX(125, 250, w);
    EXPECT_EQ(player->m_nTimeLineX, x);
    QImage strip = positionStrip->grab().toImage();
    EXPECT_EQ(strip.pixelColor(x, positionStrip->height() / 2), QColor(0, 255, 0));
    EXPECT_EQ(strip.pixelColor(x + 20, 1), QColor(0, 0, 0));

    struct PaintWatch : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } watch;
    positionStrip->installEventFilter(&watch);
    player->SeekToFrame(200);
    ProcessEvents();
    positionStrip->removeEventFilter(&watch);
    const int x2 = TimeLineX(200, 250, w);
    EXPECT_TRUE(watch.painted.contains(QPoint(x, 2)));
    EXPECT_TRUE(watch.painted.contains(QPoint(x2, 2)));
    EXPECT_FALSE(watch.painted.contains(QPoint((x + x2) / 2, 2)));
    strip = positionStrip->grab().toImage();
    EXPECT_EQ(strip.pixelColor(x2, 1), QColor(0, 255, 0));
    EXPECT_EQ(strip.pixelColor(x, 1), QColor(0, 0, 0));
}

// Every tick as the screen shows it: a line of rows top … bottom − 1 and a filled 3 × 2 mark
// one row under its top, nothing more of its colour around it.
void ExpectTick(const QImage &shown, const TimeLineTick &tick, const QColor &color)
{
    const QColor black(0, 0, 0);
    const QRect mark = tick.Mark();
    for (int y = tick.top - 2; y <= tick.bottom + 1; ++y) {
        for (int x = tick.x - 1; x <= tick.x + 4; ++x) {
            const bool on = (x == tick.x && y >= tick.top && y < tick.bottom) || mark.contains(x, y);
            EXPECT_EQ(shown.pixelColor(x, y).name().toStdString(),
                (on ? color : black).name().toStdString())
                << "tick at " << tick.x << ": " << x << "," << y;
        }
    }
}

TEST_F(VideoPane, TicksOnTheScreenHaveTheirSizes)
{
    const QString path = TenSecondClip();
    ASSERT_FALSE(path.isEmpty());
    // The cover moves below: the clip's key-frame file stays with this test.
    TempFolder keyFrames;
    settings().frame.pathName = keyFrames.path();
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    Pause();
    const CFrameView *strip = started.app().m_pFrameView;
    const std::vector<std::int64_t> frames = strip->KeyFrameNumbers();
    ASSERT_FALSE(frames.empty());
    const std::int64_t n = player->FrameCount();
    // The cover of a new file is its first key frame: it moves between the two.
    player->SeekToFrame(n / 2);
    ProcessEvents();
    frame().UpdateCommandUI();
    Command(ID_KEYFRAME_COVER);
    ASSERT_EQ(strip->m_nCoverFrame, n / 2);
    const int w = positionStrip->width();
    const int h = positionStrip->height();
    std::vector<int> xs;
    for (std::int64_t frame : frames)
        xs.push_back(KeyFrameTick(frame, n, w, h).x);
    xs.push_back(CoverTick(strip->m_nCoverFrame, n, w, h).x);
    // The position line well away from every tick.
    player->SeekToFrame(n - 1);
    ProcessEvents();
    for (int x : xs)
        ASSERT_GT(std::abs(player->m_nTimeLineX - x), 6) << x;
    for (size_t i = 0; i < xs.size(); ++i)
        for (size_t j = i + 1; j < xs.size(); ++j)
            ASSERT_GT(std::abs(xs[i] - xs[j]), 6) << "ticks " << i << " and " << j << " touch";

    const QImage shown = ShownPixels(*positionStrip);
    for (std::int64_t frame : frames)
        ExpectTick(shown, KeyFrameTick(frame, n, w, h), QColor(255, 255, 0));
    ExpectTick(shown, CoverTick(strip->m_nCoverFrame, n, w, h), QColor(0, 255, 255));
    Command(ID_FILE_CLOSEMEDIA);
}

TEST_F(VideoPane, DragBeyondTheRightEdgeSeeksToTheEnd)
{
    const QString path = ClipPath("gst.avi");
    settings().player.timeStamp = 0;
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    Pause();
    const int n = int(player->FrameCount());
    const int y = positionStrip->height() / 2;
    QTest::mousePress(positionStrip, Qt::LeftButton, {}, QPoint(10, y));
    for (int x : {40, 200, positionStrip->width() - 2, positionStrip->width() + 60}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y),
            positionStrip->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(positionStrip, &move);
        ProcessEvents();
        const std::int64_t wanted
            = std::min<std::int64_t>(TimeLineFrameAt(x, n, positionStrip->width()), n);
        EXPECT_EQ(player->CurrentPosition(), wanted) << x;
    }
    QTest::mouseRelease(positionStrip, Qt::LeftButton, {}, QPoint(positionStrip->width() + 60, y));
    ProcessEvents();
    EXPECT_EQ(player->CurrentPosition(), n);
    EXPECT_EQ(PositionPane(), QStringLiteral("%1/%1").arg(n + 1));
    EXPECT_EQ(CapturedFrame(), n - 1); // the last frame stays on screen
    EXPECT_EQ(player->m_nTimeLineX, TimeLineX(n, n, positionStrip->width()));

    // Play at the end starts again from frame 0.
    Command(ID_VIDEO_PLAYPAUSE);
    EXPECT_TRUE(player->m_bPlaying);
    EXPECT_LT(player->CurrentPosition(), n / 2);
}

TEST_F(VideoPane, DragWhilePlayingPausesTheGraphAndRunsItAgain)
{
    Open(TenSecondClip());
    ASSERT_TRUE(player->m_bPlaying);
    const int y = positionStrip->height() / 2;
    QTest::mousePress(positionStrip, Qt::LeftButton, {}, QPoint(positionStrip->width() / 2, y));
    ProcessEvents();
    const std::int64_t held = player->CurrentPosition();
    WaitFor([] { return false; }, 300);
    // The playing flag stays; the video does not move while the button is held.
    EXPECT_TRUE(player->m_bPlaying);
    EXPECT_EQ(player->CurrentPosition(), held);
    QTest::mouseRelease(positionStrip, Qt::LeftButton, {}, QPoint(positionStrip->width() / 2, y));
    EXPECT_TRUE(WaitFor([&] { return player->CurrentPosition() > held + 2; }));
}

TEST_F(VideoPane, InFullScreenTheVideoKeysWorkAsInTheWindow)
{
    Open(TenSecondClip());
    ASSERT_TRUE(player->IsVideo());
    Pause();
    player->SeekToFrame(100);
    ProcessEvents();
    Command(ID_VIDEO_FULLSCREEN);
    ASSERT_TRUE(player->m_bFullScreen);
    QWidget *screen = QApplication::activeWindow();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen, &frame());
    auto key = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, k,
            Qt::ControlModifier);
        WaitFor([] { return false; }, 100);
    };
    key(Qt::Key_Right);
    EXPECT_EQ(player->CurrentPosition(), 101);
    key(Qt::Key_Left);
    EXPECT_EQ(player->CurrentPosition(), 100);
    key(Qt::Key_Home);
    EXPECT_EQ(player->CurrentPosition(), 0);
    const std::vector<std::int64_t> keyFrames = started.app().m_pFrameView->KeyFrameNumbers();
    ASSERT_FALSE(keyFrames.empty());
    ASSERT_GT(keyFrames.front(), 0);
    key(Qt::Key_Down); // the next key frame
    EXPECT_EQ(player->CurrentPosition(), keyFrames.front());
    key(Qt::Key_L);
    EXPECT_TRUE(player->m_bLoop);
    key(Qt::Key_Space);
    EXPECT_TRUE(player->m_bPlaying);
    key(Qt::Key_Space);
    EXPECT_FALSE(player->m_bPlaying);
    EXPECT_TRUE(player->m_bFullScreen);
    QTest::keyClick(screen, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(player->m_bFullScreen);
}

TEST_F(VideoPane, LoopRestartsAtTheEndWithoutPausing)
{
    Open(ClipPath("gst.avi"));
    Command(ID_VIDEO_LOOP);
    ASSERT_TRUE(player->m_bLoop);
    EXPECT_TRUE(frame().Action(ID_VIDEO_LOOP)->isChecked());
    const std::int64_t n = player->FrameCount();
    player->SeekToFrame(n - 5);
    ASSERT_TRUE(player->m_bPlaying);
    std::int64_t highest = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::int64_t p = player->CurrentPosition();
        highest = std::max(highest, p);
        return highest >= n - 2 && p < 20;
    })) << "position " << player->CurrentPosition();
    EXPECT_TRUE(player->m_bPlaying);
    EXPECT_NE(started.app().m_pStripTimer, nullptr);
    Command(ID_VIDEO_LOOP);
    EXPECT_FALSE(player->m_bLoop);
}

TEST_F(VideoPane, TheEndPausesAndResumesTheSlideShowTheVideoSuspended)
{
    // A slide show runs when the video opens: the video stops it. (With a direction to go in,
    // the slide-show rule would clear the suspension of a list that has nowhere to go.)
    settings().player.slideShowForward = 0;
    settings().player.slideShowReverse = 0;
    started.app().m_pSlideShowTimer = new CNamedTimer(600000, "SLIDESHOW");
    Open(ClipPath("gst.avi"));
    ASSERT_TRUE(player->IsVideo());
    EXPECT_EQ(started.app().m_pSlideShowTimer, nullptr);
    EXPECT_TRUE(player->m_bSlideShowSuspended);
    const std::int64_t n = player->FrameCount();
    player->SeekToFrame(n - 4);
    ASSERT_TRUE(WaitFor([&] { return !player->m_bPlaying; })) << player->CurrentPosition();
    EXPECT_EQ(player->CurrentPosition(), n);
    EXPECT_EQ(started.app().m_pStripTimer, nullptr);
    EXPECT_NE(started.app().m_pSlideShowTimer, nullptr);
    EXPECT_EQ(CapturedFrame(), int(n) - 1);
}

TEST_F(VideoPane, FullScreenPaintsTheSameFramesAndEscRestores)
{
    Open(ClipPath("gst.avi"));
    Pause();
    player->SeekToFrame(17);
    ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }));
    Command(ID_VIDEO_FULLSCREEN);
    ASSERT_TRUE(player->m_bFullScreen);
    QWidget *screen = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isFullScreen())
            screen = top;
    ASSERT_NE(screen, nullptr);
    // The frame fills the screen at its aspect, between black bars.
    auto shown = [&] {
        const QSize fitted = QSize(160, 120).scaled(screen->size(), Qt::KeepAspectRatio);
        const QRect frameRect(QPoint((screen->width() - fitted.width()) / 2,
                                  (screen->height() - fitted.height()) / 2),
            fitted);
        return ReadFrameCode(screen->grab(frameRect).toImage());
    };
    EXPECT_EQ(shown(), 17);
    Command(ID_VIDEO_NEXTFRAME);
    ASSERT_TRUE(WaitFor([&] { return shown() == 18; }));
    QTest::keyClick(screen, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(player->m_bFullScreen);
    EXPECT_TRUE(WaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isFullScreen())
                return false;
        return true;
    }));
    EXPECT_TRUE(player->IsVideo());
}

TEST_F(VideoPane, VolumeAndRateFollowTheSlidersAndApplyOnOpen)
{
    Open(ClipPath("gst.avi"));
    ASSERT_NE(player->Graph(), nullptr);
    // Sliders not moved: −2000 and rate 1.0.
    EXPECT_EQ(player->Graph()->Volume(), -2000);
    EXPECT_DOUBLE_EQ(player->Graph()->Rate(), 1.0);
    frame().m_wndVideoBar->m_wndVolume->setValue(0);
    frame().m_wndVideoBar->m_wndRate->setValue(6);
    ProcessEvents();
    EXPECT_EQ(player->Graph()->Volume(), -10000);
    EXPECT_DOUBLE_EQ(player->Graph()->Rate(), 2.0);
    // The next video starts with the sliders' values.
    player->CloseVideo(true);
    Open(ClipPath("gst.mov"));
    ASSERT_TRUE(player->IsVideo());
    EXPECT_EQ(player->Graph()->Volume(), -10000);
    EXPECT_DOUBLE_EQ(player->Graph()->Rate(), 2.0);
}

// A phone's portrait clip (stored lying, tagged to be turned a quarter) stands upright in the
// pane, in full screen and in the frame a capture saves; the pane's geometry fits it upright.
TEST_F(VideoPane, APortraitPhoneClipIsShownUprightEverywhere)
{
    const QString path = QuarterTurnedClipPath(90);
    ASSERT_FALSE(path.isEmpty());
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    Pause();
    // ffmpeg's "rotate" tag turns the stored 640 × 360 picture counter-clockwise.
    const QTransform back = QTransform().rotate(90);
    EXPECT_EQ(QSize(player->ImageWidth(), player->ImageHeight()), QSize(360, 640));
    const QRect display = player->DisplayRect();
    EXPECT_GT(display.height(), display.width());
    EXPECT_NEAR(double(display.width()) / display.height(), 360.0 / 640.0, 0.02);
    for (const int wanted : {6, 7, 3}) {
        if (wanted == 7)
            Command(ID_VIDEO_NEXTFRAME);
        else
            player->SeekToFrame(wanted);
        ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }));
        Settle();
        const QImage painted = player->grab(player->DisplayRect()).toImage();
        EXPECT_EQ(ReadFrameCode(painted.transformed(back)), wanted);
        QImage captured;
        ASSERT_TRUE(player->CaptureCurrentFrame(captured));
        EXPECT_EQ(captured.size(), QSize(360, 640));
        EXPECT_EQ(ReadFrameCode(captured.transformed(back)), wanted);
    }
    Command(ID_VIDEO_FULLSCREEN);
    ASSERT_TRUE(player->m_bFullScreen);
    QWidget *screen = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isFullScreen())
            screen = top;
    ASSERT_NE(screen, nullptr);
    const QSize fitted = QSize(360, 640).scaled(screen->size(), Qt::KeepAspectRatio);
    const QRect frameRect(
        QPoint((screen->width() - fitted.width()) / 2, (screen->height() - fitted.height()) / 2),
        fitted);
    ASSERT_TRUE(WaitFor(
        [&] { return ReadFrameCode(screen->grab(frameRect).toImage().transformed(back)) == 3; }));
    // Black bars beside the upright picture, not under it.
    const QImage whole = screen->grab().toImage();
    EXPECT_EQ(QColor(whole.pixel(frameRect.left() - 2, screen->height() / 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(whole.pixel(frameRect.right() + 2, screen->height() / 2)), QColor(Qt::black));
    QTest::keyClick(screen, Qt::Key_Escape);
    ProcessEvents();
}

TEST_F(VideoPane, SoundThatCannotBePlayedIsReportedOnceAtOpening)
{
    const QString path = ClipPath("gst-sound.avi");
    ASSERT_FALSE(path.isEmpty());
    QString reason;
    const bool audio = AudioOutputAvailable(&reason);
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    WaitFor([] { return false; }, 300);
    const QStringList warnings = started.dialogs.messageTexts().filter(
        QStringLiteral("The video plays without sound"));
    EXPECT_EQ(warnings.size(), audio ? 0 : 1) << warnings.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(player->m_bPlaying);
}

// No audio sink can be chosen while it lives, as on a machine without a sound device: the
// sinks' ranks are lowered in GStreamer's registry and given back afterwards.
class NoAudioDevice
{
public:
    NoAudioDevice()
    {
        GList *sinks = gst_element_factory_list_get_elements(
            GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
        for (GList *item = sinks; item; item = item->next) {
            auto *feature = GST_PLUGIN_FEATURE(item->data);
            m_ranks.emplace_back(
                GstPtr<GstPluginFeature>(GST_PLUGIN_FEATURE(gst_object_ref(feature))),
                gst_plugin_feature_get_rank(feature));
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        }
        gst_plugin_feature_list_free(sinks);
    }
    ~NoAudioDevice()
    {
        for (auto &[feature, rank] : m_ranks)
            gst_plugin_feature_set_rank(feature.get(), rank);
    }

private:
    std::vector<std::pair<GstPtr<GstPluginFeature>, guint>> m_ranks;
};

// Answers the sound box only after the session has ended the program under it, as a modal box
// keeps the event loop running.
class QuitUnderSoundBox : public ScriptedDialogs
{
public:
    explicit QuitUnderSoundBox(CMainFrame &frame)
        : m_frame(frame)
    { }

    int messageBox(const QString &text, const QString &caption, MessageButtons buttons,
        MessageIcon icon) override
    {
        const int answer = ScriptedDialogs::messageBox(text, caption, buttons, icon);
        if (text.startsWith(QStringLiteral("The video plays without sound"))) {
            ::raise(SIGTERM);
            quitSeen = WaitFor([this] { return !m_frame.isVisible(); }, 10000);
        }
        return answer;
    }

    bool quitSeen = false;

private:
    CMainFrame &m_frame;
};

TEST_F(VideoPane, AQuitUnderTheSoundBoxEndsCleanly)
{
    const QString path = ClipPath("gst-sound.avi");
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(EnsureGStreamer());
    NoAudioDevice noAudio;
    QString reason;
    ASSERT_FALSE(AudioOutputAvailable(&reason));
    QuitOnTerminationSignals(&frame(), [this] { frame().close(); });
    QuitUnderSoundBox box(frame());
    Open(path);
    ASSERT_EQ(box.messageTexts().filter(QStringLiteral("The video plays without sound")).size(), 1);
    EXPECT_TRUE(box.quitSeen);
    EXPECT_FALSE(frame().isVisible());
    EXPECT_FALSE(player->IsVideo());
    EXPECT_FALSE(player->HasGraph());
    EXPECT_FALSE(player->m_bPlaying);
    EXPECT_EQ(started.app().m_pStripTimer, nullptr);
}

TEST_F(VideoPane, BadVideosShowTheReasonAndTheProgramGoesOn)
{
    TempFolder folder;
    const QByteArray good = ReadAll(ClipPath("gst.avi"));
    ASSERT_GT(good.size(), 1000);
    const QString garbage = folder.write(QStringLiteral("garbage.avi"), QByteArray(4096, '\x5a'));
    const QString empty = folder.write(QStringLiteral("empty.mpg"), QByteArray());
    const QString truncated = folder.write(QStringLiteral("truncated.avi"), good.left(good.size() / 2));
    for (const QString &bad : {garbage, empty}) {
        started.dialogs.clear();
        Open(bad);
        EXPECT_TRUE(player->IsEmpty()) << bad.toStdString();
        ASSERT_EQ(started.dialogs.messages().size(), 1u) << bad.toStdString();
        EXPECT_FALSE(started.dialogs.messages()[0].text.isEmpty());
        EXPECT_EQ(frame().m_wndSplitMain->PaneSize(0), 0);
        EXPECT_EQ(started.app().m_pStripTimer, nullptr);
    }
    // A truncated QuickTime file has lost its index at the end: it cannot be opened.
    const QByteArray mov = ReadAll(ClipPath("gst.mov"));
    const QString truncatedMov
        = folder.write(QStringLiteral("truncated.mov"), mov.left(mov.size() / 2));
    started.dialogs.clear();
    Open(truncatedMov);
    EXPECT_TRUE(player->IsEmpty());
    EXPECT_EQ(started.dialogs.messages().size(), 1u);
    // A truncated AVI still holds frames: it opens, or says why it cannot; either way nothing
    // breaks when it is played and positioned.
    started.dialogs.clear();
    Open(truncated);
    if (player->IsVideo()) {
        const std::int64_t n = player->FrameCount();
        player->SeekToFrame(n / 2);
        player->GoToEnd();
        ProcessEvents();
        EXPECT_EQ(player->CurrentPosition(), n);
        Command(ID_VIDEO_PLAYPAUSE);
        WaitFor([] { return false; }, 300);
    } else {
        EXPECT_EQ(started.dialogs.messages().size(), 1u);
    }
    // The program goes on: the next video opens and plays.
    Open(ClipPath("gst.avi"));
    EXPECT_TRUE(player->IsVideo());
    EXPECT_TRUE(player->m_bPlaying);
    EXPECT_TRUE(WaitFor([&] { return player->CurrentPosition() > 3; }));
}

TEST_F(VideoPane, KeyFrameJumpsDoNothingWithoutKeyFrames)
{
    settings().frame.generate = 0;
    Open(ClipPath("gst.avi"));
    Pause();
    player->SeekToFrame(10);
    ProcessEvents();
    Command(ID_VIDEO_NEXTKEYFRAME);
    Command(ID_VIDEO_PREVIOUSKEYFRAME);
    EXPECT_EQ(player->CurrentPosition(), 10);
    // Without key frames the strip area is the time line alone.
    EXPECT_EQ(frame().m_wndSplitMain->PaneSize(0), settings().player.strip_height);
}

TEST_F(VideoPane, ALongSeekLeavesTheWindowLiveAndEndsOnItsFrame)
{
    const QString path = OneKeyFrameClip();
    ASSERT_FALSE(path.isEmpty());
    settings().player.timeStamp = 0;
    Open(path);
    ASSERT_TRUE(player->IsVideo());
    Pause();
    const int n = int(player->FrameCount());
    ASSERT_EQ(n, 1500);

    // A timer and a click on the position pane are served while the pane decodes its way.
    int ticks = 0;
    int ticksWhileSeeking = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (player->IsSeeking())
            ++ticksWhileSeeking;
    });
    QElapsedTimer seekClock;
    bool progressShown = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        progressShown = progressShown || (player->IsSeeking() && frame().m_wndProgress->isVisible());
    });
    // The folder's thumbnails and the key frames are done: the status bar's progress bar is
    // free.
    ASSERT_TRUE(WaitFor([&] { return !started.app().m_pFileViewTimer; }, 15000));
    ASSERT_TRUE(WaitFor([&] { return !frame().m_wndProgress->isVisible(); }, 15000));
    timer.start();
    seekClock.start();
    const int x = positionStrip->width() - 20;
    const int target = int(TimeLineFrameAt(x, n, positionStrip->width()));
    ASSERT_GT(target, 1300);
    // No event loop between the click and the checks: the seek may end within a few of its
    // turns on a quick machine.
    QTest::mouseClick(positionStrip, Qt::LeftButton, {}, QPoint(x, positionStrip->height() / 2));
    ASSERT_TRUE(player->IsSeeking());
    // The line and the text follow the click at once; the old frame stays until the new one.
    EXPECT_EQ(player->CurrentPosition(), target);
    EXPECT_EQ(player->m_nTimeLineX, TimeLineX(target, n, positionStrip->width()));
    EXPECT_EQ(PositionPane(), QStringLiteral("%1/%2").arg(target + 1).arg(n + 1));
    EXPECT_LT(PaintedFrame(), 10);
    CColorStatusBar *bar = frame().m_wndStatusBar;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->GetItemRect(4).center());
    EXPECT_TRUE(player->IsSeeking());
    EXPECT_EQ(settings().player.timeStamp, 1);
    ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }, 15000));
    const qint64 took = seekClock.elapsed();
    timer.stop();
    EXPECT_GT(ticksWhileSeeking, 0) << ticks;
    ProcessEvents();
    EXPECT_EQ(PaintedFrame(), target);
    EXPECT_EQ(CapturedFrame(), target);
    // A seek over a second shows its progress in the status bar, and puts the bar back after.
    if (took > 1000) {
        EXPECT_TRUE(progressShown) << took;
    }
    EXPECT_FALSE(frame().m_wndProgress->isVisible()) << took;

    // A newer request replaces the one under way: only the last click counts.
    ClickTimeLine(positionStrip->width() / 2);
    const int last = positionStrip->width() * 4 / 5;
    ClickTimeLine(last);
    const int wanted = int(TimeLineFrameAt(last, n, positionStrip->width()));
    EXPECT_EQ(player->CurrentPosition(), wanted);
    ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }, 15000));
    ProcessEvents();
    EXPECT_EQ(PaintedFrame(), wanted);

    // Steps back decode the way from the key frame once, then go on from the kept frames.
    for (int i = 1; i <= 3; ++i) {
        QTest::keyClick(&frame(), Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(player->CurrentPosition(), wanted - i);
    }
    ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }, 15000));
    ProcessEvents();
    EXPECT_EQ(PaintedFrame(), wanted - 3);
    EXPECT_EQ(CapturedFrame(), wanted - 3);
}

} // namespace

namespace {

// Ten frames, one a second: the first frame stays on screen a second after the video opens.
QString SlowClip(const char *name, int width, int height)
{
    TestVideoSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = 10;
    spec.keyInterval = 5;
    spec.fpsNumerator = 1;
    const QString file = QDir(ClipFolder()).filePath(QString::fromLatin1(name));
    return WriteTestVideo(file, spec) ? file : QString();
}

} // namespace

// With its index at hand, what is left of an open (plugins, pipeline, first frame) runs while
// the window goes on; the video waits as pending, and a file opened meanwhile takes its place:
// nothing of the video given up ever reaches the screen.
TEST_F(VideoPane, AVideoOpensWhileTheWindowGoesOnAndAFileOpenedMeanwhileTakesItsPlace)
{
    const QString wide = SlowClip("slow-wide.avi", 192, 108);
    const QString narrow = SlowClip("slow-narrow.avi", 160, 120);
    ASSERT_FALSE(wide.isEmpty());
    ASSERT_FALSE(narrow.isEmpty());
    for (const QString &path : {wide, narrow}) {
        ASSERT_NE(GetFrameIndex(path, nullptr), nullptr);
        ASSERT_TRUE(FrameIndexIsAtHand(path));
    }
    TempFolder folder;
    const QString picture = folder.file(QStringLiteral("picture.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));

    std::vector<QSize> painted;
    QObject::connect(player, &CPlayer::pictureChanged, [&] {
        if (player->IsVideo())
            painted.push_back(player->VideoFrame().size());
    });
    enum class Then { Nothing, AnotherVideo, APicture };
    for (const Then then : {Then::Nothing, Then::AnotherVideo, Then::APicture}) {
        const std::string what = std::to_string(int(then));
        started.dialogs.clear();
        painted.clear();
        int turnsWhileOpening = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(
            &turns, &QTimer::timeout, [&] { turnsWhileOpening += !player->PendingVideo().isEmpty(); });
        turns.start();
        started.app().Document()->OnOpenDocument(wide);
        EXPECT_EQ(player->PendingVideo(), wide) << what;
        EXPECT_FALSE(player->IsVideo()) << what;
        if (then == Then::APicture) {
            started.app().Document()->OnOpenDocument(picture);
            EXPECT_TRUE(player->IsImage()) << what;
            EXPECT_TRUE(player->PendingVideo().isEmpty()) << what;
            Settle();
            WaitFor([] { return false; }, 500);
            EXPECT_TRUE(player->IsImage()) << what;
            EXPECT_TRUE(painted.empty()) << what;
            EXPECT_TRUE(started.dialogs.messages().empty()) << what;
            Command(ID_FILE_CLOSEMEDIA);
            continue;
        }
        if (then == Then::AnotherVideo) {
            started.app().Document()->OnOpenDocument(narrow);
            EXPECT_EQ(player->PendingVideo(), narrow) << what;
        }
        const QString wanted = then == Then::AnotherVideo ? narrow : wide;
        const QSize size = then == Then::AnotherVideo ? QSize(160, 120) : QSize(192, 108);
        ASSERT_TRUE(WaitFor([&] { return player->IsVideo(); }, 15000)) << what;
        turns.stop();
        EXPECT_GT(turnsWhileOpening, 0) << what;
        EXPECT_TRUE(player->PendingVideo().isEmpty()) << what;
        // The first frame, on screen at the clip's aspect.
        const QRect display = player->DisplayRect();
        EXPECT_EQ(ReadFrameCode(ShownPixels(*player, display)), 0) << what;
        EXPECT_NEAR(double(display.width()) / display.height(),
            double(size.width()) / size.height(), 0.02)
            << what;
        EXPECT_EQ(QSize(player->ImageWidth(), player->ImageHeight()), size) << what;
        EXPECT_EQ(player->FrameCount(), 10) << what;
        EXPECT_TRUE(player->m_bPlaying) << what;
        CColorStatusBar *bar = frame().m_wndStatusBar;
        EXPECT_EQ(bar->GetPaneText(bar->CommandToIndex(ID_INDICATOR_NAME)),
            QFileInfo(wanted).fileName())
            << what;
        // It plays on: the next frame comes a second later.
        EXPECT_TRUE(WaitFor([&] { return ReadFrameCode(ShownPixels(*player, display)) == 1; }))
            << what;
        for (const QSize &frameSize : painted)
            EXPECT_EQ(frameSize, size) << what;
        EXPECT_TRUE(started.dialogs.messages().empty()) << what;
        Command(ID_FILE_CLOSEMEDIA);
        EXPECT_TRUE(player->IsEmpty()) << what;
    }
}

TEST_F(VideoPane, AVideoSeenForTheFirstTimeOpensOnceItsIndexIsBuiltWithoutHoldingTheWindow)
{
    const QString path = WrittenClip("firstopen.avi", 250, 25);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_FALSE(FrameIndexIsAtHand(path));
    started.dialogs.clear();
    ASSERT_TRUE(WaitFor([&] { return !frame().m_wndProgress->isVisible(); }, 15000));
    // The open returns before the index is there: the window goes on answering.
    started.app().Document()->OnOpenDocument(path);
    EXPECT_EQ(player->PendingVideo(), path);
    EXPECT_FALSE(player->IsVideo());
    EXPECT_TRUE(frame().m_wndProgress->isVisible());
    EXPECT_TRUE(frame().windowTitle().contains(QStringLiteral("firstopen.avi")));
    // Then it opens as any video does: playing from frame 0, the whole length known.
    ASSERT_TRUE(WaitFor([&] { return player->IsVideo(); }));
    EXPECT_TRUE(player->PendingVideo().isEmpty());
    EXPECT_EQ(player->FrameCount(), 250);
    EXPECT_TRUE(player->m_bPlaying);
    // (The file list may hold the bar a while longer for its own cells.)
    EXPECT_TRUE(WaitFor([&] { return !frame().m_wndProgress->isVisible(); }));
    EXPECT_TRUE(started.dialogs.messages().empty());
    Pause();
    player->SeekToFrame(100);
    ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }));
    EXPECT_EQ(CapturedFrame(), 100);
    // Seen before: its index is not read through again (no progress), and it opens as soon as
    // its first frame is decoded, the window going on meanwhile.
    Open(ClipPath("gst.avi"));
    ASSERT_TRUE(WaitFor([&] { return !frame().m_wndProgress->isVisible(); }, 15000));
    started.app().Document()->OnOpenDocument(path);
    EXPECT_FALSE(frame().m_wndProgress->isVisible());
    ASSERT_TRUE(WaitFor([&] { return player->IsVideo(); }));
    EXPECT_TRUE(player->PendingVideo().isEmpty());
    EXPECT_EQ(player->FrameCount(), 250);
}

TEST_F(VideoPane, AFileOpenedWhileAVideoIsIndexedTakesItsPlace)
{
    const QString video = WrittenClip("replaced.avi", 250, 25);
    ASSERT_FALSE(video.isEmpty());
    TempFolder folder;
    const QString picture = folder.file(QStringLiteral("picture.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    started.dialogs.clear();
    started.app().Document()->OnOpenDocument(video);
    ASSERT_EQ(player->PendingVideo(), video);
    started.app().Document()->OnOpenDocument(picture);
    EXPECT_TRUE(player->IsImage());
    EXPECT_TRUE(player->PendingVideo().isEmpty());
    // The index arrives later and is kept for the next open, but the picture stays.
    ASSERT_TRUE(WaitFor([&] { return FrameIndexIsAtHand(video); }));
    Settle();
    EXPECT_TRUE(player->IsImage());
    // (The file list may hold the bar a while longer for the picture's folder.)
    EXPECT_TRUE(WaitFor([&] { return !frame().m_wndProgress->isVisible(); }));
    EXPECT_TRUE(started.dialogs.messages().empty());
}

TEST_F(VideoPane, AFileWhoseIndexCannotBeBuiltGetsTheMessageOfAWaitedOpen)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("broken.avi"), QByteArray(4096, 'x'));
    // What the engine says when it is asked to open the file and waits.
    VideoGraph waitedGraph;
    ASSERT_FALSE(waitedGraph.Open(path));
    const QString waited = waitedGraph.ErrorText();
    ASSERT_FALSE(waited.isEmpty());
    // The pane never reads the file on its own thread, however small: the message comes
    // once the reading has failed, and again at the next try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        started.dialogs.clear();
        started.app().Document()->OnOpenDocument(path);
        EXPECT_TRUE(started.dialogs.messages().empty());
        ASSERT_TRUE(WaitFor([&] { return !started.dialogs.messages().empty(); }, 30000));
        EXPECT_EQ(started.dialogs.messages().front().text, waited);
        EXPECT_FALSE(player->IsVideo());
        EXPECT_TRUE(player->PendingVideo().isEmpty());
        // (The file list may hold the bar a while longer for the folder's cells.)
        EXPECT_TRUE(WaitFor([&] { return !frame().m_wndProgress->isVisible(); }));
    }
}
