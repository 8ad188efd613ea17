#include "app/tovimeradoc.h"

#include "app/tovimeraapp.h"
#include "base/mediakind.h"
#include "base/strings.h"
#include "imaging/codecs/regularfile.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/viewer/player.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString OpenFailureText(const QString &path, QFileDevice::FileError error)
{
    if (!QFileInfo::exists(path))
        return LoadString(AFX_IDP_FILE_NOT_FOUND).replace(QStringLiteral("%1"), path);
    if (error == QFileDevice::PermissionsError)
        return LoadString(AFX_IDP_FILE_ACCESS_DENIED).replace(QStringLiteral("%1"), path);
    return LoadString(AFX_IDP_FAILED_TO_OPEN_DOC);
}

CTovimeraDoc::CTovimeraDoc() = default;

bool CTovimeraDoc::OnNewDocument()
{
    m_strPathName.clear();
    m_bModified = false;
    return true;
}

bool CTovimeraDoc::OnOpenDocument(const QString &name)
{
    // A relative name is taken against the folder the program runs in now: the folder kept
    // below is where Save and Reload go later.
    const QString path = name.isEmpty() ? name : QFileInfo(name).absoluteFilePath();
    {
        // Only regular files: opening a FIFO or a device for reading could wait forever.
        const RegularFileCheck check = CheckRegularFile(path);
        if (check != RegularFileCheck::Opened) {
            AfxMessageBox(OpenFailureText(path,
                              check == RegularFileCheck::Denied ? QFileDevice::PermissionsError
                                                                : QFileDevice::OpenError),
                MessageButtons::Ok, MessageIcon::Error);
            return false;
        }
    }
    MediaKind kind = GetMediaKind(path);
    // The viewer shows images and videos only; a name that does not describe what is shown
    // would lead Save Image to write the shown picture over another file.
    if (kind != MediaKindImage && kind != MediaKindVideo) {
        AfxMessageBox(
            OpenFailureText(path, QFileDevice::OpenError), MessageButtons::Ok, MessageIcon::Error);
        return false;
    }

    CTovimeraApp *app = theApp();
    CPlayer *player = app ? app->m_pPlayer : nullptr;
    // Edits whose save failed stay on screen, and the file they belong to stays open.
    if (player && player->AskSaveChanges() == IDCANCEL)
        return false;
    CWaitCursor wait;
    if (player) {
        if (player->IsVideo())
            player->CloseVideo(kind == MediaKindVideo);
        else if (player->IsImage() && kind == MediaKindVideo)
            player->CloseImage();
    }

    if (app) {
        const QChar separator = QDir::separator();
        const qsizetype cut = path.lastIndexOf(separator);
        app->m_strDocName = cut < 0 ? path : path.mid(cut + 1);
        app->m_strDocDir = cut < 0 ? QString() : path.left(cut + 1);
    }
    if (player) {
        if (kind == MediaKindImage)
            player->LoadImage(path);
        else
            player->LoadVideo(path);
    }
    CMainFrame *frame = app ? app->m_pMainFrame : nullptr;
    // A picture that could not be read says why, where its reader can tell.
    if (frame)
        frame->SetStatusMessage(
            player && kind == MediaKindImage ? player->LoadFailure() : QString());

    wait.Restore();
    m_strPathName = path;
    if (app)
        app->AddToRecentFileList(path);
    m_bModified = false;
    if (frame)
        frame->UpdateTitle();
    return true;
}

bool CTovimeraDoc::OnSaveDocument(const QString &path)
{
    // The document holds no picture: the viewer writes its edited image over the open file.
    m_bModified = false;
    CTovimeraApp *app = theApp();
    CPlayer *player = app ? app->m_pPlayer : nullptr;
    if (!player || !player->IsImage() || !player->IsModified() || app->m_strDocName.isEmpty()
        || path != app->GetDocPath())
        return false;
    return player->SaveImage();
}
