// The thumbnail builder of the file list: each "FILEVIEW" tick takes the cells that worker
// threads have decoded ahead, in list order.
#include "panes/browser/fileview.h"

#include "base/application.h"
#include "base/namedtimer.h"
#include "base/settings.h"
#include "base/strings.h"
#include "imaging/codecs/colour.h"
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/regularfile.h"
#include "imaging/imagefile.h"
#include "keyframes/keyframefile.h"
#include "panes/browser/fileviewlinks.h"
#include "platform/waitcursor.h"
#include "video/framegrabber.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTimer>

namespace {

Settings &settings()
{
    return AppSettings();
}

// Writes the still of a video; nonzero on success. A video playing in the viewer is paused
// by the grabber meanwhile.
int GrabStill(const QString &videoPath, const QString &stillPath, int frame)
{
    return GrabVideoFrame(videoPath, stillPath, frame);
}

// The name a video's still and key frames go by, once what earlier versions kept under the
// video's file name alone has moved there.
QString VideoStoreName(const QString &folder, const QString &name)
{
    return AdoptKeyFrameStore(
        folder, name, settings().frame.pathName, settings().thumbnail.pathName);
}

// What one tick may spend taking finished cells (the window stays responsive).
constexpr qint64 kTickBudgetNs = 20'000'000;
// The status texts and the progress bar are rewritten at most this often, never per cell.
constexpr qint64 kStatusPeriodMs = 100;

// A FIFO named like a picture must not stop the run (nor, the folder being remembered, every
// later start).
bool CanOpen(const QString &path)
{
    return CheckRegularFile(path) == RegularFileCheck::Opened;
}

} // namespace

bool CFileView::ThumbnailRunActive() const
{
    return AppState() && AppState()->m_pFileViewTimer;
}

void CFileView::SetProgressPosition(int position)
{
    m_progressPosition = position;
    FileViewLinks::SetProgressPosition(position);
}

void CFileView::EnsureThumbList()
{
    if (m_thumbList.IsCreated())
        return;
    m_cellStyle = CurrentCellStyle(settings());
    m_thumbList.Create(m_cellStyle.cellWidth, m_cellStyle.cellHeight, 100);
    m_pQuestionCell = MakeDefaultCell(m_questionBitmap, m_cellStyle);
    m_pFolderCell = MakeDefaultCell(m_folderBitmap, m_cellStyle);
    m_thumbList.Add(m_pQuestionCell);
    m_thumbList.Add(m_pFolderCell);
}

void CFileView::StartThumbnailBuild()
{
    FileViewLinks::SetStatusMessage(QStringLiteral("Building thumbnails..."));
    m_cellStyle = CurrentCellStyle(settings());
    m_pFolderCell = QImage(m_cellStyle.cellWidth, m_cellStyle.cellHeight, QImage::Format_RGB32);
    m_pQuestionCell = QImage(m_cellStyle.cellWidth, m_cellStyle.cellHeight, QImage::Format_RGB32);
    m_currentItem = 0;
    m_prefetcher.Stop();
    m_thumbList.Create(m_cellStyle.cellWidth, m_cellStyle.cellHeight, 100);
    m_imageCount = 0;
    m_videoCount = 0;
    if (m_thumbnailMode == 1)
        SetImageList(&m_thumbList, LVSIL_NORMAL);
    CApplicationState *state = AppState();
    if (!state)
        return;
    if (state->m_pFileViewTimer)
        KillNamedTimer(state->m_pFileViewTimer);
    state->m_pFileViewTimer = new CNamedTimer(100, "FILEVIEW");
    // The workers start once the listing has sorted its entries, a whole period before the
    // first tick needs a picture.
    const int run = ++m_runGeneration;
    QTimer::singleShot(0, this, [this, run] {
        const CApplicationState *now = AppState();
        if (run == m_runGeneration && now && now->m_pFileViewTimer && !m_prefetcher.IsRunning())
            StartPrefetch();
    });
}

void CFileView::StartPrefetch()
{
    if (!m_useWorkers)
        return;
    // Only what the list already knows: every file-system call is the workers'.
    std::vector<ThumbnailJob> jobs;
    for (int i = 0; i < GetItemCount(); ++i) {
        const FileItem *item = GetFileItem(i);
        if (!item || item->isDir)
            continue;
        const MediaKind kind = GetMediaKind(item->name);
        ThumbnailJob job;
        job.index = i;
        job.kind = kind;
        job.itemPath = WithSeparator(item->folder) + item->name;
        if (kind == MediaKindImage) {
            job.picturePath = job.itemPath;
            job.extension = FindExtension(item->name);
        } else if (kind == MediaKindVideo) {
            job.videoFolder = item->folder;
            job.videoName = item->name;
            job.keyFolder = settings().frame.pathName;
            job.cacheFolder = settings().thumbnail.pathName;
            job.frameNumber = settings().frame.number;
        } else {
            continue;
        }
        jobs.push_back(std::move(job));
    }
    m_prefetcher.Start(std::move(jobs), m_cellStyle);
}

void CFileView::OnThumbnailTimer()
{
    CApplicationState *state = AppState();
    if (!state || !state->m_pFileViewTimer)
        return;
    CNamedTimer *timer = state->m_pFileViewTimer;
    if (timer->m_bFirstTick) {
        m_tickCount = 0;
        m_nextThumb = 0;
        m_runCount = GetItemCount();
        m_progressMaximum = std::max(0, m_runCount - 1);
        m_progressPosition = 0;
        m_progressShown = true;
        FileViewLinks::ShowProgress(m_progressMaximum);
        FileViewLinks::ShowCancel([this] { EndThumbnailRun(); });
        timer->m_bFirstTick = false;
        if (m_runCount > 0 && !m_prefetcher.IsRunning())
            StartPrefetch();
    }
    if (m_tickCount >= m_runCount) {
        EndThumbnailRun();
        return;
    }
    // Every cell the workers have finished, in list order, for at most a few milliseconds; an
    // entry a worker is still decoding waits for a later tick instead of blocking this one.
    QElapsedTimer clock;
    clock.start();
    while (m_tickCount < m_runCount && !m_prefetcher.IsPending(m_nextThumb)) {
        BuildNextThumbnail();
        ++m_tickCount;
        if (clock.nsecsElapsed() >= kTickBudgetNs)
            break;
    }
    // Once a tick: the "FILEVIEW" period is the pace of the status texts and the progress.
    ShowThumbnailProgress(true);
}

void CFileView::ShowThumbnailProgress(bool now)
{
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    if (!now && at - m_statusShownAt < kStatusPeriodMs)
        return;
    m_statusShownAt = at;
    // The last cell's position is one past the bar's maximum, which the bar would ignore.
    SetProgressPosition(std::min(m_progressPosition, m_progressMaximum));
    SetCountPane(CountText(m_imageCount, m_videoCount));
}

void CFileView::EndThumbnailRun()
{
    CApplicationState *state = AppState();
    m_prefetcher.Stop();
    if (state && state->m_pFileViewTimer) {
        KillNamedTimer(state->m_pFileViewTimer);
        state->m_pFileViewTimer = nullptr;
    }
    if (m_progressShown)
        ShowThumbnailProgress(true);
    m_nextThumb = 0;
    m_progressShown = false;
    FileViewLinks::HideProgress();
    FileViewLinks::HideCancel();
    m_scanMode = 0;
    FileViewLinks::SetStatusMessage(QString());
    if (state)
        state->ShowPendingMessage();
}

void CFileView::BuildNextThumbnail()
{
    const int i = m_nextThumb;
    const int n = GetItemCount();
    if (i == 0) {
        m_pFolderCell = MakeDefaultCell(m_folderBitmap, m_cellStyle);
        m_pQuestionCell = MakeDefaultCell(m_questionBitmap, m_cellStyle);
        m_thumbList.Add(m_pQuestionCell);
        m_thumbList.Add(m_pFolderCell);
        if (m_thumbnailMode == 1)
            viewport()->repaint();
    }
    MediaKind kind = MediaKindNone;
    FileItem *item = GetFileItem(i);
    if (i >= 0 && i < n && item) {
        if (!item->isDir) {
            const QString full = WithSeparator(item->folder) + item->name;
            kind = GetMediaKind(item->name);
            ThumbnailCell cell;
            // What a worker made (the open check included) is placed as it is; only what it
            // left (a JPEG to retry, a metafile, a still that would not grab) is done here, and
            // only then are the video's store and cover looked up: they are file-system calls.
            std::optional<ThumbnailCell> ready
                = m_prefetcher.IsRunning() ? m_prefetcher.Take(i, full) : std::nullopt;
            if (ready) {
                cell = std::move(*ready);
                if (cell.loaded) {
                    item->width = cell.width;
                    item->height = cell.height;
                }
            } else if (kind == MediaKindImage || kind == MediaKindVideo) {
                ThumbnailJob job;
                job.index = i;
                job.kind = kind;
                job.extension = FindExtension(item->name);
                int grabFrame = -1;
                if (kind == MediaKindImage) {
                    job.picturePath = full;
                } else {
                    const QString store = VideoStoreName(item->folder, item->name);
                    job.picturePath = GetVideoStillPath(store);
                    job.extension = QStringLiteral(".jpg");
                    grabFrame = ReadCoverFrame(store);
                }
                bool opened = CanOpen(job.picturePath);
                if (!opened && kind == MediaKindVideo
                    && GrabStill(full, job.picturePath, grabFrame) != 0)
                    opened = CanOpen(job.picturePath);
                if (opened) {
                    cell = BuildThumbnailCell(job, m_cellStyle);
                    if (cell.loaded) {
                        item->width = cell.width;
                        item->height = cell.height;
                    }
                }
            }
            if (cell.success) {
                if (item->kind == MediaKindImage)
                    ++m_imageCount;
                else if (item->kind == MediaKindVideo)
                    ++m_videoCount;
                const int added = m_thumbList.Add(cell.cell);
                if (added < 0) {
                    item->thumbIndex = 0;
                    if (AppState())
                        AppState()->m_nPendingMessage = IDS_CANNOT_CREATE_THUMBNAIL;
                } else {
                    item->thumbIndex = added;
                }
            } else {
                item->kind = MediaKindOther;
                item->thumbIndex = 0;
            }
        }
        m_progressPosition = i + 1;
    }
    if (i >= 0 && i < n && item) {
        SetItemImage(i, m_thumbnailMode == 1 ? item->thumbIndex : item->sysIcon);
        if (m_thumbnailMode == 1 && (kind == MediaKindImage || kind == MediaKindVideo))
            Update(i);
        ++m_nextThumb;
    }
}

bool CFileView::RefreshThumbnail(const QString &path, int index, MediaKind kind)
{
    FileItem *item = GetFileItem(index);
    if (!item)
        return false;
    int width = 0;
    int height = 0;
    const QImage bitmap = LoadImageFile(path, FindExtension(path), &width, &height);
    if (bitmap.isNull())
        return false;
    if (kind == MediaKindImage) {
        DirEntry entry;
        if (ReadDirectoryEntry(path, entry)) {
            item->size = entry.size;
            item->modified = entry.modified;
        }
    }
    width = bitmap.width();
    height = bitmap.height();
    item->width = width;
    item->height = height;
    int rgbWidth = 0;
    int rgbHeight = 0;
    const RgbImage rgb = ImgBitmapToRgb(bitmap, &rgbWidth, &rgbHeight);
    EnsureThumbList();
    const CellStyle &style = m_cellStyle;
    QImage cell(style.cellWidth, style.cellHeight, QImage::Format_RGB32);
    cell.fill(Qt::black);
    const FittedPicture fit = FitThumbnail(rgbWidth, rgbHeight, style, false);
    bool shrunk = false;
    {
        QPainter painter(&cell);
        if (kind == MediaKindVideo)
            painter.fillRect(cell.rect(), ToQColor(style.videoColor));
        else if (kind == MediaKindImage)
            painter.fillRect(cell.rect(), ToQColor(style.imageColor));
        Draw3dRect(
            painter, fit.x - 1, fit.y - 1, fit.width + 2, fit.height + 2, 0x808080, 0xFFFFFF);
        Draw3dRect(painter, 0, 0, style.cellWidth, style.cellHeight, 0xFFFFFF, 0x000000);
        if (!rgb.isNull() && fit.width > 0 && fit.height > 0) {
            std::vector<std::uint8_t> small(static_cast<size_t>(fit.width) * fit.height * 3);
            shrunk = ImgShrink(rgb.data(), rgbWidth, rgbHeight, small.data(), fit.width, fit.height)
                != 0;
            if (shrunk) {
                // In the display's colours, as every other cell: the small copy is converted.
                QImage shown = ImgRgbToBitmap(small.data(), fit.width, fit.height);
                ImgTagProfile(shown, ImgTaggedProfile(bitmap));
                shown = ImgForDisplay(shown);
                shrunk = !shown.isNull();
                if (shrunk)
                    painter.drawImage(QPoint(fit.x, fit.y), shown);
            }
        }
    }
    // The two shared cells are never overwritten: an entry showing one gets a cell of its own.
    if (item->thumbIndex < 2) {
        const int added = m_thumbList.Add(shrunk ? cell : m_pQuestionCell);
        if (added < 0)
            return false;
        item->thumbIndex = added;
        if (m_thumbnailMode == 1)
            SetItemImage(index, added);
        return true;
    }
    return m_thumbList.Replace(item->thumbIndex, shrunk ? cell : m_pQuestionCell);
}

void CFileView::SetVideoCover(int index, int frame)
{
    CApplicationState *state = AppState();
    if (!state)
        return;
    CWaitCursor wait;
    const QString still
        = GetVideoStillPath(VideoStoreName(state->m_strDocDir, state->m_strDocName));
    GrabStill(state->GetDocPath(), still, frame);
    const FileItem *item = GetFileItem(index);
    // A scan lists clips of one name from many folders: only the open one's entry changes.
    if (item && item->name == state->m_strDocName
        && QDir::cleanPath(item->folder) == QDir::cleanPath(state->m_strDocDir)) {
        RefreshThumbnail(still, index, MediaKindVideo);
        if (m_thumbnailMode == 1) {
            Update(index);
            EnsureVisible(index);
        }
    }
}
