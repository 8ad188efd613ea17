/*
 * Dispatches menu and key command ids to the pane that acts on them. RouteCommand first takes the
 * dialogs and help, which need no application. With the application present, it then tries the
 * key-frame strip, the recent-file range, the folder, delete and close commands, the player's
 * image and video commands, and last the file list's view, navigation, sort and file commands. A
 * handler that claims an id returns true even when the pane it needs is missing and nothing
 * happens. False comes back for an unknown id, or when the application or file list it needs is
 * absent.
 */
#include "app/commandrouter.h"

#include "app/aboutdlg.h"
#include "app/commandrules.h"
#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "base/mediakind.h"
#include "base/resource.h"
#include "base/strings.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/shellview.h"
#include "panes/prefs/preferences.h"
#include "panes/strip/framecommands.h"
#include "panes/viewer/player.h"
#include "platform/dialogs.h"

namespace {

// Moves the browsed folder one level up through the tree. With no tree or no folder above, nothing
// changes.
void UpOneLevel(CTovimeraApp *app)
{
    QString parent;
    if (!app->m_pShellView || !ParentFolder(app->m_strCurrentDir, parent))
        return;
    // The folder changes only when the tree takes it.
    if (app->m_pShellView->SelectFolder(parent))
        app->m_strCurrentDir = parent;
}

void OpenRecentFile(CTovimeraApp *app, int index)
{
    const QStringList &files = app->RecentFiles();
    // An index outside the list, or a missing document, is ignored.
    if (index < 0 || index >= files.size() || !app->Document())
        return;
    // Copied before opening, so the path stays valid even if opening changes the list.
    const QString path = files.at(index);
    // A file that no longer opens leaves the list, as the framework does; one left unopened
    // because the edits on screen could not be saved stays.
    if (!app->Document()->OnOpenDocument(path) && FileCanBeOpened(path) != 0)
        app->RemoveFromRecentFileList(path);
}

// Delete acts on the pane that has the focus: the strip takes it first (RouteKeyFrameCommand),
// the file list deletes its selected files; the viewer and the other panes do nothing.
void DeleteInActivePane(CTovimeraApp *app)
{
    // With no main frame there is no active view, so nothing is deleted.
    QWidget *active = app->m_pMainFrame ? app->m_pMainFrame->GetActiveView() : nullptr;
    if (active && active == app->m_pFileView)
        app->m_pFileView->DeleteSelectedFile();
}

void OpenWithDialog(CTovimeraApp *app)
{
    FileDialogRequest request;
    request.caption = QStringLiteral("File to load");
    request.filters = MediaOpenFilters();
    request.filterIndex = 1; // all media
    // The browsed folder, not wherever the program happened to be started.
    request.directory = app->m_strCurrentDir;
    // An empty path means the dialog was cancelled; without a document, the choice is dropped.
    const FileDialogAnswer answer = Dialogs().openFile(request);
    if (!answer.path.isEmpty() && app->Document())
        app->Document()->OnOpenDocument(answer.path);
}

// Handles the viewer's commands through the player. It returns true for each id listed, whatever
// state the player is in, and false for the rest so RouteCommand can try the video commands next.
bool RouteViewerCommand(CTovimeraApp *app, CPlayer *player, int id)
{
    switch (id) {
    case ID_FILE_OPENMEDIA:
        OpenWithDialog(app);
        return true;
    case ID_FILE_SAVE:
        // Saved to the application's document path. With no document, the command is still
        // claimed.
        if (app->Document())
            app->Document()->OnSaveDocument(app->GetDocPath());
        return true;
    case ID_FILE_CLOSEMEDIA:
        // A failed save keeps the image, its edits and the list's selection.
        if (player->IsImage() && player->AskSaveChanges() == IDCANCEL)
            return true;
        // The list's selection is cleared before the media closes, so with nothing open only the
        // selection changes.
        if (app->m_pFileView)
            app->m_pFileView->DeselectCurrent();
        if (player->IsVideo())
            player->CloseVideo(false);
        else if (player->IsImage())
            player->CloseImage();
        return true;
    case ID_VIEW_FIT:
    // Both ids toggle fit-to-view.
    case ID_FIT_KEY:
        player->ToggleFitToView();
        return true;
    case ID_VIEW_ZOOMIN:
        // One step in (+1) or out (-1).
        player->ZoomStep(+1);
        return true;
    case ID_VIEW_ZOOMOUT:
        player->ZoomStep(-1);
        return true;
    case ID_VIEW_ZOOMFIT:
        player->ZoomToFit();
        return true;
    case ID_VIEW_ZOOMACTUAL:
        player->ZoomActualSize();
        return true;
    case ID_IMAGE_RESIZETO:
        player->ResizeWithDialog();
        return true;
    case ID_IMAGE_FULLWINDOW:
        player->ToggleFullWindow();
        return true;
    case ID_IMAGE_RELOAD:
        player->ReloadImage();
        return true;
    case ID_IMAGE_ROTATECW:
        player->RotateCw();
        return true;
    case ID_IMAGE_ROTATE180:
        player->Rotate180();
        return true;
    case ID_IMAGE_ROTATEACW:
        player->RotateAcw();
        return true;
    case ID_IMAGE_CROP:
        player->CropImage();
        return true;
    case ID_IMAGE_RESIZE:
        player->ResizeToDisplay();
        return true;
    case ID_IMAGE_SHARPEN:
        player->SharpenImage();
        return true;
    case ID_IMAGE_BLUR:
        player->BlurImage();
        return true;
    case ID_IMAGE_BRIGHTER:
        player->Brighter();
        return true;
    case ID_IMAGE_DARKER:
        player->Darker();
        return true;
    case ID_IMAGE_MORECONTRAST:
        player->MoreContrast();
        return true;
    case ID_IMAGE_LESSCONTRAST:
        player->LessContrast();
        return true;
    case ID_IMAGE_GREYSCALE:
        player->GreyScale();
        return true;
    case ID_EDIT_UNDOIMAGE:
        player->Undo();
        return true;
    case ID_EDIT_REDOIMAGE:
        player->Redo();
        return true;
    case ID_FILE_SAVEIMAGE:
        player->SaveImage();
        return true;
    case ID_FILE_SAVEIMAGEAS:
        player->SaveImageAs();
        return true;
    case ID_FILE_SAVEKEYFRAMESAS:
        player->SaveKeyFramesAs();
        return true;
    case ID_EDIT_COPYIMAGE:
        player->CopyImage();
        return true;
    case ID_EDIT_PASTEIMAGE:
        player->PasteImage();
        return true;
    case ID_WALLPAPER:
        player->SetWallpaper();
        return true;
    case ID_FILE_PRINT:
        player->FilePrint();
        return true;
    case ID_FILE_PRINT_DIRECT:
        player->FilePrintDirect();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        player->FilePrintPreview();
        return true;
    default:
        break;
    }
    return false;
}

} // namespace

bool RouteCommand(int id)
{
    // The application may be absent; the dialogs and help below work without it.
    CTovimeraApp *app = theApp();
    switch (id) {
    case ID_FILE_PREFERENCES:
        OnPreferences();
        return true;
    case ID_APP_ABOUT: {
        // Modal and on the stack, parented to the main frame when there is one; it is destroyed
        // when exec returns.
        CAboutDlg about(app ? app->m_pMainFrame : nullptr);
        about.exec();
        return true;
    }
    case ID_HELP_CREDITS: {
        CCreditsDlg credits(app ? app->m_pMainFrame : nullptr);
        credits.exec();
        return true;
    }
    case ID_HELP_FINDER:
    // All three help ids open the same page.
    case ID_HELP:
    case ID_DEFAULT_HELP:
        OnHelpFinder();
        return true;
    default:
        break;
    }
    // Every command past this point needs the application.
    if (!app)
        return false;
    // The strip's commands first: Delete belongs to it while it is the active pane.
    if (RouteKeyFrameCommand(id))
        return true;
    // The recent-file ids form a range mapped to a 0-based index, so ID_FILE_MRU_FILE1 + 2 opens
    // the third file. An id in range but past the list's end is claimed and ignored.
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
        OpenRecentFile(app, id - ID_FILE_MRU_FILE1);
        return true;
    }
    switch (id) {
    case ID_UP_ONE_LEVEL:
        UpOneLevel(app);
        return true;
    // Both ids delete in the focused pane, unlike ID_FILES_DELETE below, which acts on the file
    // list whatever has the focus.
    case ID_REMOVE_ITEM:
    case ID_KEYFRAME_REMOVE:
        DeleteInActivePane(app);
        return true;
    case ID_FILE_CLOSE:
        // The document's close: the window goes at once, without its closing steps, but
        // unsaved edits are asked about first, as Exit does.
        if (app->m_pPlayer && app->m_pPlayer->AskSaveChanges() == IDCANCEL)
            return true;
        if (app->m_pMainFrame)
            app->m_pMainFrame->CloseFromDocument();
        return true;
    default:
        break;
    }
    // The player gets the id first as a viewer command, then as a video command. Without a player,
    // both are skipped.
    if (app->m_pPlayer
        && (RouteViewerCommand(app, app->m_pPlayer, id) || app->m_pPlayer->OnVideoCommand(id)))
        return true;
    CFileView *files = app->m_pFileView;
    // The remaining commands need the file list; without it the id is left unhandled.
    if (!files)
        return false;
    switch (id) {
    case ID_VIEW_THUMBNAILS:
        // Offered only while thumbnails are built at all.
        if (app->m_pSettings && !app->m_pSettings->thumbnail.generate)
            return true;
        files->SetDisplayMode(id);
        return true;
    // These display modes switch without any condition, and SetDisplayMode takes the command id
    // itself as the mode.
    case ID_VIEW_LARGEICONS:
    case ID_VIEW_SMALLICONS:
    case ID_VIEW_DETAIL:
        files->SetDisplayMode(id);
        return true;
    case ID_SCAN:
        files->OnScan();
        return true;
    case ID_FILE_NEXT:
        files->SelectNextMedia();
        return true;
    case ID_FILE_PREVIOUS:
        files->SelectPreviousMedia();
        return true;
    case ID_FILE_FIRST:
        files->SelectFirstMedia();
        return true;
    case ID_FILE_LAST:
        files->SelectLastMedia();
        return true;
    case ID_SLIDESHOW:
        files->ToggleSlideShow();
        return true;
    // The list's order and its work on the selected files.
    case ID_SORT_BYNAME:
    case ID_SORT_BYSIZE:
    case ID_SORT_BYMODIFIED:
    case ID_SORT_BYTYPE:
    case ID_SORT_BYDATETAKEN:
        // The criterion is the id's offset from ID_SORT_BYNAME, so it follows the ids' order
        // (ID_SORT_BYNAME gives 0). The current direction is kept.
        files->SetSortOrder({id - ID_SORT_BYNAME, files->CurrentSortOrder().descending});
        return true;
    case ID_SORT_DESCENDING:
        // Flips the direction and keeps the criterion.
        files->SetSortOrder(
            {files->CurrentSortOrder().criterion, !files->CurrentSortOrder().descending});
        return true;
    case ID_FILES_ROTATEACW:
    case ID_FILES_ROTATECW:
        // Clockwise passes 1, anticlockwise -1.
        files->RotateSelectedFiles(id == ID_FILES_ROTATECW ? 1 : -1);
        return true;
    case ID_FILES_SAVEAS:
        files->SaveSelectedFilesAs();
        return true;
    case ID_FILES_DELETE:
        files->DeleteSelectedFile();
        return true;
    default:
        // Unknown ids return false so the caller can handle them.
        return false;
    }
}
