#include "app/tovimeradoc.h"

#include "app/mediakind.h"
#include "app/strings.h"
#include "app/tovimeraapp.h"
#include "mainwnd/mainframe.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString OpenFailureText(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return LoadString(AFX_IDP_FILE_NOT_FOUND).replace(QStringLiteral("%1"), path);
    if (!info.isReadable())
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

bool CTovimeraDoc::OnOpenDocument(const QString &path)
{
    {
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
            AfxMessageBox(OpenFailureText(path), MessageButtons::Ok, MessageIcon::Error);
            return false;
        }
    }
    CWaitCursor wait;
    [[maybe_unused]] const MediaKind kind = GetMediaKind(path);

    CTovimeraApp *app = theApp();
    if (app) {
        const QChar separator = QDir::separator();
        const qsizetype cut = path.lastIndexOf(separator);
        app->m_strDocName = cut < 0 ? path : path.mid(cut + 1);
        app->m_strDocDir = cut < 0 ? QString() : path.left(cut + 1);
    }
    wait.Restore();
    m_strPathName = path;
    if (app)
        app->AddToRecentFileList(path);
    m_bModified = false;
    if (app && app->m_pMainFrame)
        app->m_pMainFrame->UpdateTitle();
    return true;
}

bool CTovimeraDoc::OnSaveDocument(const QString &)
{
    m_bModified = false;
    return false;
}
