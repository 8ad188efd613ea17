// The viewer pane's video mode: one playback graph per opened video, painted into the display
// rectangle (and into a full-screen window on demand), with play and pause, jumps, steps,
// key-frame jumps, loop, volume and rate.

#include "panes/viewer/player.h"

#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbarart.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/position/positionrules.h"
#include "panes/position/positionstrip.h"
#include "platform/colorref.h"
#include "platform/dialogs.h"
#include "video/frameindex.h"
#include "video/videograph.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>

#include <algorithm>
#include <utility>

// A top-level window that paints the pane's video frames over the whole screen; Esc restores.
class CFullScreenVideo : public QWidget
{
public:
    // Qt::Window makes it a top-level window while it stays the player's child, so it goes when
    // the player does.
    explicit CFullScreenVideo(CPlayer *player)
        : QWidget(player, Qt::Window | Qt::FramelessWindowHint)
        , m_pPlayer(player)
    {
        // paintEvent fills every pixel, black first, so Qt need not erase the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Strong focus lets Esc and the actions added by ToggleFullScreen reach this window.
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(player->window()->windowTitle());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage &frame = m_pPlayer->VideoFrame();
        if (frame.isNull())
            return;
        // The frame fits the screen with its aspect kept and is centred: 640x480 on 1920x1080
        // becomes 1440x1080 at x 240, with black bars at the sides.
        const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(
            QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_pPlayer->m_bPlaying);
        painter.drawImage(target, frame);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // Goes through ToggleFullScreen, which leaves full screen because m_bFullScreen is
            // set.
            m_pPlayer->ToggleFullScreen();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Other buttons are neither handled nor passed on.
        if (event->button() == Qt::LeftButton)
            m_pPlayer->PlayPause();
    }

private:
    CPlayer *m_pPlayer;
};

namespace {

CFrameView *Strip()
{
    CTovimeraApp *app = theApp();
    // Null when there is no application object.
    return app ? app->m_pFrameView : nullptr;
}

void RefreshTimeLine()
{
    CTovimeraApp *app = theApp();
    if (app && app->m_pPositionStrip)
        app->m_pPositionStrip->UpdatePosition();
}

void KillTimer(CNamedTimer *&timer)
{
    // The caller's pointer is set to null as well, so checks such as PlayPause's
    // `!app->m_pStripTimer` see that the timer is gone.
    KillNamedTimer(timer);
    timer = nullptr;
}

// The status bar's progress bar while the thumbnail builder does not use it.
QProgressBar *FreeProgress()
{
    CMainFrame *frame = TheMainFrame();
    QProgressBar *progress = frame ? frame->m_wndProgress : nullptr;
    // A visible bar is taken to be in use, and null is returned.
    return progress && !progress->isVisible() ? progress : nullptr;
}

} // namespace

bool CPlayer::HasGraph() const
{
    return m_pGraph != nullptr;
}

void CPlayer::PauseGraph()
{
    if (m_pGraph && m_pGraph->IsRunning())
        m_pGraph->Pause();
}

void CPlayer::RunGraph()
{
    if (m_pGraph && !m_pGraph->IsRunning())
        m_pGraph->Run();
}

std::int64_t CPlayer::CurrentPosition() const
{
    // While the graph moves, the position is where it goes: the line and the text follow the
    // user at once, the frame when it is decoded.
    return m_pGraph ? m_pGraph->RequestedPosition() : 0;
}

bool CPlayer::IsSeeking() const
{
    return m_pGraph && m_pGraph->IsSeeking();
}

std::int64_t CPlayer::FrameCount() const
{
    return m_pGraph ? m_pGraph->FrameCount() : 0;
}

std::int64_t CPlayer::Duration() const
{
    return m_pGraph ? m_pGraph->Duration() : 0;
}

void CPlayer::ForgetPendingVideo()
{
    // Nothing pending: nothing is done, and the opening graph is left alone.
    if (m_pendingVideo.isEmpty())
        return;
    if (m_pOpeningGraph) {
        // Gives up its open; nothing of it arrives later.
        m_pOpeningGraph->disconnect(this);
        delete m_pOpeningGraph;
        m_pOpeningGraph = nullptr;
    }
    m_pendingVideo.clear();
    // The preview shown while the index is read.
    m_pendingPicture = QImage();
    HideSeekProgress();
    update();
}

// With an index already present the video opens at once; otherwise it becomes pending and
// OnIndexBuilt opens it when the background reading is done.
void CPlayer::LoadVideo(const QString &path)
{
    ForgetPendingVideo();
    if (FrameIndexIsAtHand(path)) {
        OpenVideo(path);
        return;
    }
    // Reading a video through for its index takes from a moment to minutes, on a thread of its
    // own whatever the file's size: the window stays live, the status bar shows how far the
    // reading has come, and a file opened meanwhile takes the video's place.
    SuspendSlideShow();
    m_pendingVideo = path;
    ShowSeekProgress(1000);
    // A file already being read does not start a second reading; making it pending again is
    // enough, because OnIndexBuilt opens whichever path is pending when its reading ends.
    if (m_indexing.contains(path))
        return;
    m_indexing << path;
    GetFrameIndexInBackground(
        path, this, [this, path](bool ok, const QString &error) { OnIndexBuilt(path, ok, error); },
        [this, path](const QImage &picture) {
            // A preview of a file that is no longer pending is dropped.
            if (path != m_pendingVideo)
                return;
            m_pendingPicture = picture;
            update();
        },
        [this, path](int permille) {
            // The bar may have been busy with the file list's cells when the reading began.
            if (path == m_pendingVideo && ShowSeekProgress(1000))
                m_pSeekProgress->setValue(permille);
        });
}

// The path leaves m_indexing whatever happens, so a later LoadVideo of it starts a new reading;
// the result of a file no longer pending is dropped.
void CPlayer::OnIndexBuilt(const QString &path, bool ok, const QString &error)
{
    m_indexing.removeAll(path);
    if (path != m_pendingVideo)
        return;
    ForgetPendingVideo();
    if (ok) {
        OpenVideo(path);
        return;
    }
    // Long error texts are cut to 255 characters.
    AfxMessageBox(error.left(255), MessageButtons::Ok, MessageIcon::Error);
    if (CMainFrame *frame = TheMainFrame())
        frame->SetStatusMessage(QString());
}

void CPlayer::OpenVideo(const QString &path)
{
    if (CMainFrame *frame = TheMainFrame())
        frame->SetStatusMessage(QStringLiteral("Loading video..."));
    SuspendSlideShow();
    // Plugins, the pipeline and the first frame take up to half a second: the window goes on
    // meanwhile, and the video stays pending until it is open.
    m_pendingVideo = path;
    // A graph still opening is replaced; its QPointer turns null, so its queued result is ignored.
    delete m_pOpeningGraph;
    m_pOpeningGraph = new VideoGraph(this);
    // The signal is queued, so the graph may be deleted before the lambda runs; the QPointer
    // detects that.
    const QPointer<VideoGraph> graph = m_pOpeningGraph;
    // Queued: the pane's part (boxes included) runs outside the graph's signal.
    connect(
        graph, &VideoGraph::opened, this,
        [this, graph](bool ok) {
            if (graph)
                OnVideoOpened(graph, ok);
        },
        Qt::QueuedConnection);
    graph->OpenAsync(path);
}

void CPlayer::OnVideoOpened(VideoGraph *opened, bool ok)
{
    // A result from a graph that was replaced in the meantime is ignored.
    if (opened != m_pOpeningGraph)
        return;
    // Cleared before ForgetPendingVideo, which would otherwise delete the graph being taken over.
    m_pOpeningGraph = nullptr;
    opened->disconnect(this);
    ForgetPendingVideo();
    CTovimeraApp *app = theApp();
    CMainFrame *frame = TheMainFrame();
    Settings &settings = AppSettings();
    m_bModified = false;
    if (!ok) {
        // The text is read before the graph is deleted; CloseVideo(false) then clears any previous
        // video and hides its bars.
        const QString error = opened->ErrorText();
        delete opened;
        CloseVideo(false);
        AfxMessageBox(error.left(255), MessageButtons::Ok, MessageIcon::Error);
        if (frame)
            frame->SetStatusMessage(QString());
        return;
    }

    // The strip area: the key frames (when they are generated) above the time line.
    const int keyFramesHeight = settings.frame.generate ? settings.frame.height + 65 : 0;
    if (frame && frame->m_wndSplitMain && frame->m_wndSplitStrip) {
        frame->m_wndSplitMain->SetPaneInfo(0, keyFramesHeight + settings.player.strip_height, 0);
        frame->m_wndSplitStrip->SetPaneInfo(0, keyFramesHeight, 0);
        frame->m_wndSplitStrip->RecalcLayout();
    }

    // Full screen is left over from the previous video only.
    LeaveFullScreen();

    // The previous graph goes with its connections. Errors arrive queued so the message box does
    // not open inside the graph's own signal.
    delete m_pGraph;
    m_pGraph = opened;
    connect(m_pGraph, &VideoGraph::frameChanged, this, &CPlayer::OnVideoFrame);
    connect(
        m_pGraph, &VideoGraph::errorOccurred, this, &CPlayer::OnVideoError, Qt::QueuedConnection);
    connect(m_pGraph, &VideoGraph::positionReached, this, &CPlayer::OnPositionReached);
    connect(m_pGraph, &VideoGraph::seekProgress, this, &CPlayer::OnSeekProgress);

    SuspendSlideShow();

    // The mode is set first so that IsVideo holds for SetVideoSize, Draw and the playback calls
    // below.
    m_nMode = ModeVideo;
    m_videoFrame = m_pGraph->GetCurrentImage();
    // A box runs its own event loop: a quit or another file may close this video under it.
    const QPointer<VideoGraph> graph = m_pGraph;
    // True when the graph was deleted, replaced, or the pane left video mode; it is checked after
    // each call that may show a box.
    const auto closedUnderBox
        = [this, &graph] { return !graph || m_pGraph != graph || !IsVideo(); };
    if (!m_pGraph->AudioWarning().isEmpty()) {
        AfxMessageBox(m_pGraph->AudioWarning().left(255), MessageButtons::Ok, MessageIcon::Warning);
        if (closedUnderBox())
            return;
    }
    const QSize size = m_pGraph->VideoSize();
    SetVideoSize(size.width(), size.height());

    if (settings.frame.generate)
        OpenKeyFrames();
    if (app) {
        app->ShowPendingMessage();
        if (closedUnderBox())
            return;
    }

    if (frame && frame->m_wndSplitMain)
        frame->m_wndSplitMain->RecalcLayout();
    Draw();

    // Plays from frame 0 with the strip timer running.
    if (m_bPlaying)
        PlayPause();
    // The seek to frame 0 is asynchronous; PlayPause runs the graph straight after asking for it.
    GoToStart();
    PlayPause();

    ShowVideoStatus();
    if (frame && frame->m_wndVideoBar) {
        // A new graph takes the volume and rate the bar's sliders show.
        if (QSlider *volume = frame->m_wndVideoBar->m_wndVolume)
            SetVolumeStep(volume->value());
        if (QSlider *rate = frame->m_wndVideoBar->m_wndRate)
            SetRateStep(rate->value());
    }
    RefreshTimeLine();
    ShowVideoBars();
    if (frame) {
        frame->SetStatusMessage(QString());
        frame->UpdateCommandUI();
    }
    Q_EMIT mediaShown();
}

// With keepBars the video and flag bars and the main splitter stay as they are; only the video
// itself is closed.
void CPlayer::CloseVideo(bool keepBars)
{
    CTovimeraApp *app = theApp();
    CMainFrame *frame = TheMainFrame();
    const Settings &settings = AppSettings();
    if (app) {
        // The strip timer stops first; a tooltip over the key frames is hidden.
        KillTimer(app->m_pStripTimer);
        if (app->m_pFrameToolTip && app->m_pFrameToolTip->IsActive())
            app->m_pFrameToolTip->Hide();
    }
    LeaveFullScreen();
    ForgetPendingVideo();
    HideSeekProgress();
    if (m_pGraph) {
        // Disconnected before Close so no frame or error from the closing graph reaches the pane.
        m_pGraph->disconnect(this);
        m_pGraph->Close();
        delete m_pGraph;
        m_pGraph = nullptr;
    }
    m_bPlaying = false;
    SetPlayButton(false);
    m_videoFrame = QImage();

    if (!keepBars && frame) {
        if (frame->m_wndVideoBar)
            frame->m_wndVideoBar->hide();
        if (frame->m_wndFlagBar)
            frame->m_wndFlagBar->hide();
        if (frame->m_wndSplitMain) {
            frame->m_wndSplitMain->SetPaneInfo(0, 0, 0);
            frame->m_wndSplitMain->RecalcLayout();
        }
    }
    if (settings.frame.generate)
        CloseKeyFrames();

    if (app)
        app->m_strDocName.clear();
    m_nMode = ModeEmpty;
    if (frame && frame->m_wndStatusBar) {
        CColorStatusBar *bar = frame->m_wndStatusBar;
        // Panes 2 to 4 are disabled here; ShowVideoStatus enables them again.
        for (int i = 2; i <= 4; ++i)
            bar->SetPaneStyle(i, SBPS_NOBORDERS | SBPS_DISABLED);
        for (int id : {ID_INDICATOR_NAME, ID_INDICATOR_GEOMETRY, ID_INDICATOR_POSITION})
            bar->SetPaneText(bar->CommandToIndex(id), QString());
    }
    Draw();
    if (CTovimeraApp *owner = theApp(); owner && owner->m_pPositionStrip)
        owner->m_pPositionStrip->update();
    if (frame) {
        frame->UpdateTitle();
        frame->UpdateCommandUI();
    }
    Q_EMIT mediaShown();
}

void CPlayer::PlayPause()
{
    if (!m_pGraph || !IsVideo())
        return;
    CTovimeraApp *app = theApp();
    if (!m_bPlaying) {
        // At the last frame a play starts over from frame 0; FrameCount is the highest position
        // SeekToFrame allows.
        if (CurrentPosition() == m_pGraph->FrameCount())
            GoToStart();
        // One 50 ms timer named "STRIP" exists while playing; it is made only if none is present.
        if (app && !app->m_pStripTimer)
            app->m_pStripTimer = new CNamedTimer(50, "STRIP");
        m_pGraph->Run();
        m_bPlaying = true;
    } else {
        if (app)
            KillTimer(app->m_pStripTimer);
        m_pGraph->Pause();
        m_bPlaying = false;
    }
    SetPlayButton(m_bPlaying);
}

void CPlayer::GoToStart()
{
    SeekToFrame(0);
}

void CPlayer::GoToEnd()
{
    if (!m_pGraph || !IsVideo())
        return;
    // FrameCount is the upper bound of SeekToFrame's clamp, the position PlayPause compares
    // against.
    SeekToFrame(m_pGraph->FrameCount());
}

void CPlayer::SeekToFrame(std::int64_t frame)
{
    if (!m_pGraph || !IsVideo())
        return;
    // The graph decodes on its way while the window stays live; a newer request replaces
    // this one.
    m_pGraph->SeekToFrameAsync(std::clamp<std::int64_t>(frame, 0, m_pGraph->FrameCount()));
    RefreshTimeLine();
}

void CPlayer::StepFrame(int delta)
{
    if (!m_pGraph || !IsVideo())
        return;
    // Steps go on from the frame the last request goes to, so quick presses add up.
    m_pGraph->StepFrameAsync(delta);
    RefreshTimeLine();
}

void CPlayer::OnPositionReached(std::int64_t, bool)
{
    // Both arguments are ignored: any arrival ends the seek's progress bar and moves the time
    // line.
    HideSeekProgress();
    RefreshTimeLine();
}

// Returns true while the pane holds the bar. The range is set only when the bar is taken, so a
// later call with another maximum keeps the first range.
bool CPlayer::ShowSeekProgress(int maximum)
{
    if (!m_pSeekProgress) {
        m_pSeekProgress = FreeProgress();
        if (!m_pSeekProgress)
            return false;
        m_pSeekProgress->setRange(0, maximum);
        m_pSeekProgress->show();
    }
    return true;
}

void CPlayer::OnSeekProgress(int percent)
{
    if (ShowSeekProgress(100))
        m_pSeekProgress->setValue(percent);
}

void CPlayer::SuspendSlideShow()
{
    // Marked as suspended only when a slide-show timer was running.
    if (CTovimeraApp *app = theApp(); app && app->m_pSlideShowTimer) {
        KillTimer(app->m_pSlideShowTimer);
        m_bSlideShowSuspended = true;
    }
}

void CPlayer::HideSeekProgress()
{
    // Hidden and released, so FreeProgress can hand the bar to others.
    if (m_pSeekProgress)
        m_pSeekProgress->hide();
    m_pSeekProgress = nullptr;
}

void CPlayer::NextKeyFrame()
{
    if (!m_pGraph || !IsVideo())
        return;
    CFrameView *strip = Strip();
    const std::vector<std::int64_t> frames = StripKeyFrames(strip);
    const int index = NextKeyFrameIndex(frames, CurrentPosition());
    // -1: no key frame after the current position, and nothing moves.
    if (index < 0)
        return;
    SeekToFrame(frames[size_t(index)]);
    strip->EnsureVisible(index);
}

void CPlayer::PreviousKeyFrame()
{
    if (!m_pGraph || !IsVideo())
        return;
    CFrameView *strip = Strip();
    const std::vector<std::int64_t> frames = StripKeyFrames(strip);
    // PreviousKeyFrameIndex also gives the strip item to scroll to, which may differ from the
    // frame jumped to.
    int shown = -1;
    const int index = PreviousKeyFrameIndex(frames, CurrentPosition(), &shown);
    if (index < 0)
        return;
    SeekToFrame(frames[size_t(index)]);
    strip->EnsureVisible(shown);
}

void CPlayer::ToggleLoop()
{
    m_bLoop = !m_bLoop;
}

void CPlayer::ToggleFullScreen()
{
    if (!m_pGraph || !IsVideo())
        return;
    if (m_bFullScreen) {
        LeaveFullScreen();
    } else {
        // The actions of the main window are added because its shortcuts would not fire while this
        // window has focus.
        m_pFullScreenWindow = new CFullScreenVideo(this);
        // The window's accelerators belong to the main window: the video's keys come along.
        if (CMainFrame *frame = TheMainFrame()) {
            for (int id : {ID_VIDEO_PLAYPAUSE, ID_VIDEO_BEGIN, ID_VIDEO_END, ID_VIDEO_NEXTFRAME,
                     ID_VIDEO_PREVIOUSFRAME, ID_VIDEO_NEXTKEYFRAME, ID_VIDEO_PREVIOUSKEYFRAME,
                     ID_VIDEO_LOOP, ID_KEYFRAME_ADD}) {
                if (QAction *action = frame->Action(id))
                    m_pFullScreenWindow->addAction(action);
            }
        }
        m_pFullScreenWindow->showFullScreen();
        m_pFullScreenWindow->activateWindow();
        m_pFullScreenWindow->setFocus();
        m_bFullScreen = true;
    }
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateCommandUI();
}

// deleteLater because Esc calls this from the window's own keyPressEvent, while that window's
// method is still running.
void CPlayer::LeaveFullScreen()
{
    if (m_pFullScreenWindow) {
        m_pFullScreenWindow->hide();
        m_pFullScreenWindow->deleteLater();
        m_pFullScreenWindow = nullptr;
    }
    if (m_bFullScreen) {
        m_bFullScreen = false;
        // Focus goes back to the main window.
        if (QWidget *top = window())
            top->activateWindow();
    }
}

void CPlayer::SetVolumeStep(int step)
{
    long volume = 0;
    // A step with no volume is ignored and the stored step stays.
    if (!VolumeForStep(step, &volume))
        return;
    m_nVolumeStep = step;
    if (m_pGraph)
        m_pGraph->SetVolume(volume);
}

void CPlayer::SetRateStep(int step)
{
    double rate = 1.0;
    if (!RateForStep(step, &rate))
        return;
    // The step is kept even without a graph.
    m_nRateStep = step;
    // A rate takes effect through a seek: none when it does not change.
    if (m_pGraph && m_pGraph->Rate() != rate)
        m_pGraph->SetRate(rate);
}

bool CPlayer::CaptureCurrentFrame(QImage &frame)
{
    // The frame asked for, not the one it replaces.
    if (m_pGraph && IsVideo())
        m_pGraph->FinishSeeking();
    if (!m_pGraph || !IsVideo() || m_videoFrame.isNull())
        return false;
    // The frame is converted to RGB32 and stretched to the geometry's size, aspect ignored: a
    // 720x576 frame of a video sized 1024x576 becomes 1024x576.
    QImage captured = m_videoFrame.convertToFormat(QImage::Format_RGB32);
    const QSize size(ImageWidth(), ImageHeight());
    if (captured.size() != size)
        captured = captured.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (captured.isNull())
        return false;
    frame = captured;
    return true;
}

void CPlayer::DrawVideoFrame(QPainter &painter)
{
    // The frame is stretched into the display rectangle; unlike the full-screen window, no aspect
    // is kept here.
    const QRect target = DisplayRect();
    if (m_videoFrame.isNull() || target.isEmpty())
        return;
    // Scaling without filtering keeps up with playback; a still frame is filtered.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_bPlaying);
    painter.drawImage(target, m_videoFrame);
}

void CPlayer::OnVideoFrame(const QImage &image, std::int64_t)
{
    // Kept even outside video mode; only the display rectangle is repainted, and the full-screen
    // window as well when it exists.
    m_videoFrame = image;
    if (IsVideo())
        update(DisplayRect());
    Q_EMIT pictureChanged();
    if (m_pFullScreenWindow)
        m_pFullScreenWindow->update();
}

void CPlayer::OnVideoError(const QString &text)
{
    // An error arriving after the video was closed is ignored.
    if (!m_pGraph || !IsVideo())
        return;
    // Playback broke off (a damaged or truncated file): the video stops where it is.
    if (m_bPlaying)
        PlayPause();
    RefreshTimeLine();
    AfxMessageBox(text.left(255), MessageButtons::Ok, MessageIcon::Error);
}

void CPlayer::SetPlayButton(bool playing)
{
    CMainFrame *frame = TheMainFrame();
    if (QAction *action = frame ? frame->Action(ID_VIDEO_PLAYPAUSE) : nullptr)
        action->setIcon(PlayButtonIcon(playing));
}

void CPlayer::ShowVideoStatus()
{
    CTovimeraApp *app = theApp();
    CMainFrame *frame = TheMainFrame();
    if (!frame || !frame->m_wndStatusBar)
        return;
    CColorStatusBar *bar = frame->m_wndStatusBar;
    // Panes 2 and 3 take the video colour and panes 2 to 4 are enabled, the reverse of CloseVideo.
    bar->SetPaneText(bar->CommandToIndex(ID_INDICATOR_NAME), app ? app->m_strDocName : QString());
    const COLORREF menu = GetSysColor(COLOR_MENU);
    for (int i = 2; i <= 3; ++i)
        bar->SetBackColors(i, AppSettings().thumbnail.videoColor, menu);
    for (int i = 2; i <= 4; ++i)
        bar->SetPaneStyle(i, SBPS_NORMAL);
    bar->InvalidateNoErase();
}

void CPlayer::ShowVideoBars()
{
    CMainFrame *frame = TheMainFrame();
    if (!frame)
        return;
    const Settings &settings = AppSettings();
    // The flag bar shows only when key frames are generated and its setting is on.
    if (frame->m_wndImageBar)
        frame->m_wndImageBar->hide();
    if (frame->m_wndVideoBar)
        frame->m_wndVideoBar->setVisible(settings.environment.checkVideoBar != 0);
    if (frame->m_wndFlagBar)
        frame->m_wndFlagBar->setVisible(
            settings.environment.checkFlagBar != 0 && settings.frame.generate != 0);
    if (CFrameView *strip = Strip(); strip && settings.frame.generate)
        strip->EnsureVisible(0);
}

void CPlayer::OpenKeyFrames()
{
    if (CFrameView *strip = Strip())
        strip->OpenKeyFrames();
}

void CPlayer::CloseKeyFrames()
{
    if (CFrameView *strip = Strip())
        strip->CloseKeyFrames();
}

// Unknown ids return false so the caller can pass them on; each handled command refreshes the
// command states. The _BAR ids do what their menu ids do.
bool CPlayer::OnVideoCommand(int id)
{
    switch (id) {
    case ID_VIDEO_PLAYPAUSE:
        PlayPause();
        break;
    case ID_VIDEO_BEGIN:
        GoToStart();
        break;
    case ID_VIDEO_END:
        GoToEnd();
        break;
    case ID_VIDEO_NEXTFRAME:
        StepFrame(1);
        break;
    case ID_VIDEO_PREVIOUSFRAME:
        StepFrame(-1);
        break;
    case ID_VIDEO_NEXTKEYFRAME:
    case ID_VIDEO_NEXTKEYFRAME_BAR:
        NextKeyFrame();
        break;
    case ID_VIDEO_PREVIOUSKEYFRAME:
    case ID_VIDEO_PREVIOUSKEYFRAME_BAR:
        PreviousKeyFrame();
        break;
    case ID_VIDEO_LOOP:
        ToggleLoop();
        break;
    case ID_VIDEO_FULLSCREEN:
        ToggleFullScreen();
        break;
    default:
        return false;
    }
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateCommandUI();
    return true;
}

void CPlayer::SetVideoSize(int width, int height)
{
    m_geometry.SetImageSize(width, height);
}
