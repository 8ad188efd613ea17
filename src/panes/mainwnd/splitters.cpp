/*
 * Keeps splitter pane sizes under the program's control: each CStaticSplitter holds a
 * SplitterPaneInfo (ideal, minimum) per pane, and RecalcLayout hands these, with the space left
 * after the visible handles, to SplitterLayout and applies the sizes it returns. A user's drag is
 * written back into the ideals of all panes but the last. RigidSplitter's handles swallow the
 * mouse; LimitSplitter's handles pass the press and release points to their splitter, which lays
 * the panes out again on release.
 */
#include "panes/mainwnd/splitters.h"

#include "app/tovimeraapp.h"
#include "base/settings.h"
#include "panes/mainwnd/panes.h"

#include <QChildEvent>
#include <QMouseEvent>

CStaticSplitter::CStaticSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(true);
    // Sizes are the program's: the last pane takes what the others leave.
    connect(this, &QSplitter::splitterMoved, this, [this] { RememberDraggedSizes(); });
}

std::vector<SplitterPaneInfo> &CStaticSplitter::Infos() const
{
    // Grows to the pane count and never shrinks, so a new pane gets a default entry; m_info is
    // mutable so the const getters can grow it too.
    if (m_info.size() < static_cast<size_t>(count()))
        m_info.resize(static_cast<size_t>(count()));
    return m_info;
}

void CStaticSplitter::SetPaneInfo(int index, int ideal, int minimum)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= count())
        return;
    Infos()[static_cast<size_t>(index)] = {ideal, minimum};
}

void CStaticSplitter::GetPaneInfo(int index, int &current, int &minimum) const
{
    current = PaneSize(index);
    minimum = index >= 0 && index < count() ? Infos()[static_cast<size_t>(index)].minimum : 0;
}

int CStaticSplitter::PaneSize(int index) const
{
    const QList<int> current = sizes();
    return index >= 0 && index < current.size() ? current.at(index) : 0;
}

void CStaticSplitter::RecalcLayout()
{
    if (count() == 0)
        return;
    const int total = orientation() == Qt::Horizontal ? width() : height();
    int available = total;
    // QSplitter keeps handle 0 hidden; e.g. a 600-pixel width, three panes and two shown 5-pixel
    // handles leave 590 to share.
    for (int i = 1; i < count(); ++i) {
        if (!handle(i)->isHidden())
            available -= handleWidth();
    }
    const std::vector<int> laid = SplitterLayout(Infos(), available);
    // The flag keeps RememberDraggedSizes from storing the sizes set here as ideals.
    m_bInLayout = true;
    setSizes(QList<int>(laid.begin(), laid.end()));
    m_bInLayout = false;
}

void CStaticSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    RecalcLayout();
}

void CStaticSplitter::childEvent(QChildEvent *event)
{
    QSplitter::childEvent(event);
    // Gives a new pane its entry before any SetPaneInfo call.
    if (event->added())
        Infos();
}

void CStaticSplitter::RememberDraggedSizes()
{
    if (m_bInLayout)
        return;
    const QList<int> current = sizes();
    std::vector<SplitterPaneInfo> &infos = Infos();
    // The last pane takes the rest, so sizes {200, 300, 500} store ideals 200 and 300 only.
    for (int i = 0; i + 1 < current.size(); ++i)
        infos[static_cast<size_t>(i)].ideal = current.at(i);
}

QSplitterHandle *RigidSplitter::createHandle()
{
    return new RigidSplitterHandle(orientation(), this);
}

RigidSplitterHandle::RigidSplitterHandle(Qt::Orientation orientation, QSplitter *parent)
    : QSplitterHandle(orientation, parent)
{
    setCursor(Qt::ArrowCursor);
}

bool RigidSplitterHandle::event(QEvent *event)
{
    // The base handle puts its resize cursor back whenever the orientation changes.
    const bool handled = QSplitterHandle::event(event);
    // setCursor sends a CursorChange event itself, so skipping that type keeps this from
    // re-entering.
    if (event->type() != QEvent::CursorChange && cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    return handled;
}

void RigidSplitterHandle::mousePressEvent(QMouseEvent *event)
{
    // Accepted without the base handler, the press starts no drag; the move and release do the
    // same.
    event->accept();
}

void RigidSplitterHandle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void RigidSplitterHandle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

LimitSplitter::LimitSplitter(Qt::Orientation orientation, Role role, QWidget *parent)
    : CStaticSplitter(orientation, parent)
    , m_role(role)
{ }

QSplitterHandle *LimitSplitter::createHandle()
{
    return new LimitSplitterHandle(orientation(), this);
}

void LimitSplitter::OnLButtonDown(const QPoint &point)
{
    CTovimeraApp *app = theApp();
    if (app && app->m_pFileView)
        app->m_pFileView->NoteTopItem();
    // Kept in splitter coordinates for the comparison on release.
    m_nPressX = point.x();
}

void LimitSplitter::OnLButtonUp(const QPoint &point)
{
    CTovimeraApp *app = theApp();
    CFileView *fileView = app ? app->m_pFileView : nullptr;
    if (fileView)
        fileView->NoteTopItem();
    // d is positive when the divider moved left; TreeDragColumns turns it and the two current
    // widths into new ideals. This splitter is laid out first, then the view splitter with those
    // ideals.
    if (m_role == Browse && m_pViewSplitter && m_pViewSplitter->count() == 2) {
        const int d = m_nPressX - point.x();
        const auto [fileColumn, viewer]
            = TreeDragColumns(m_pViewSplitter->PaneSize(0), m_pViewSplitter->PaneSize(1), d);
        m_pViewSplitter->SetPaneInfo(0, fileColumn, 50);
        m_pViewSplitter->SetPaneInfo(1, viewer, 50);
        RecalcLayout();
        m_pViewSplitter->RecalcLayout();
    }
    // In thumbnail mode pane 0's width is saved: the file list's for the View splitter, the tree's
    // for the Browse one.
    if (fileView && fileView->m_thumbnailMode) {
        fileView->EnsureCurrentVisible();
        fileView->ArrangeThumbnails();
        Settings &settings = AppSettings();
        if (m_role == View) {
            settings.environment.fileViewWidth = PaneSize(0);
            fileView->EnsureCurrentVisible();
        } else {
            settings.environment.treeViewWidth = PaneSize(0);
        }
    }
}

LimitSplitterHandle::LimitSplitterHandle(Qt::Orientation orientation, LimitSplitter *parent)
    : QSplitterHandle(orientation, parent)
    , m_pSplitter(parent)
{ }

void LimitSplitterHandle::mousePressEvent(QMouseEvent *event)
{
    QSplitterHandle::mousePressEvent(event);
    // Mapped to the splitter because the handle itself moves during the drag, so its own x would
    // not show the distance.
    if (event->button() == Qt::LeftButton)
        m_pSplitter->OnLButtonDown(mapToParent(event->position().toPoint()));
}

void LimitSplitterHandle::mouseReleaseEvent(QMouseEvent *event)
{
    const bool left = event->button() == Qt::LeftButton;
    // The base handler runs first, so any move it makes is done before OnLButtonUp reads the pane
    // sizes.
    QSplitterHandle::mouseReleaseEvent(event);
    if (left)
        m_pSplitter->OnLButtonUp(mapToParent(event->position().toPoint()));
}
