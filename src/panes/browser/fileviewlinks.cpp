/*
 * Connects the file list to the rest of the application: the status bar's progress bar, count pane
 * and cancel button, the file tooltip, the folder tree, the path view, the viewer and the open
 * document. Each function looks up the application or main frame when it is called. If these are
 * missing, it does nothing or returns a neutral value (false, an empty string or -1). ShowCancel
 * keeps the cancel button and its action in statics, and HideCancel finds that button again by its
 * object name. OpenDocument reads the neighbouring images ahead, and UpdatePathView drops them
 * when the browsed folder is not the document's.
 */
#include "panes/browser/fileviewlinks.h"

#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "base/strings.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/viewer/player.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>

namespace FileViewLinks {

namespace {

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

// The image entry next to the current one in the list walking by step, as the Next and
// Previous commands would reach it; empty when that neighbour is no image.
QString NeighbourImage(const CFileView &files, int step)
{
    const QString &viewMode = AppSettings().file.viewMode;
    // Walks outward from the current item until either end of the list, skipping entries that do
    // not qualify as media under the view mode. Example: current 3, step +1, entry 4 not media,
    // entry 5 an image: the path of 5 is returned. If 5 were a video, the result is empty and the
    // walk does not go further.
    for (int i = files.m_currentItem + step; i >= 0 && i < files.GetItemCount(); i += step) {
        const FileItem *item = files.GetFileItem(i);
        if (!item || !QualifiesAsMedia(*item, viewMode))
            continue;
        if (item->kind != MediaKindImage)
            return QString();
        return WithSeparator(item->folder) + item->label;
    }
    return QString();
}

QProgressBar *Progress()
{
    CMainFrame *frame = TheMainFrame();
    return frame ? frame->m_wndProgress : nullptr;
}

} // namespace

void SetStatusMessage(const QString &text)
{
    if (CMainFrame *frame = TheMainFrame())
        frame->SetStatusMessage(text);
}

void SetCountPaneText(const QString &text)
{
    CMainFrame *frame = TheMainFrame();
    if (!frame || !frame->m_wndStatusBar)
        return;
    // A negative index means the status bar has no counts pane, and the text is then dropped.
    const int index = frame->m_wndStatusBar->CommandToIndex(ID_INDICATOR_COUNTS);
    if (index >= 0)
        frame->m_wndStatusBar->SetPaneText(index, text);
}

void ShowProgress(int maximum)
{
    if (QProgressBar *progress = Progress()) {
        // The listing calls this with 0, so minimum and maximum are equal and the bar shows a busy
        // indicator instead of a fill.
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

void ShowCancel(std::function<void()> onClick)
{
    // One button and one action serve every caller. Each call replaces the action, so a click runs
    // whichever run called last.
    static QPointer<QToolButton> button;
    static std::function<void()> action;
    CMainFrame *frame = TheMainFrame();
    if (!frame || !frame->m_wndStatusBar)
        return;
    action = std::move(onClick);
    // The QPointer is cleared when the button is destroyed, so a new button is made then, or when
    // the frame's status bar is a different widget.
    if (!button || button->parent() != frame->m_wndStatusBar) {
        button = new QToolButton(frame->m_wndStatusBar);
        // HideCancel finds the button by this name, since the static pointer is local to this
        // function.
        button->setObjectName(QStringLiteral("statusCancel"));
        button->setText(LoadString(IDS_STATUS_CANCEL));
        button->setAutoRaise(true);
        // Clicking it leaves the keyboard focus where it was, for example in the search box.
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, button, [] {
            // The action may hide the button: it runs from a copy.
            const std::function<void()> run = action;
            if (run)
                run();
        });
        frame->m_wndStatusBar->SetCancelControl(button);
    }
    button->show();
    button->raise();
}

void HideCancel()
{
    CMainFrame *frame = TheMainFrame();
    if (!frame || !frame->m_wndStatusBar)
        return;
    if (QWidget *button
        = frame->m_wndStatusBar->findChild<QToolButton *>(QStringLiteral("statusCancel")))
        button->hide();
}

QProgressBar *ProgressBar()
{
    return Progress();
}

void HideProgress()
{
    if (QProgressBar *progress = Progress())
        progress->hide();
}

bool FileToolTipActive()
{
    CToolTip *tip = FileToolTip();
    // The tip counts as active while its timer exists. StartFileToolTip creates that timer.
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
    // A tip that has already started keeps its timer and its text; a second call does not restart
    // or retitle it.
    if (!tip || tip->m_pTimer)
        return;
    tip->m_pTimer = new CNamedTimer(100, "FILETOOLTIP");
    tip->SetWindowText(text);
}

bool SelectFolderInTree(const QString &path)
{
    CTovimeraApp *app = theApp();
    if (!app || !app->m_pShellView)
        return false;
    app->m_pShellView->SelectFolder(path);
    return true;
}

void OpenDroppedPaths(const QStringList &paths)
{
    CTovimeraApp *app = theApp();
    if (paths.isEmpty() || !app)
        return;
    // The first one only, as the viewer takes dropped files: a folder is browsed, a file opened.
    const QString path = QFileInfo(paths.first()).absoluteFilePath();
    if (QFileInfo(path).isDir()) {
        // When the tree cannot take the folder, the file list and path view are pointed at it
        // directly instead.
        if (!SelectFolderInTree(path) && app->m_pFileView) {
            app->m_strCurrentDir = path;
            app->m_pFileView->OnUpdate(&path);
            UpdatePathView(path);
        }
        return;
    }
    // A dropped file clears the list's current entry before the viewer opens it.
    if (app->m_pFileView)
        app->m_pFileView->DeselectCurrent();
    OpenDocument(path);
}

void UpdatePathView(const QString &folder)
{
    CTovimeraApp *app = theApp();
    // Read-ahead pictures are kept only when the folder equals the document's folder, written with
    // or without the trailing separator. For example, "/a/b" against a document folder of "/a/b/"
    // keeps them.
    if (CPlayer *player = Player();
        player && folder != app->m_strDocDir && WithSeparator(folder) != app->m_strDocDir)
        player->DropPrefetched();
    if (app && app->m_pPathView)
        app->m_pPathView->OnUpdate(nullptr, &folder);
}

bool OpenDocument(const QString &path)
{
    CTovimeraApp *app = theApp();
    if (!app || !app->Document())
        return false;
    const bool opened = app->Document()->OnOpenDocument(path);
    // While the user looks at this picture its neighbours are read ahead.
    CPlayer *player = Player();
    if (opened && player && app->m_pFileView) {
        // An image gets its previous and next images read ahead; anything else drops what was read
        // ahead for an earlier image.
        if (player->IsImage())
            player->PrefetchNeighbours(
                NeighbourImage(*app->m_pFileView, -1), NeighbourImage(*app->m_pFileView, +1));
        else
            player->DropPrefetched();
    }
    return opened;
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

void ViewerDoubleClick()
{
    if (CPlayer *player = Player())
        player->OnDoubleClick();
}

void ToggleVideoFullScreen()
{
    CPlayer *player = Player();
    if (player && player->IsVideo())
        player->ToggleFullScreen();
}

void ViewerMouseMove(
    const QPointF &globalPos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    CPlayer *player = Player();
    // A move is forwarded only while the viewer has focus and the left button is held, as during a
    // drag.
    if (!player || !player->hasFocus() || !(buttons & Qt::LeftButton))
        return;
    const QPointF local = player->mapFromGlobal(globalPos);
    // The event's own button is NoButton, as for any move; the held buttons travel as its button
    // state. It is delivered synchronously, in the player's local coordinates.
    QMouseEvent move(QEvent::MouseMove, local, globalPos, Qt::NoButton, buttons, modifiers);
    QCoreApplication::sendEvent(player, &move);
}

void CloseVideoIfOpen(const QString &path)
{
    CTovimeraApp *app = theApp();
    CPlayer *player = Player();
    // A video is closed only when it is the one open at exactly this path.
    if (player && player->IsVideo() && app->GetDocPath() == path)
        player->CloseVideo(false);
}

void ForgetDocument(const QString &path)
{
    CTovimeraApp *app = theApp();
    // Nothing happens unless this exact path is the open document.
    if (!app || app->m_strDocName.isEmpty() || app->GetDocPath() != path)
        return;
    if (CPlayer *player = Player()) {
        if (player->IsVideo())
            player->CloseVideo(false);
        else if (player->IsImage())
            player->CloseImage();
    }
    // The name is cleared before the document is reset and the title redrawn, so the title no
    // longer shows the old file.
    app->m_strDocName.clear();
    if (app->Document())
        app->Document()->OnNewDocument();
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateTitle();
}

void ReloadDocumentIfOpen(const QString &path)
{
    CTovimeraApp *app = theApp();
    CPlayer *player = Player();
    // Edits on screen are the user's: they are never thrown away for the file's new state.
    if (!app || !player || app->m_strDocName.isEmpty() || app->GetDocPath() != path
        || !player->IsImage() || player->IsModified())
        return;
    OpenDocument(path);
}

void RenameDocument(const QString &from, const QString &to)
{
    CTovimeraApp *app = theApp();
    if (!app || app->m_strDocName.isEmpty() || app->GetDocPath() != from)
        return;
    // Only the file name is stored; the document's folder stays as it was.
    app->m_strDocName = QFileInfo(to).fileName();
    // The recent-file list drops the old path and gains the new one.
    app->RemoveFromRecentFileList(from);
    app->AddToRecentFileList(to);
    if (CMainFrame *frame = TheMainFrame()) {
        if (CColorStatusBar *status = frame->m_wndStatusBar) {
            // The status bar's name pane is updated only if the bar has one.
            const int index = status->CommandToIndex(ID_INDICATOR_NAME);
            if (index >= 0)
                status->SetPaneText(index, app->m_strDocName);
        }
        frame->UpdateTitle();
    }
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
    CMainFrame *frame = TheMainFrame();
    QAction *action = frame ? frame->Action(command) : nullptr;
    // A command whose action is not checkable leaves the toolbar unchanged.
    if (action && action->isCheckable())
        action->setChecked(true);
}

QString SearchBoxText()
{
    CMainFrame *frame = TheMainFrame();
    // An empty string stands for a missing frame, main bar or search box.
    if (!frame || !frame->m_wndMainBar || !frame->m_wndMainBar->m_wndSearch)
        return QString();
    return frame->m_wndMainBar->m_wndSearch->currentText();
}

int FileColumnWidth()
{
    CMainFrame *frame = TheMainFrame();
    // A value of -1 means there is no frame; TakeListedEntries then falls back to the view's own
    // width.
    return frame ? frame->FileColumnWidth() : -1;
}

int BrowseAreaHeight()
{
    CMainFrame *frame = TheMainFrame();
    return frame ? frame->BrowseAreaHeight() : -1;
}

} // namespace FileViewLinks
