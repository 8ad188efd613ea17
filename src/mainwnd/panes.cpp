#include "mainwnd/panes.h"

#include "app/resource.h"
#include "app/tovimeraapp.h"
#include "platform/dialogs.h"

#include <QPainter>

CPlayer::CPlayer(QWidget *parent)
    : QWidget(parent)
{
    if (CTovimeraApp *app = theApp())
        app->m_pPlayer = this;
    setAutoFillBackground(true);
}

CPlayer::~CPlayer() = default;

int CPlayer::AskSaveChanges()
{
    return IDNO;
}

void CPlayer::CloseVideo(bool)
{
    if (m_nMode == ModeVideo)
        m_nMode = ModeEmpty;
}

CFileView::CFileView(QWidget *parent)
    : QWidget(parent)
{
    if (CTovimeraApp *app = theApp())
        app->m_pFileView = this;
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

CFileView::~CFileView() = default;

void CFileView::OnUpdate(QWidget *, const QString *hint)
{
    if (!hint)
        return;
    m_listedFolder = *hint;
    ++m_nUpdates;
}

void CFileView::SetViewMode(int commandId)
{
    switch (commandId) {
    case ID_VIEW_THUMBNAILS:
    case ID_VIEW_LARGEICONS:
    case ID_VIEW_SMALLICONS:
    case ID_VIEW_DETAIL:
        m_thumbnailMode = commandId == ID_VIEW_THUMBNAILS;
        break;
    default:
        break;
    }
}

void CFileView::ArrangeThumbnails() { }
void CFileView::NoteTopItem() { }
void CFileView::EnsureCurrentVisible() { }
void CFileView::AttachThumbnailList() { }

int CFileView::GetSelectedCount() const
{
    return 0;
}

int CFileView::HitTest(const QPoint &) const
{
    return -1;
}

bool CFileView::CanSelectNextMedia() const
{
    return false;
}

bool CFileView::CanSelectPreviousMedia() const
{
    return false;
}

CFrameView::CFrameView(QWidget *parent)
    : QWidget(parent)
{
    if (CTovimeraApp *app = theApp())
        app->m_pFrameView = this;
}

CFrameView::~CFrameView() = default;

int CFrameView::GetSelectedCount() const
{
    return 0;
}

int CFrameView::HitTest(const QPoint &) const
{
    return -1;
}

CDummy::CDummy(QWidget *parent)
    : QWidget(parent)
{
    if (CTovimeraApp *app = theApp())
        app->m_pDummy = this;
}

CDummy::~CDummy() = default;

void CDummy::UpdatePosition() { }

void CDummy::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
