#include "app/commandrouter.h"

#include "app/resource.h"
#include "app/tovimeraapp.h"
#include "browser/fileview.h"
#include "mainwnd/mainframe.h"

bool RouteCommand(int id)
{
    CTovimeraApp *app = theApp();
    CFileView *files = app ? app->m_pFileView : nullptr;
    if (!files)
        return false;
    switch (id) {
    case ID_VIEW_THUMBNAILS:
        // Offered only while thumbnails are built at all.
        if (app->m_pSettings && !app->m_pSettings->thumbnail.generate)
            return true;
        files->SetDisplayMode(id);
        return true;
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
    case ID_SLIDESHOW:
        files->ToggleSlideShow();
        return true;
    case ID_REMOVE_ITEM:
        // Delete acts on the active pane; the key-frame strip and viewer come with their panes.
        if (app->m_pMainFrame && app->m_pMainFrame->GetActiveView() == files)
            files->DeleteSelectedFile();
        return true;
    default:
        return false;
    }
}
