/*
 * Shows the preferences sheet and applies the accepted values to the live settings and panes.
 * ApplyPreferences compares each group of the new settings p with the current ones s, copies what
 * changed and records the follow-up work in flags. The file list, viewer, splitters, key-frame
 * strip and position strip are then refreshed at the end. Key-frame edits are stored before a
 * reload can discard them, at most once per apply, which stripSaved ensures.
 */
#include "panes/prefs/preferences.h"

#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "base/settings.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/prefs/preferencessheet.h"
#include "panes/strip/frameview.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QScrollBar>

#include <algorithm>

void OnPreferences()
{
    CTovimeraApp *app = theApp();
    if (!app || !app->m_pSettings)
        return;
    // Read before the modal sheet runs, so the detail view can be brought back to the same top
    // item afterwards.
    const int topIndex = app->m_pFileView ? app->m_pFileView->GetTopIndex() : -1;
    CPreferencesSheet sheet(app->m_pMainFrame);
    sheet.Load(*app->m_pSettings, app->m_pSettings->environment.prefPage);
    // Cancel leaves every setting and pane unchanged.
    if (sheet.exec() != QDialog::Accepted)
        return;
    ApplyPreferences(sheet.Values(), topIndex);
}

void ApplyPreferences(const Settings &p, int topIndex)
{
    CTovimeraApp *app = theApp();
    if (!app || !app->m_pSettings)
        return;
    CWaitCursor wait;
    Settings &s = *app->m_pSettings;
    CMainFrame *frame = app->m_pMainFrame;
    CFileView *files = app->m_pFileView;
    CPlayer *player = app->m_pPlayer;
    const bool videoLoaded = player && player->IsVideo();
    bool repaintViewer = false;
    bool relistFiles = false;
    bool relayoutStrip = false;
    bool refreshStrip = false;
    // The strip holds the video's key frames (maybe edited) only while generation is on.
    const bool stripLoaded = videoLoaded && s.frame.generate;
    bool stripSaved = false;

    // Thumbnails.
    if (s.thumbnail.generate != p.thumbnail.generate && !p.thumbnail.generate && files
        && files->m_thumbnailMode) {
        files->SetDisplayMode(ID_VIEW_LARGEICONS);
        if (QAction *large = frame ? frame->Action(ID_VIEW_LARGEICONS) : nullptr)
            large->setChecked(true);
    }
    const Settings::Thumbnail &t = p.thumbnail;
    if (s.thumbnail.generate != t.generate || s.thumbnail.width != t.width
        || s.thumbnail.height != t.height || s.thumbnail.border != t.border
        || s.thumbnail.imageColor != t.imageColor || s.thumbnail.videoColor != t.videoColor
        || s.thumbnail.pathName != t.pathName) {
        // The tooltip is not a drawing setting: it is kept through the copy and set on its own
        // below, so changing it alone does not relist.
        const int toolTip = s.thumbnail.toolTip;
        s.thumbnail = t;
        s.thumbnail.toolTip = toolTip;
        relistFiles = true;
    }
    s.thumbnail.toolTip = t.toolTip;

    // Key frames.
    const Settings::Frame &f = p.frame;
    if (s.frame.generate != f.generate || s.frame.height != f.height || s.frame.number != f.number
        || s.frame.blackBorder != f.blackBorder || s.frame.pathName != f.pathName) {
        // The strip's edits go to the file under the old settings before it is read again.
        if (stripLoaded && app->m_pFrameView) {
            app->m_pFrameView->StoreKeyFrames();
            app->m_pFrameView->ClearKeyFrames();
            // Marks the edits as saved so the reload below does not store the now-empty strip
            // again.
            stripSaved = true;
        }
        s.frame.generate = f.generate;
        s.frame.height = f.height;
        s.frame.number = f.number;
        s.frame.blackBorder = f.blackBorder;
        s.frame.greyBorder = f.greyBorder;
        s.frame.pathName = f.pathName;
        if (videoLoaded) {
            if (frame && frame->m_wndFlagBar)
                frame->m_wndFlagBar->setVisible(f.generate != 0);
            relayoutStrip = true;
            repaintViewer = true;
        }
    }
    s.frame.toolTip = f.toolTip;
    // The recent-file list keeps its size until the next start.
    s.file.most_recent = p.file.most_recent;

    if (s.file.viewMode != p.file.viewMode) {
        s.file.viewMode = p.file.viewMode;
        if (app->m_pPathView)
            app->m_pPathView->Navigate();
        relistFiles = true;
    }

    // Viewer and player.
    if (s.player.border != p.player.border) {
        s.player.border = p.player.border;
        repaintViewer = true;
    }
    if (s.player.strip_height != p.player.strip_height) {
        s.player.strip_height = p.player.strip_height;
        // Only a loaded video has a strip to lay out again.
        relayoutStrip = relayoutStrip || videoLoaded;
    }
    if (s.player.timeStamp != p.player.timeStamp) {
        s.player.timeStamp = p.player.timeStamp;
        s.player.frameStamp = p.player.frameStamp;
        refreshStrip = refreshStrip || videoLoaded;
    }
    if (s.player.black != p.player.black) {
        s.player.black = p.player.black;
        s.player.grey = p.player.grey;
        repaintViewer = true;
    }
    if (s.player.slideShowForward != p.player.slideShowForward) {
        s.player.slideShowForward = p.player.slideShowForward;
        s.player.slideShowReverse = p.player.slideShowReverse;
    }
    if (s.player.slideShowDelay != p.player.slideShowDelay) {
        s.player.slideShowDelay = p.player.slideShowDelay;
        // Only a running show takes the new period; none is started.
        if (app->m_pSlideShowTimer) {
            KillNamedTimer(app->m_pSlideShowTimer);
            // The new timer runs at the new delay, converted from seconds to ms.
            app->m_pSlideShowTimer = new CNamedTimer(s.player.slideShowDelay * 1000, "SLIDESHOW");
        }
    }
    if (s.player.autoResize != p.player.autoResize) {
        s.player.autoResize = p.player.autoResize;
        repaintViewer = true;
    }

    if (frame) {
        if (QAction *thumbnails = frame->Action(ID_VIEW_THUMBNAILS))
            thumbnails->setEnabled(s.thumbnail.generate != 0);
        if (RigidSplitter *strip = frame->m_wndSplitStrip) {
            // Re-applied on every accept, with the pane's current size and a minimum of 10.
            strip->SetPaneInfo(0, strip->PaneSize(0), 10);
            strip->RecalcLayout();
        }
    }
    if (files)
        files->ArrangeThumbnails();
    if (repaintViewer && player)
        player->repaint();
    if (relayoutStrip && frame) {
        // With a key-frame height of 90 and a strip height of 20, the main splitter's first pane
        // gets 155 + 20 = 175 and the strip splitter's gets 155. With generation off they get 20
        // and 0.
        const int keyFrames = s.frame.generate ? s.frame.height + 65 : 0;
        if (frame->m_wndSplitMain) {
            frame->m_wndSplitMain->SetPaneInfo(
                0, std::max(0, keyFrames + s.player.strip_height), 0);
            frame->m_wndSplitMain->RecalcLayout();
        }
        if (frame->m_wndSplitStrip) {
            frame->m_wndSplitStrip->SetPaneInfo(0, std::max(0, keyFrames), 0);
            frame->m_wndSplitStrip->RecalcLayout();
        }
        if (s.frame.generate && app->m_pFrameView) {
            // A strip height change alone reloads too: the strip's unsaved edits go first.
            if (stripLoaded && !stripSaved)
                app->m_pFrameView->StoreKeyFrames();
            // Reads the key frames again under the new settings.
            app->m_pFrameView->LoadKeyFrames();
        }
        // A message left pending is shown once the layout is done.
        if (app->m_nPendingMessage)
            app->ShowPendingMessage();
    }
    if (refreshStrip && app->m_pPositionStrip)
        app->m_pPositionStrip->update();
    if (files) {
        if (!relistFiles) {
            // The list stays where it was scrolled, to the pixel, in every view: the icon views
            // have no top item, and the detail view's may stand partly scrolled out.
            const int x = files->horizontalScrollBar()->value();
            const int y = files->verticalScrollBar()->value();
            files->ArrangeThumbnails();
            // Only the report view is brought back to a top item; the saved scroll values are then
            // restored on top of that.
            if (topIndex >= 0 && files->GetViewType() == LVS_REPORT)
                files->EnsureVisible(topIndex);
            files->horizontalScrollBar()->setValue(x);
            files->verticalScrollBar()->setValue(y);
        } else if (files->m_thumbnailMode || s.thumbnail.generate) {
            files->ClearItems();
            files->DeleteAllItems();
            files->ListFolder(app->m_strCurrentDir);
            // The mode flag is reset before thumbnail mode is set again on the freshly listed
            // folder.
            files->m_thumbnailMode = 0;
            files->SetDisplayMode(ID_VIEW_THUMBNAILS);
        }
    }
}
