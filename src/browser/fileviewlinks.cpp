/*
 * Gives the file view a narrow set of calls into the rest of the application: the status bar,
 * progress bar, file tool-tip, folder tree, path bar, document and player. Every call walks from
 * theApp() to the object it needs on each use. A missing link becomes a no-op, false, an empty
 * string or -1, so the file view keeps working when any of those objects is absent.
 */
#include "browser/fileviewlinks.h"

#include "app/namedtimer.h"
#include "app/resource.h"
#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "controls/colorstatusbar.h"
#include "controls/tooltip.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/panes.h"
#include "mainwnd/pathview.h"
#include "mainwnd/shellview.h"
#include "mainwnd/toolbars.h"

#include <QAction>
#include <QProgressBar>

namespace FileViewLinks {

namespace {

// Null when there is no application object; the helpers below each share this null test.
CMainFrame *Frame()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pMainFrame : nullptr;
}

CToolTip *FileToolTip()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pFileToolTip : nullptr;
}

CPlayer *Player()
{
    CTovimeraApp *app = theApp();
    return app ? app->m_pPlayer : nullptr;
}

QProgressBar *Progress()
{
    CMainFrame *frame = Frame();
    return frame ? frame->m_wndProgress : nullptr;
}

} // namespace

void SetStatusMessage(const QString &text)
{
    if (CMainFrame *frame = Frame())
        frame->SetStatusMessage(text);
}

void SetCountPaneText(const QString &text)
{
    CMainFrame *frame = Frame();
    if (!frame || !frame->m_wndStatusBar)
        return;
    // CommandToIndex gives a negative index when the bar has no counts pane, and the text is then
    // dropped.
    const int index = frame->m_wndStatusBar->CommandToIndex(ID_INDICATOR_COUNTS);
    if (index >= 0)
        frame->m_wndStatusBar->SetPaneText(index, text);
}

// The bar is reset to zero before it is shown, so a second run does not start from the last
// position.
void ShowProgress(int maximum)
{
    if (QProgressBar *progress = Progress()) {
        progress->setRange(0, maximum);
        progress->setValue(0);
        progress->show();
    }
}

void SetProgressPosition(int position)
{
    if (QProgressBar *progress = Progress())
        progress->setValue(position);
}

void HideProgress()
{
    if (QProgressBar *progress = Progress())
        progress->hide();
}

// The tip counts as active exactly while it owns a timer, and StartFileToolTip creates that timer.
bool FileToolTipActive()
{
    CToolTip *tip = FileToolTip();
    return tip && tip->m_pTimer != nullptr;
}

void HideFileToolTip()
{
    if (CToolTip *tip = FileToolTip())
        tip->Hide();
}

void StartFileToolTip(const QString &text)
{
    CToolTip *tip = FileToolTip();
    // A tip that already has a timer is left alone, so repeated calls never stack a second timer
    // or replace its text.
    if (!tip || tip->m_pTimer)
        return;
    // A periodic 100 ms timer chosen by the name "FILETOOLTIP"; the tip owns it through m_pTimer.
    tip->m_pTimer = new CNamedTimer(100, "FILETOOLTIP");
    tip->SetWindowText(text);
}

// Reports false only when the application or its shell view is missing; it cannot tell whether the
// folder was found.
bool SelectFolderInTree(const QString &path)
{
    CTovimeraApp *app = theApp();
    if (!app || !app->m_pShellView)
        return false;
    app->m_pShellView->SelectFolder(path);
    return true;
}

void UpdatePathView(const QString &folder)
{
    CTovimeraApp *app = theApp();
    if (app && app->m_pPathView)
        app->m_pPathView->OnUpdate(nullptr, &folder);
}

bool OpenDocument(const QString &path)
{
    CTovimeraApp *app = theApp();
    if (!app || !app->Document())
        return false;
    return app->Document()->OnOpenDocument(path);
}

bool ViewerHasFocus()
{
    CPlayer *player = Player();
    return player && player->hasFocus();
}

bool ViewerShowsImage()
{
    CPlayer *player = Player();
    return player && player->IsImage();
}

bool ViewerHoldsVideo()
{
    CPlayer *player = Player();
    return player && player->IsVideo();
}

// The viewer's double click and the video's full screen belong to the viewer pane.
void ViewerDoubleClick() { }
void ToggleVideoFullScreen() { }

// Closes the video only when the player holds a video and the document path is exactly the given
// path; an image at that path stays open.
void CloseVideoIfOpen(const QString &path)
{
    CTovimeraApp *app = theApp();
    CPlayer *player = Player();
    if (player && player->IsVideo() && app->GetDocPath() == path)
        player->CloseVideo(false);
}

// Does nothing unless a document is open under that path. The player is closed first, then the
// name is cleared and the document reset. The title refresh comes last, so it reflects the cleared
// name.
void ForgetDocument(const QString &path)
{
    CTovimeraApp *app = theApp();
    if (!app || app->m_strDocName.isEmpty() || app->GetDocPath() != path)
        return;
    if (CPlayer *player = Player()) {
        if (player->IsVideo())
            player->CloseVideo(false);
        else if (player->IsImage())
            player->CloseImage();
    }
    app->m_strDocName.clear();
    if (app->Document())
        app->Document()->OnNewDocument();
    if (CMainFrame *frame = Frame())
        frame->UpdateTitle();
}

bool SlideShowSuspended()
{
    CPlayer *player = Player();
    return player && player->m_bSlideShowSuspended;
}

void SetSlideShowSuspended(bool suspended)
{
    if (CPlayer *player = Player())
        player->m_bSlideShowSuspended = suspended;
}

void CheckModeButton(int command)
{
    CMainFrame *frame = Frame();
    QAction *action = frame ? frame->Action(command) : nullptr;
    // Only checkable actions are checked; commands without an action are ignored.
    if (action && action->isCheckable())
        action->setChecked(true);
}

QString SearchBoxText()
{
    CMainFrame *frame = Frame();
    if (!frame || !frame->m_wndMainBar || !frame->m_wndMainBar->m_wndSearch)
        return QString();
    return frame->m_wndMainBar->m_wndSearch->currentText();
}

// -1 stands for "no main frame"; BrowseAreaHeight uses the same value.
int FileColumnWidth()
{
    CMainFrame *frame = Frame();
    return frame ? frame->FileColumnWidth() : -1;
}

int BrowseAreaHeight()
{
    CMainFrame *frame = Frame();
    return frame ? frame->BrowseAreaHeight() : -1;
}

} // namespace FileViewLinks
