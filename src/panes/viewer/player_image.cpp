// The viewer in image mode: loading and closing, the save question, decoding ahead.

#include "panes/viewer/player.h"

#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "base/mediakind.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "base/settings.h"
#include "imaging/imagefile.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/viewer/imageprefetch.h"
#include "platform/colorref.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

namespace {

// Looks the pane up by its command id; an id the status bar does not have gives a negative index
// and the text is dropped.
void SetPaneText(CColorStatusBar *status, int id, const QString &text)
{
    const int index = status->CommandToIndex(id);
    if (index >= 0)
        status->SetPaneText(index, text);
}

} // namespace

// Every cache built from the previous bitmap (edit buffers, display and zoom copies) is emptied so
// the next draw rebuilds it from the new one. Crop, tracking and panning stop, and the preview
// flag is cleared, so a caller that shows a preview must set it again afterwards, as LoadImage
// does.
void CPlayer::TakeImage(const QImage &bitmap, int width, int height)
{
    m_edit.Release();
    m_bitmap = bitmap;
    m_displayCopy = QImage();
    m_zoomCopy = QImage();
    m_bCropShown = false;
    m_bPreviewShown = false;
    m_bTracking = false;
    m_bPanning = false;
    m_nMode = ModeImage;
    m_geometry.SetImageSize(width, height);
}

// A picture comes from one of three sources: a camera preview developed in full at once, a bitmap
// decoded ahead by the prefetch worker (with its display copy and perhaps its histogram), or a
// plain read of the file.
void CPlayer::LoadImage(const QString &path)
{
    CMainFrame *frame = TheMainFrame();
    const QString extension = FindExtension(path);
    if (frame)
        frame->SetStatusMessage(QStringLiteral("Loading image..."));
    // A video still waiting for its index or its opening must not take the pane after this picture
    // is shown.
    ForgetPendingVideo();

    // The previous picture and its edits go before the new one is read.
    m_bitmap = QImage();
    m_displayCopy = QImage();
    m_edit.Release();
    m_bCropShown = false;

    // Coming from a video, the main splitter's first row is set to zero size and laid out again.
    if (IsVideo() && frame && frame->m_wndSplitMain) {
        frame->m_wndSplitMain->SetRowInfo(0, 0, 0);
        frame->m_wndSplitMain->RecalcLayout();
    }

    DecodedImage decoded;
    // These start at the size last shown, so a reader that cannot size the file leaves the old
    // numbers in place.
    int width = m_geometry.ImageWidth();
    int height = m_geometry.ImageHeight();
    QImage bitmap;
    QImage prepared;
    m_knownHistogramKey = 0;
    // At actual size a camera's preview would show too few pixels: the raw is developed at once.
    const bool preview = LoadsPreviewFirst(extension);
    // With auto-resize off the picture shows at actual size, so the prefetched preview is skipped
    // and the raw file is developed at once.
    const bool fullNow = preview && AppSettings().player.autoResize == 0;
    // A prefetch entry whose bitmap is null counts as a miss and falls through to a plain read.
    if (!fullNow && m_prefetch->Take(path, decoded) && !decoded.bitmap.isNull()) {
        bitmap = std::move(decoded.bitmap);
        width = decoded.width;
        height = decoded.height;
        prepared = std::move(decoded.displayCopy);
        // The histogram is keyed on this bitmap's cache key. KnownHistogram then matches only that
        // exact picture, and an edit, whose result has a new key, gets null.
        if (decoded.counted) {
            m_knownHistogram = decoded.histogram;
            m_knownHistogramKey = bitmap.cacheKey();
        }
    } else if (fullNow) {
        bitmap = LoadFullImageFile(path, extension, &width, &height);
    } else {
        bitmap = LoadImageFile(path, extension, &width, &height);
    }
    // The readers of phone and camera pictures say what is wrong with a damaged file.
    const int failure = bitmap.isNull() ? ImgLastError() : 0;
    // TakeImage empties m_displayCopy and clears m_bPreviewShown; both are set again just below
    // from what was loaded.
    TakeImage(bitmap, width, height);
    m_drawing = ImgSvgDrawing();
    m_drawingPart = QImage();
    // An SVG is also kept as a drawing, tied to the bitmap's cache key, so it can be drawn again
    // at its shown size until an edit replaces the bitmap.
    if (!m_bitmap.isNull() && ImgFileType(path) == IMG_TYPE_SVG && m_drawing.load(path))
        m_drawingKey = m_bitmap.cacheKey();
    m_bPreviewShown = preview && !fullNow && !m_bitmap.isNull();
    // Empty unless the prefetch prepared a copy; DrawReduced then makes one.
    m_displayCopy = std::move(prepared);
    // A picture the reader could not size keeps the numbers last read; its bitmap, if any,
    // is what is drawn.
    if (!m_bitmap.isNull() && (m_bitmap.width() != width || m_bitmap.height() != height))
        m_geometry.SetImageSize(m_bitmap.width(), m_bitmap.height());
    // Told before the first draw, which may take a while for a large picture: an open
    // information panel reads the details and counts the picture meanwhile.
    Q_EMIT mediaShown();
    UpdateCursor();
    Draw();
    ShowImageBars();
    // Only the HEIF and raw readers' failures are kept and shown; any other error leaves the text
    // empty.
    m_loadFailure = failure == IMG_ERR_BAD_HEIF || failure == IMG_ERR_BAD_RAW
        ? ImageErrorText(failure)
        : QString();
    if (frame && !m_loadFailure.isEmpty())
        frame->SetStatusMessage(m_loadFailure);
}

// Reads the document's file again with the full raw developer. On failure the preview and its flag
// stay and the reader's error goes to the status bar.
bool CPlayer::ShowFullPicture()
{
    const CApplicationState *state = AppState();
    if (!m_bPreviewShown || !IsImage() || !state)
        return false;
    const QString path = state->GetDocPath();
    int width = 0, height = 0;
    QImage full;
    {
        CWaitCursor wait;
        full = LoadFullImageFile(path, FindExtension(path), &width, &height);
    }
    if (full.isNull()) {
        if (CMainFrame *frame = TheMainFrame())
            frame->SetStatusMessage(ImageErrorText(ImgLastError()));
        return false;
    }
    m_bPreviewShown = false;
    m_bitmap = std::move(full);
    m_displayCopy = QImage();
    m_geometry.ChangeImageSize(m_bitmap.width(), m_bitmap.height());
    UpdateCursor();
    Draw();
    return true;
}

// Status panes 2 and 3 get the image colour and a normal border; CloseImage gives them no border
// and disables them again.
void CPlayer::ShowImageBars()
{
    CMainFrame *frame = TheMainFrame();
    const CApplicationState *state = AppState();
    if (!frame)
        return;
    const Settings &settings = AppSettings();
    if (CColorStatusBar *status = frame->m_wndStatusBar) {
        SetPaneText(status, ID_INDICATOR_NAME, state ? state->m_strDocName : QString());
        const COLORREF menu = GetSysColor(COLOR_MENU);
        for (int index : {2, 3}) {
            status->SetBackColors(index, settings.thumbnail.imageColor, menu);
            status->SetPaneStyle(index, SBPS_NORMAL);
        }
    }
    if (frame->m_wndVideoBar)
        frame->m_wndVideoBar->hide();
    if (frame->m_wndFlagBar)
        frame->m_wndFlagBar->hide();
    if (frame->m_wndImageBar && settings.environment.checkImageBar)
        frame->m_wndImageBar->show();
    frame->UpdateCommandUI();
    Q_EMIT mediaShown();
}

// The save question comes first; a failed save returns before anything is changed, so the picture
// and its edits remain.
bool CPlayer::CloseImage()
{
    if (AskSaveChanges() == IDCANCEL)
        return false;
    ForgetPendingVideo();
    if (m_bFullWindow)
        LeaveFullWindow();
    if (CApplicationState *state = AppState())
        state->m_strDocName.clear();
    m_nMode = ModeEmpty;
    m_bitmap = QImage();
    m_displayCopy = QImage();
    m_zoomCopy = QImage();
    m_geometry.ClearZoom();
    m_edit.Release();
    m_bCropShown = false;
    m_bModified = false;
    CMainFrame *frame = TheMainFrame();
    if (frame && frame->m_wndImageBar)
        frame->m_wndImageBar->hide();
    if (frame && frame->m_wndStatusBar) {
        CColorStatusBar *status = frame->m_wndStatusBar;
        for (int index : {2, 3})
            status->SetPaneStyle(index, SBPS_NOBORDERS | SBPS_DISABLED);
        for (int id : {ID_INDICATOR_NAME, ID_INDICATOR_GEOMETRY, ID_INDICATOR_POSITION})
            SetPaneText(status, id, QString());
    }
    UpdateCursor();
    Draw();
    if (frame) {
        frame->UpdateTitle();
        frame->UpdateCommandUI();
    }
    Q_EMIT mediaShown();
    return true;
}

// A running slide-show timer is killed and its pointer nulled before the question appears. Both
// Yes (after a successful save) and No clear the modified flag, and every answer other than Yes is
// returned as IDNO.
int CPlayer::AskSaveChanges()
{
    if (!m_bModified)
        return IDNO;
    if (CApplicationState *state = AppState(); state && state->m_pSlideShowTimer) {
        KillNamedTimer(state->m_pSlideShowTimer);
        state->m_pSlideShowTimer = nullptr;
    }
    const int answer = AfxMessageBox(
        QStringLiteral("Save changes?"), MessageButtons::YesNo, MessageIcon::Question);
    if (answer == IDYES && !SaveImage())
        return IDCANCEL;
    m_bModified = false;
    return answer == IDYES ? IDYES : IDNO;
}

// Does nothing without an open document or a document name; otherwise the document opens its own
// path again.
void CPlayer::ReloadImage()
{
    CTovimeraApp *app = theApp();
    if (!app || !app->Document() || app->m_strDocName.isEmpty())
        return;
    app->Document()->OnOpenDocument(app->GetDocPath());
}

// The area tells the worker how this pane lays pictures out, so the display copies it makes can
// fit the pane. Empty neighbour names are skipped; when both are empty, everything decoded ahead
// is dropped.
void CPlayer::PrefetchNeighbours(const QString &previous, const QString &next)
{
    const Settings &settings = AppSettings();
    PrefetchArea area;
    area.availableWidth = AvailableWidth();
    area.availableHeight = AvailableHeight();
    area.border = settings.player.border;
    area.autoResize = settings.player.autoResize != 0;
    area.countHistogram = m_bCountHistograms;
    QStringList paths;
    for (const QString &path : {previous, next}) {
        if (!path.isEmpty())
            paths << path;
    }
    if (paths.isEmpty())
        m_prefetch->Clear();
    else
        m_prefetch->Request(paths, area);
}

// A null argument keeps the current prefetch, so m_prefetch is not left null by this call.
void CPlayer::UsePrefetch(std::unique_ptr<ImagePrefetch> prefetch)
{
    if (prefetch)
        m_prefetch = std::move(prefetch);
}

void CPlayer::DropPrefetched()
{
    m_prefetch->Clear();
}
