/*
 * Gives the key-frame strip narrow access to panes held by the application object: the player's
 * video state, capture and seeking, the position strip, the frame-count label in the flag bar, the
 * shared frame tool tip and the file list's cover. Each function looks its pane up through
 * theApp() on every call. When a pane is absent it returns zero or false or does nothing, so the
 * strip can call these before the panes exist.
 */
#include "panes/strip/framelinks.h"

#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "keyframes/keyframecell.h"
#include "panes/browser/fileview.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/position/positionstrip.h"
#include "panes/strip/frameview.h"
#include "panes/viewer/player.h"

#include <QDir>
#include <QLabel>

namespace FrameViewLinks {

namespace {

CPlayer *Player()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pPlayer : nullptr;
}

CPositionStrip *PositionStrip()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pPositionStrip : nullptr;
}

CToolTip *FrameToolTip()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pFrameToolTip : nullptr;
}

} // namespace

bool VideoLoaded()
{
    CPlayer *player = Player();
    return player && player->IsVideo();
}

std::int64_t FrameCount()
{
    // The video check comes first, so a player without a video reports 0 frames and position 0.
    return VideoLoaded() ? Player()->FrameCount() : 0;
}

std::int64_t CurrentPosition()
{
    return VideoLoaded() ? Player()->CurrentPosition() : 0;
}

bool CaptureShownFrame(QImage *frame, std::int64_t *number)
{
    // Both pointers must be valid. The frame number is written only when the capture succeeds.
    if (!VideoLoaded() || !Player()->CaptureCurrentFrame(*frame))
        return false;
    *number = Player()->CurrentPosition();
    return true;
}

// Width over height, so 1920 by 1080 gives about 1.78. The result is 0 when there is no player or
// the height is not positive.
float VideoAspect()
{
    CPlayer *player = Player();
    if (!player || player->ImageHeight() <= 0)
        return 0.0f;
    return static_cast<float>(player->ImageWidth()) / static_cast<float>(player->ImageHeight());
}

void SeekToFrame(std::int64_t frame)
{
    if (VideoLoaded())
        Player()->SeekToFrame(frame);
}

void UpdatePosition()
{
    if (CPositionStrip *strip = PositionStrip())
        strip->UpdatePosition();
}

void RepaintPositionStrip()
{
    if (CPositionStrip *strip = PositionStrip())
        strip->update();
}

void SetFrameCountText(const QString &text)
{
    CTovimeraApp *app = theApp();
    CMainFrame *frame = app ? app->m_pMainFrame : nullptr;
    if (frame && frame->m_wndFlagBar && frame->m_wndFlagBar->m_wndFrameCount)
        frame->m_wndFlagBar->m_wndFrameCount->setText(text);
}

bool FrameToolTipActive()
{
    CToolTip *tip = FrameToolTip();
    // The tip counts as active while its timer exists, and StartFrameToolTip returns early while
    // it does.
    return tip && tip->m_pTimer != nullptr;
}

void HideFrameToolTip()
{
    if (CToolTip *tip = FrameToolTip())
        tip->Hide();
}

void StartFrameToolTip(const QString &text, const QPoint &mouse, const QRect &iconRect)
{
    CToolTip *tip = FrameToolTip();
    if (!tip || tip->m_pTimer)
        return;
    tip->m_pTimer = new CNamedTimer(100, "FRAMETOOLTIP");
    // The box lives in the main window: the strip's points are moved into its parent.
    CTovimeraApp *app = theApp();
    const QWidget *strip = app && app->m_pFrameView ? app->m_pFrameView->viewport() : nullptr;
    const QWidget *parent = tip->parentWidget();
    // The offset is zero when the strip's viewport is not inside the tip's parent.
    const QPoint offset
        = strip && parent && parent->isAncestorOf(strip) ? strip->mapTo(parent, QPoint()) : QPoint();
    // The line count is taken at the first width, then the box moves under the picture.
    tip->setGeometry(mouse.x() + offset.x(), mouse.y() + offset.y() + 50, 100, 50);
    tip->SetWindowText(text);
    // KeyFrameToolTipRect works in strip coordinates, so its rectangle is shifted by the same
    // offset.
    tip->setGeometry(KeyFrameToolTipRect(iconRect, tip->GetLineCount()).translated(offset));
}

bool FrameToolTipBrush(unsigned *color)
{
    if (!FrameToolTip())
        return false;
    *color = CToolTip::kBrushColor;
    return true;
}

void SetVideoCover(const QString &videoName, int frame)
{
    CTovimeraApp *app = theApp();
    CFileView *files = app ? app->m_pFileView : nullptr;
    if (!files)
        return;
    // A scan lists clips of one name from many folders: the open one is the entry to refresh.
    int found = -1;
    const QString folder = app->m_strDocDir;
    for (int i = 0; i < files->GetItemCount() && found < 0; ++i) {
        const FileItem *item = files->GetFileItem(i);
        if (item && item->name == videoName
            && QDir::cleanPath(item->folder) == QDir::cleanPath(folder))
            found = i;
    }
    // With no match, the cover goes to entry 0.
    files->SetVideoCover(found < 0 ? 0 : found, frame);
}

} // namespace FrameViewLinks
