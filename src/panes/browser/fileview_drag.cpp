// Dragging files out of the file list, and files or folders dropped on it.

#include "panes/browser/fileview.h"

#include "panes/browser/fileviewlinks.h"
#include "platform/dragseam.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

QStringList DroppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

void CFileView::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position().toPoint();
    const int index = HitTest(m_dragStart);
    // A plain press on one of several selected entries may start a drag of them all: the
    // selection narrows to that entry only when the button comes up without one.
    if (event->button() == Qt::LeftButton
        && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && index >= 0
        && GetItemState(index, LVIS_SELECTED) && GetSelectedCount() > 1 && m_editing == 0) {
        setFocus(Qt::MouseFocusReason);
        m_pressDeferred = true;
        m_dragArmed = true;
        return;
    }
    m_pressDeferred = false;
    CListViewEx::mousePressEvent(event);
    // Only a press on an entry that is selected once the list handled it starts a drag.
    m_dragArmed = event->button() == Qt::LeftButton && index >= 0
        && GetItemState(index, LVIS_SELECTED) && !SelectedFilePaths().isEmpty();
}

void CFileView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragArmed = false;
    if (m_pressDeferred && event->button() == Qt::LeftButton) {
        m_pressDeferred = false;
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(),
            Qt::LeftButton, Qt::LeftButton, event->modifiers());
        CListViewEx::mousePressEvent(&press);
    }
    CListViewEx::mouseReleaseEvent(event);
}

void CFileView::StartFileDrag()
{
    m_pressDeferred = false;
    CancelPendingEdit();
    const QStringList paths = SelectedFilePaths();
    if (paths.isEmpty())
        return;
    if (FileViewLinks::FileToolTipActive())
        FileViewLinks::HideFileToolTip();
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    // text/uri-list: what every file manager takes; it chooses between copy and move.
    data->setUrls(urls);
    RunDrag(this, data, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // Whatever the target said it did, an entry goes only when its file went.
    std::vector<FileItem *> gone;
    for (int i = 0; i < GetItemCount(); ++i) {
        FileItem *item = GetFileItem(i);
        if (!item || item->isDir)
            continue;
        const QString path = WithSeparator(item->folder) + item->label;
        if (paths.contains(path)) {
            const QFileInfo file(path);
            if (!file.exists() && !file.isSymLink())
                gone.push_back(item);
        }
    }
    for (FileItem *item : gone) {
        FileViewLinks::ForgetDocument(WithSeparator(item->folder) + item->label);
        RemoveEntry(item);
    }
    if (!gone.empty()) {
        ArrangeThumbnails();
        SetCountPane(CountText(m_imageCount, m_videoCount));
        viewport()->update();
    }
}

void CFileView::dragEnterEvent(QDragEnterEvent *event)
{
    // Our own files dragged over the list are no drop.
    if (event->source() != this && !DroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFileView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this && !DroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFileView::dropEvent(QDropEvent *event)
{
    const QStringList paths = DroppedPaths(event->mimeData());
    if (event->source() == this || paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Copy: the dropped files stay where they are; they are only opened.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    FileViewLinks::OpenDroppedPaths(paths);
}
