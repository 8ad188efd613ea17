/*
 * Implements the viewer pane that paints the current picture or video frame, zooms with the wheel,
 * pans or selects a crop rectangle with the left button, and opens files dropped on it. Placement
 * comes from m_geometry, which LayOut recomputes from the pane size and the player settings before
 * most drawing and input; OnDraw then picks the one-to-one, reduced, zoomed or enlarged path.
 * Reduced copies of large pictures are rebuilt on a single-shot timer once resizing pauses.
 * Status-bar text and the position strip are updated from ShowPaneState and crop tracking, never
 * from inside a paint. Fit-to-view is the shared autoResize setting, which the zoom commands
 * switch through ToggleFitToView.
 */
#include "panes/viewer/player.h"

#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "base/settings.h"
#include "imaging/codecs/colour.h"
#include "panes/browser/fileview.h"
#include "panes/browser/fileviewlinks.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/splitters.h"
#include "panes/viewer/imageprefetch.h"
#include "platform/colorref.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Only local file URLs count, so a drag of web links alone gives an empty list and is refused.
QStringList LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

// The selection as the rubber band and the focus rectangle draw it: a one-pixel frame inside
// the rectangle whose every other pixel is inverted, so that it shows on any picture.
void DrawSelectionFrame(QPainter &painter, const EdgeRect &rect)
{
    if (rect.IsEmpty())
        return;
    const QRect frame = rect.ToQRect();
    QList<QPoint> dots;
    auto dot = [&](int x, int y) {
        // A pixel is drawn when its x plus y, counted from the corner, is even; the corner itself
        // is drawn and its two neighbours are not.
        if ((x - frame.left() + y - frame.top()) % 2 == 0)
            dots << QPoint(x, y);
    };
    for (int x = frame.left(); x <= frame.right(); ++x) {
        dot(x, frame.top());
        // A frame one pixel high would otherwise draw its single row twice, and two XORs would
        // cancel; the same holds for the columns below.
        if (frame.bottom() != frame.top())
            dot(x, frame.bottom());
    }
    // The corners already belong to the top and bottom rows, so the sides run strictly between
    // them.
    for (int y = frame.top() + 1; y < frame.bottom(); ++y) {
        dot(frame.left(), y);
        if (frame.right() != frame.left())
            dot(frame.right(), y);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // XOR with white inverts whatever lies below, which shows on light and dark pixels alike.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawPoints(dots.constData(), int(dots.size()));
    painter.restore();
}

} // namespace

CPlayer::CPlayer(QWidget *parent)
    : QWidget(parent)
    , m_prefetch(std::make_unique<ImagePrefetch>())
{
    // Registers itself with the application so other parts can reach the pane; the destructor
    // undoes this.
    if (CTovimeraApp *app = theApp())
        app->m_pPlayer = this;
    // Every paint fills the whole pane.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // DrawReduced restarts this timer on every paint of a resized large picture, so the smooth
    // copy is built only once 150 ms pass without another.
    m_copyTimer = new QTimer(this);
    m_copyTimer->setSingleShot(true);
    m_copyTimer->setInterval(150);
    connect(m_copyTimer, &QTimer::timeout, this, [this] {
        // The picture may have been replaced or closed while the timer ran.
        if (!IsImage() || m_bitmap.isNull())
            return;
        LayOut();
        RebuildDisplayCopy();
        update();
    });
}

CPlayer::~CPlayer()
{
    m_edit.Release();
    CTovimeraApp *app = theApp();
    // Cleared only if it still names this pane, so a newer pane's registration is kept.
    if (app && app->m_pPlayer == this)
        app->m_pPlayer = nullptr;
}

int CPlayer::AvailableWidth() const
{
    return width();
}

int CPlayer::AvailableHeight() const
{
    return height();
}

bool CPlayer::DisplayWidthDiffers() const
{
    // True while the picture is drawn at a width other than its own.
    return IsImage() && m_geometry.Display().width != m_geometry.ImageWidth();
}

void CPlayer::LayOut()
{
    const Settings &settings = AppSettings();
    // A shown crop rectangle is hidden whenever the layout call returns true.
    if (m_geometry.LayOut(AvailableWidth(), AvailableHeight(), settings.player.border,
            settings.player.autoResize != 0)
        && m_bCropShown) {
        m_bCropShown = false;
    }
}

void CPlayer::Draw()
{
    ShowPaneState();
    // repaint paints at once rather than queuing, so the picture follows a panning drag; a hidden
    // pane only updates its status.
    if (isVisible())
        repaint();
}

void CPlayer::ShowPaneState()
{
    // During printing the status bar is left as it was.
    if (IsEmpty() || m_bPrinting)
        return;
    LayOut();
    // While a selection is dragged the status pane shows the selection.
    if (m_bTracking)
        SetGeometryStatus(m_geometry.CropStatusText(m_trackRect));
    else
        ShowGeometryStatus();
    if (CTovimeraApp *app = theApp(); app && app->m_pPositionStrip)
        app->m_pPositionStrip->UpdatePosition();
}

void CPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    OnDraw(painter);
}

void CPlayer::OnDraw(QPainter &painter)
{
    const Settings &settings = AppSettings();
    const QColor background
        = settings.player.grey ? ToQColor(GetSysColor(COLOR_MENU)) : QColor(Qt::black);
    const QRect client(0, 0, AvailableWidth(), AvailableHeight());
    painter.fillRect(client, background);
    if (IsEmpty()) {
        // A long video waiting for its index shows its first picture, fitted.
        if (!m_pendingPicture.isNull()) {
            // e.g. a 1920 × 1080 picture in an 800 × 600 pane fits to 800 × 450, drawn at x 0 and
            // y 75.
            const QSize fitted = m_pendingPicture.size().scaled(client.size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((client.width() - fitted.width()) / 2,
                                   (client.height() - fitted.height()) / 2),
                fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, m_pendingPicture);
        }
        return;
    }
    LayOut();
    const QRect display = m_geometry.DisplayRect();
    if (settings.player.grey) {
        // A sunken edge two pixels outside the picture.
        const QRect edge = display.adjusted(-2, -2, 2, 2);
        Draw3dRect(painter, edge, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        Draw3dRect(painter, edge.adjusted(1, 1, -1, -1), GetSysColor(COLOR_3DDKSHADOW),
            GetSysColor(COLOR_3DLIGHT));
    }
    if (IsImage())
        DrawImage(painter);
    else if (IsVideo())
        DrawVideoFrame(painter);
    // The status bar and the time line follow in ShowPaneState, outside the paint: painting
    // another widget from here would flush the window with this painter still open.
    if (m_bPrinting)
        return;
    if (m_bTracking || m_bCropShown)
        DrawSelectionFrame(painter, (m_bTracking ? m_trackRect : m_cropRect).Normalized());
}

void CPlayer::DrawImage(QPainter &painter)
{
    if (m_bitmap.isNull())
        return;
    const bool autoResize = AppSettings().player.autoResize != 0;
    const DisplayLayout display = m_geometry.Display();
    if (display.width <= 0 || display.height <= 0)
        return;
    // Zoom levels have their own path; the cases after it cover fit-to-view and actual size.
    if (m_geometry.IsZoomed()) {
        DrawZoomed(painter);
        return;
    }
    // The pixels stay the file's; the screen gets them in its own colours.
    const QImage shown = ImgForDisplay(m_bitmap);
    // The one-to-one case takes the scrolled part of the picture, clamped first so it stays inside
    // the image.
    if (m_geometry.CopiesOneToOne(autoResize)) {
        m_geometry.ClampScroll();
        painter.drawImage(QPoint(display.left, display.top), shown,
            QRect(m_geometry.ScrollX(), m_geometry.ScrollY(), display.width, display.height));
        return;
    }
    const QRect target(display.left, display.top, display.width, display.height);
    // Smaller than the picture in either direction counts as reduced.
    if (display.width < m_bitmap.width() || display.height < m_bitmap.height()) {
        DrawReduced(painter, target);
        return;
    }
    // A drawing for this bitmap is rendered at the target size instead of enlarging its pixels.
    if (DrawDrawing(painter, target.topLeft(), target.size(), QRect(QPoint(0, 0), target.size())))
        return;
    // Enlarged: each image pixel becomes a block of pane pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, shown);
}

void CPlayer::DrawReduced(QPainter &painter, const QRect &target)
{
    // Pictures under 2,000,000 pixels, e.g. 1600 × 1200 = 1,920,000, get a new copy at once;
    // larger ones are stretched from the old copy while the size keeps changing. Printing always
    // rebuilds, since the timer's update repaints the pane, not the printout.
    if (m_displayCopy.size() != target.size()) {
        constexpr qint64 kLargePicture = 2'000'000;
        const qint64 pixels = qint64(m_bitmap.width()) * m_bitmap.height();
        if (m_displayCopy.isNull() || pixels < kLargePicture || m_bPrinting) {
            RebuildDisplayCopy();
        } else {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, m_displayCopy);
            painter.restore();
            m_copyTimer->start();
            return;
        }
    }
    // The copy already has the target size, so it is drawn unscaled.
    painter.drawImage(target.topLeft(), m_displayCopy);
}

void CPlayer::DrawZoomed(QPainter &painter)
{
    m_geometry.ClampScroll();
    const DisplayLayout display = m_geometry.Display();
    const QPoint origin(display.left, display.top);
    const QRect seen(m_geometry.ScrollX(), m_geometry.ScrollY(), display.width, display.height);
    const double zoom = m_geometry.Zoom();
    const QImage shown = ImgForDisplay(m_bitmap);
    // Below 100% a smooth copy of the whole picture at the zoomed size is cached and the visible
    // part taken from it; it is rebuilt only when the zoomed size changes.
    if (zoom < 1.0) {
        const QSize size(m_geometry.ZoomedWidth(), m_geometry.ZoomedHeight());
        // Qt's smooth reduction averages every source pixel a target pixel covers.
        if (m_zoomCopy.size() != size)
            m_zoomCopy = shown.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(origin, m_zoomCopy, seen);
        return;
    }
    // Only enlargement renders a drawing; exactly 100% and a failed render fall through to pixels.
    if (zoom > 1.0
        && DrawDrawing(painter, origin, QSize(m_geometry.ZoomedWidth(), m_geometry.ZoomedHeight()),
            seen))
        return;
    painter.drawImage(origin,
        NearestPart(shown, zoom, seen.x(), seen.y(), seen.width(), seen.height()));
}

bool CPlayer::DrawDrawing(QPainter &painter, const QPoint &at, const QSize &whole, const QRect &part)
{
    // False when there is no drawing or it belongs to another bitmap (different cacheKey), so the
    // caller draws pixels instead.
    if (m_drawing.isNull() || m_bitmap.cacheKey() != m_drawingKey)
        return false;
    // The rendered part is cached and redone only when the whole size or the visible part changes,
    // e.g. on a pan.
    if (m_drawingPart.isNull() || m_drawingWhole != whole || m_drawingRect != part) {
        m_drawingPart = ImgForDisplay(m_drawing.render(whole, part));
        m_drawingWhole = whole;
        m_drawingRect = part;
    }
    if (m_drawingPart.isNull())
        return false;
    painter.drawImage(at, m_drawingPart);
    return true;
}

void CPlayer::RebuildDisplayCopy()
{
    // A queued rebuild is no longer needed once the copy matches the layout.
    m_copyTimer->stop();
    m_displayCopy = ReducedCopy(ImgForDisplay(m_bitmap), m_geometry.Display());
}

void CPlayer::SetGeometryStatus(const QString &text)
{
    CMainFrame *frame = TheMainFrame();
    if (!frame || !frame->m_wndStatusBar)
        return;
    CColorStatusBar *status = frame->m_wndStatusBar;
    const int index = status->CommandToIndex(ID_INDICATOR_GEOMETRY);
    // Unchanged text returns early, so repeated layouts cost no status repaint.
    if (index < 0 || status->GetPaneText(index) == text)
        return;
    // Painted with the next paint: a repaint now would paint every widget waiting for one,
    // the whole window once for each resize while a panel opens or a splitter moves.
    status->SetPaneText(index, text, false);
    status->update(status->GetItemRect(index));
}

void CPlayer::ShowGeometryStatus()
{
    SetGeometryStatus(m_geometry.StatusText());
}

void CPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The paint that follows lays the picture out for the new size; the status bar is told
    // here, since a paint may not repaint it. A layout (a dock shown, a splitter moved) resizes
    // the pane several times before the event loop runs again: the status pane is only queued.
    ShowPaneState();
    UpdateCursor();
}

void CPlayer::UpdateCursor()
{
    // Panning is possible only for a picture that does not fit the pane; the hand closes while a
    // drag is under way.
    const bool pan = IsImage() && m_geometry.CanPan(AppSettings().player.autoResize != 0);
    if (!pan)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(m_bPanning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void CPlayer::RemoveCropRect(bool redraw)
{
    if (!m_bCropShown)
        return;
    m_bCropShown = false;
    if (redraw)
        Draw();
}

// When the picture can be panned, a left press always pans and never starts a crop; otherwise it
// clears the old crop and starts a new one only inside the picture.
void CPlayer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (IsVideo()) {
        PlayPause();
        return;
    }
    if (!IsImage())
        return;
    LayOut();
    if (m_geometry.CanPan(AppSettings().player.autoResize != 0)) {
        m_bPanning = true;
        m_lastMouse = point;
        UpdateCursor();
        return;
    }
    RemoveCropRect(true);
    if (m_geometry.DisplayRect().contains(point))
        StartCrop(point);
}

void CPlayer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_bPanning && (event->buttons() & Qt::LeftButton)) {
        if (point != m_lastMouse) {
            // The scroll moves opposite to the mouse: dragging 10 pixels right changes the scroll
            // by -10, so the picture follows the hand.
            m_geometry.Pan(m_lastMouse.x() - point.x(), m_lastMouse.y() - point.y());
            m_lastMouse = point;
            Draw();
        }
        return;
    }
    if (m_bTracking && (event->buttons() & Qt::LeftButton)) {
        TrackCrop(point);
        return;
    }
    // Without a drag in progress only the cursor is brought up to date.
    UpdateCursor();
}

void CPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_bPanning) {
        m_bPanning = false;
        UpdateCursor();
        return;
    }
    if (m_bTracking) {
        // The release point is taken as the final corner before the crop ends.
        TrackCrop(event->position().toPoint());
        EndCrop();
    }
}

void CPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    OnDoubleClick();
}

void CPlayer::wheelEvent(QWheelEvent *event)
{
    if (!IsImage() || m_bitmap.isNull()) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // One step a notch (120), whether or not Ctrl is held; fine wheels add up to a notch.
    m_wheelRemainder += event->angleDelta().y();
    const QPoint point = event->position().toPoint();
    while (m_wheelRemainder >= 120) {
        m_wheelRemainder -= 120;
        ZoomStep(+1, point);
    }
    while (m_wheelRemainder <= -120) {
        m_wheelRemainder += 120;
        ZoomStep(-1, point);
    }
}

void CPlayer::ZoomStep(int direction, const QPoint &point)
{
    if (!IsImage() || m_bitmap.isNull())
        return;
    LayOut();
    const double zoom = NextZoomStep(m_geometry.EffectiveZoom(), direction);
    // Removed without a redraw because Draw follows below.
    RemoveCropRect(false);
    m_geometry.ZoomAbout(zoom, point, AvailableWidth(), AvailableHeight(), AppSettings().player.border);
    UpdateCursor();
    Draw();
    // Lets menus and toolbars reflect the new zoom.
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateCommandUI();
}

void CPlayer::ZoomStep(int direction)
{
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    LayOut();
    // Zooms about the pointer when it is over the picture, otherwise about the picture's centre.
    ZoomStep(direction,
        m_geometry.DisplayRect().contains(pointer) ? pointer : m_geometry.DisplayRect().center());
}

void CPlayer::ZoomToFit()
{
    if (!IsImage())
        return;
    m_geometry.ClearZoom();
    // With fitting off, ToggleFitToView turns it on and redraws; with it on, clearing the zoom is
    // enough.
    if (!AppSettings().player.autoResize) {
        ToggleFitToView();
        return;
    }
    RemoveCropRect(false);
    UpdateCursor();
    Draw();
}

void CPlayer::ZoomActualSize()
{
    if (!IsImage())
        return;
    m_geometry.ClearZoom();
    // The mirror of ZoomToFit: only fitting that is on needs switching off.
    if (AppSettings().player.autoResize) {
        ToggleFitToView();
        return;
    }
    RemoveCropRect(false);
    UpdateCursor();
    Draw();
}

void CPlayer::OnDoubleClick()
{
    if (IsVideo())
        PlayPause();
    else if (IsImage())
        ToggleFullWindow();
}

void CPlayer::StartCrop(const QPoint &point)
{
    // The start is snapped once, and the rectangle begins with no size.
    m_trackStart = m_geometry.SnapPoint(point);
    m_bTracking = true;
    m_trackRect = m_geometry.TrackRect(
        EdgeRect {m_trackStart.x(), m_trackStart.y(), m_trackStart.x(), m_trackStart.y()});
}

void CPlayer::TrackCrop(const QPoint &point)
{
    m_trackRect
        = m_geometry.TrackRect(EdgeRect {m_trackStart.x(), m_trackStart.y(), point.x(), point.y()});
    SetGeometryStatus(m_geometry.CropStatusText(m_trackRect));
    if (CTovimeraApp *app = theApp(); app && app->m_pPositionStrip)
        app->m_pPositionStrip->UpdatePosition();
    // Queued with update, unlike Draw, since the status bar and strip were already told above.
    update();
}

void CPlayer::EndCrop()
{
    m_bTracking = false;
    m_cropRect = m_trackRect.Normalized();
    // A click without a drag leaves an empty rectangle, so no crop is shown.
    m_bCropShown = !m_cropRect.IsEmpty();
    ShowGeometryStatus();
    update();
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateCommandUI();
}

void CPlayer::dragEnterEvent(QDragEnterEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CPlayer::dragMoveEvent(QDragMoveEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CPlayer::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OpenDroppedFiles(files);
}

void CPlayer::OpenDroppedFiles(const QStringList &paths)
{
    CTovimeraApp *app = theApp();
    // The file list loses its selection even when nothing is opened.
    if (app && app->m_pFileView)
        app->m_pFileView->DeselectCurrent();
    if (paths.isEmpty() || !app || !app->Document())
        return;
    // A folder is browsed in the file list.
    if (QFileInfo(paths.first()).isDir()) {
        FileViewLinks::OpenDroppedPaths(paths);
        return;
    }
    // Only the first file is opened; the others are ignored.
    app->Document()->OnOpenDocument(paths.first());
}

void CPlayer::ToggleFitToView()
{
    if (!IsImage() && !IsVideo())
        return;
    RemoveCropRect(false);
    m_geometry.ClearZoom();
    Settings &settings = AppSettings();
    // Flips the shared setting, which the other panes and later sessions read.
    settings.player.autoResize = settings.player.autoResize ? 0 : 1;
    // Actual size shows every pixel the camera took, not its preview's.
    if (settings.player.autoResize == 0 && m_bPreviewShown)
        ShowFullPicture();
    UpdateCursor();
    Draw();
}

void CPlayer::ToggleFullWindow()
{
    if (!IsImage())
        return;
    if (m_bFullWindow)
        LeaveFullWindow();
    else
        EnterFullWindow();
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateCommandUI();
}

void CPlayer::EnterFullWindow()
{
    CTovimeraApp *app = theApp();
    CMainFrame *frame = TheMainFrame();
    // Set even when the frame is missing, so the next toggle leaves full window.
    m_bFullWindow = true;
    if (!app || !frame || !frame->m_wndSplitBrowse || !frame->m_wndSplitView)
        return;
    if (app->m_pFileView)
        app->m_pFileView->NoteTopItem();
    Settings &settings = AppSettings();
    // The first-pane widths are saved before both splitters collapse, so LeaveFullWindow can
    // restore them.
    settings.environment.treeViewWidth = frame->m_wndSplitBrowse->PaneSize(0);
    settings.environment.fileViewWidth = frame->m_wndSplitView->PaneSize(0);
    frame->m_wndSplitBrowse->SetColumnInfo(0, 0, 50);
    frame->m_wndSplitView->SetColumnInfo(0, 0, 50);
    frame->m_wndSplitBrowse->RecalcLayout();
    frame->m_wndSplitView->RecalcLayout();
}

void CPlayer::LeaveFullWindow()
{
    CTovimeraApp *app = theApp();
    CMainFrame *frame = TheMainFrame();
    m_bFullWindow = false;
    if (!app || !frame || !frame->m_wndSplitBrowse || !frame->m_wndSplitView)
        return;
    const Settings &settings = AppSettings();
    // Restores the widths saved by EnterFullWindow.
    frame->m_wndSplitBrowse->SetColumnInfo(0, settings.environment.treeViewWidth, 50);
    frame->m_wndSplitView->SetColumnInfo(0, settings.environment.fileViewWidth, 50);
    frame->m_wndSplitBrowse->RecalcLayout();
    frame->m_wndSplitView->RecalcLayout();
    if (CFileView *files = app->m_pFileView; files && files->m_thumbnailMode) {
        // The thumbnails are arranged again for the restored width.
        files->m_thumbnailMode = 0;
        files->SetDisplayMode(ID_VIEW_THUMBNAILS);
        files->EnsureCurrentVisible();
    }
}
