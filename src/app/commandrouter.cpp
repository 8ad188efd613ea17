#include "app/commandrouter.h"

#include "app/aboutdlg.h"
#include "app/commandrules.h"
#include "app/resource.h"
#include "app/strings.h"
#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "browser/fileview.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/panes.h"
#include "mainwnd/shellview.h"
#include "prefs/preferences.h"

namespace {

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
    if (index < 0 || index >= files.size() || !app->Document())
        return;
    const QString path = files.at(index);
    // A file that no longer opens leaves the list, as the framework does.
    if (!app->Document()->OnOpenDocument(path))
        app->RemoveFromRecentFileList(path);
}

// Delete acts on the pane that has the focus: the strip asks first, the file list deletes its
// selected files; the viewer and the other panes do nothing.
void DeleteInActivePane(CTovimeraApp *app)
{
    QWidget *active = app->m_pMainFrame ? app->m_pMainFrame->GetActiveView() : nullptr;
    if (!active)
        return;
    if (active == app->m_pFrameView) {
        if (AfxMessageBox(QStringLiteral("Remove key frame(s)?"), MessageButtons::YesNo,
                MessageIcon::Question)
            == IDYES)
            app->m_pFrameView->RemoveSelectedKeyFrames();
    } else if (active == app->m_pFileView) {
        app->m_pFileView->DeleteSelectedFile();
    }
}

} // namespace

bool RouteCommand(int id)
{
    CTovimeraApp *app = theApp();
    switch (id) {
    case ID_FILE_PREFERENCES:
        OnPreferences();
        return true;
    case ID_APP_ABOUT: {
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
    case ID_HELP:
    case ID_DEFAULT_HELP:
        OnHelpFinder();
        return true;
    default:
        break;
    }
    if (!app)
        return false;
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
        OpenRecentFile(app, id - ID_FILE_MRU_FILE1);
        return true;
    }
    switch (id) {
    case ID_UP_ONE_LEVEL:
        UpOneLevel(app);
        return true;
    case ID_REMOVE_ITEM:
    case ID_KEYFRAME_REMOVE:
        DeleteInActivePane(app);
        return true;
    case ID_FILE_CLOSE:
        // The document's close: the window goes at once, without its closing steps.
        if (app->m_pMainFrame)
            app->m_pMainFrame->CloseFromDocument();
        return true;
    default:
        break;
    }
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
    default:
        return false;
    }
}
