/*
 * Draws the position strip and moves the video from it. The STRIP timer and SeekTo both end in
 * UpdatePosition, which writes the status pane, stores the line's new x in the player's
 * m_nTimeLineX and invalidates only the old and new line areas. paintEvent then draws the band,
 * the ticks and the line from that stored x. A press or drag pauses a playing graph and seeks; the
 * release runs it again. The widget registers itself in the app when built and unregisters when
 * destroyed.
 */
#include "panes/position/positionstrip.h"

#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/position/positionrules.h"
#include "panes/viewer/player.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

const QColor kPositionColor(0, 255, 0);
const QColor kCoverColor(0, 255, 255);
const QColor kKeyFrameColor(255, 255, 0);

CPlayer *Player()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pPlayer : nullptr;
}

CFrameView *Strip()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pFrameView : nullptr;
}

void DrawTick(QPainter &painter, const TimeLineTick &tick, const QColor &color)
{
    // A tick with no height (top == bottom, as with a very low strip) gets only its mark.
    if (tick.bottom > tick.top)
        painter.fillRect(QRect(tick.x, tick.top, 1, tick.bottom - tick.top), color);
    painter.fillRect(tick.Mark(), color);
}

} // namespace

std::vector<std::int64_t> StripKeyFrames(const CFrameView *strip)
{
    return strip ? strip->KeyFrameNumbers() : std::vector<std::int64_t>();
}

CPositionStrip::CPositionStrip(QWidget *parent)
    : QWidget(parent)
{
    if (CTovimeraApp *app = theApp())
        app->m_pPositionStrip = this;
    // Every paint fills the whole rect black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // While a video plays, the "STRIP" timer moves the line every 50 ms.
    SetNamedTimerCallback(IDT_STRIP, [this] {
        CPlayer *player = Player();
        if (player && player->HasGraph())
            UpdatePosition();
    });
}

CPositionStrip::~CPositionStrip()
{
    // Drops the callback so a later STRIP tick cannot reach a destroyed strip.
    SetNamedTimerCallback(IDT_STRIP, nullptr);
    CTovimeraApp *app = theApp();
    if (app && app->m_pPositionStrip == this)
        app->m_pPositionStrip = nullptr;
}

QRect CPositionStrip::LineRect(int x) const
{
    return QRect(x - 1, 0, 3, height());
}

void CPositionStrip::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), Qt::black);
    CPlayer *player = Player();
    // Without a graph the band stays plain black.
    if (!player || !player->HasGraph())
        return;
    const std::int64_t n = player->FrameCount();
    const int w = width();
    const int h = height();
    const CFrameView *strip = Strip();
    for (std::int64_t frame : StripKeyFrames(strip))
        DrawTick(painter, KeyFrameTick(frame, n, w, h), kKeyFrameColor);
    if (strip)
        DrawTick(painter, CoverTick(strip->m_nCoverFrame, n, w, h), kCoverColor);
    // XOR, as the line always was: green over the black band, red where it crosses a tick.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Drawn last, so the XOR mixes with the ticks already painted.
    painter.fillRect(LineRect(player->m_nTimeLineX), kPositionColor);
}

void CPositionStrip::UpdatePosition()
{
    CPlayer *player = Player();
    if (!player || !player->IsVideo())
        return;
    const std::int64_t p = player->CurrentPosition();
    const std::int64_t n = player->FrameCount();
    const Settings &settings = AppSettings();
    CTovimeraApp *app = theApp();
    if (CMainFrame *frame = app ? app->m_pMainFrame : nullptr; frame && frame->m_wndStatusBar) {
        // Queued rather than repainted here: the viewer refreshes the line from its own paint.
        CColorStatusBar *bar = frame->m_wndStatusBar;
        const int index = bar->CommandToIndex(ID_INDICATOR_POSITION);
        bar->SetPaneText(
            index, PositionText(p, n, player->Duration(), settings.player.timeStamp != 0), false);
        bar->update(bar->GetItemRect(index));
    }

    // Only the old and the new line are painted again.
    const int x = TimeLineX(p, n, width());
    if (x != player->m_nTimeLineX) {
        update(LineRect(player->m_nTimeLineX));
        // Stored between the two updates, because the deferred paint of both areas reads this
        // value; the old area is repainted without the line.
        player->m_nTimeLineX = x;
        update(LineRect(x));
    }

    switch (EndOfVideoAction(p, n, player->m_bPlaying, player->m_bLoop)) {
    case EndAction::Restart:
        // When looping, playback goes on from frame 0.
        player->SeekToFrame(0);
        break;
    case EndAction::Pause:
        player->PlayPause();
        // A slide show suspended for the video restarts, with its delay converted from seconds to
        // ms, unless a timer already runs.
        if (player->m_bSlideShowSuspended && app && !app->m_pSlideShowTimer)
            app->m_pSlideShowTimer
                = new CNamedTimer(settings.player.slideShowDelay * 1000, "SLIDESHOW");
        break;
    case EndAction::None:
        break;
    }
}

void CPositionStrip::SeekTo(int x)
{
    CPlayer *player = Player();
    if (!player || !player->IsVideo())
        return;
    // The graph only pauses while seeking; mouseReleaseEvent resumes it if m_bPlaying is still
    // set.
    if (player->m_bPlaying)
        player->PauseGraph();
    player->SeekToFrame(TimeLineFrameAt(x, player->FrameCount(), width()));
    // Moves the line and the pane text at once rather than waiting for the next STRIP tick.
    UpdatePosition();
}

void CPositionStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    CPlayer *player = Player();
    // No drag starts without a video, so the moves and the release that follow are ignored too.
    if (!player || !player->IsVideo())
        return;
    m_bDragging = true;
    SeekTo(event->position().toPoint().x());
}

void CPositionStrip::mouseMoveEvent(QMouseEvent *event)
{
    // Seeks only while a drag is on and the left button is still held.
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        SeekTo(event->position().toPoint().x());
}

void CPositionStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_bDragging)
        return;
    m_bDragging = false;
    CPlayer *player = Player();
    // Playback resumes only if it was playing when the drag began; a paused video stays paused.
    if (player && player->HasGraph() && player->m_bPlaying)
        player->RunGraph();
}
