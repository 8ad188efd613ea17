// The file list's work on several selected files at once.

#include "panes/browser/fileview.h"

#include "base/application.h"
#include "base/settings.h"
#include "base/strings.h"
#include "imaging/imagefile.h"
#include "panes/browser/fileviewlinks.h"
#include "panes/viewer/savefilter.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

namespace {

int IndexOfPath(const CFileView &view, const QString &path)
{
    const QFileInfo file(path);
    for (int i = 0; i < view.GetItemCount(); ++i) {
        const FileItem *item = view.GetFileItem(i);
        if (item && !item->isDir && item->label == file.fileName()
            && QDir::cleanPath(item->folder) == file.absolutePath())
            return i;
    }
    return -1;
}

// The size and time of files a batch changed, read on its threads.
struct ChangedEntries
{
    std::mutex mutex;
    QHash<QString, DirEntry> entries;
};

// How often finished cells are looked for while some are being made.
constexpr int kRefreshPeriodMs = 15;
// What one look may spend placing finished cells.
constexpr qint64 kPlaceBudgetNs = 8'000'000;

} // namespace

void CFileView::RotateSelectedFiles(int quarterTurns)
{
    const QStringList paths = SelectedFilePaths();
    if (paths.isEmpty() || m_batch->Running())
        return;
    auto changed = std::make_shared<ChangedEntries>();
    m_batch->Start(
        paths,
        [quarterTurns, changed](const QString &path) {
            const BatchResult result = RotatePictureFile(path, quarterTurns);
            DirEntry entry;
            if (result == BatchResult::Done && ReadDirectoryEntry(path, entry)) {
                const std::lock_guard lock(changed->mutex);
                changed->entries.insert(path, entry);
            }
            return result;
        },
        [this, changed](const QString &path) {
            // New facts: the sizes and the time the sort and the tool-tip show, then the cell.
            if (FileItem *item = GetFileItem(IndexOfPath(*this, path))) {
                const std::lock_guard lock(changed->mutex);
                const auto found = changed->entries.constFind(path);
                if (found != changed->entries.constEnd()) {
                    item->size = found->size;
                    item->modified = found->modified;
                }
                QueueCellRefresh(path);
            }
            // The picture on screen shows the file as it is now.
            FileViewLinks::ReloadDocumentIfOpen(path);
        });
}

void CFileView::RefreshSavedImage(const QString &path, int index)
{
    FileItem *item = GetFileItem(index);
    if (!item)
        return;
    DirEntry entry;
    if (ReadDirectoryEntry(path, entry)) {
        item->size = entry.size;
        item->modified = entry.modified;
    }
    QueueCellRefresh(path);
}

void CFileView::QueueCellRefresh(const QString &path)
{
    const int index = IndexOfPath(*this, path);
    const FileItem *item = GetFileItem(index);
    if (!item)
        return;
    EnsureThumbList();
    ThumbnailJob job;
    job.index = index;
    job.kind = MediaKindImage;
    job.picturePath = path;
    job.itemPath = path;
    job.extension = FindExtension(item->name);
    // A file changed again before its cell was made is made once, as it is now.
    std::erase_if(
        m_refreshQueued, [index](const ThumbnailJob &queued) { return queued.index == index; });
    m_refreshQueued.push_back(std::move(job));
    if (m_refreshRunning.empty())
        StartCellRefresh();
}

void CFileView::StartCellRefresh()
{
    m_cellRefresh.Stop();
    m_refreshRunning = std::move(m_refreshQueued);
    m_refreshQueued.clear();
    if (m_refreshRunning.empty())
        return;
    m_cellRefresh.Start(m_refreshRunning, m_cellStyle);
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setInterval(kRefreshPeriodMs);
        connect(m_refreshTimer, &QTimer::timeout, this, &CFileView::PlaceRefreshedCells);
    }
    m_refreshTimer->start();
}

void CFileView::PlaceRefreshedCells()
{
    // A few milliseconds a tick: a long list makes finding each entry again cost something.
    QElapsedTimer clock;
    clock.start();
    for (auto job = m_refreshRunning.begin(); job != m_refreshRunning.end();) {
        if (clock.nsecsElapsed() >= kPlaceBudgetNs)
            return;
        if (m_cellRefresh.IsPending(job->index)) {
            ++job;
            continue;
        }
        std::optional<ThumbnailCell> cell = m_cellRefresh.Take(job->index, job->itemPath);
        const QString path = job->itemPath;
        job = m_refreshRunning.erase(job);
        // The list may have changed meanwhile: the entry is found again by its path.
        const int index = IndexOfPath(*this, path);
        FileItem *item = GetFileItem(index);
        if (!item)
            continue;
        if (!cell) {
            // What only this thread may do (a metafile, a JPEG read again) is done here.
            if (RefreshThumbnail(path, index, MediaKindImage))
                Update(index);
            continue;
        }
        if (!cell->success)
            continue; // an unreadable file keeps the cell it had
        if (cell->loaded) {
            item->width = cell->width;
            item->height = cell->height;
        }
        // The two shared cells are never overwritten: an entry showing one gets a cell of its own.
        if (item->thumbIndex < 2) {
            const int added = m_thumbList.Add(cell->cell);
            if (added < 0)
                continue;
            item->thumbIndex = added;
            if (m_thumbnailMode == 1)
                SetItemImage(index, added);
        } else if (!m_thumbList.Replace(item->thumbIndex, cell->cell)) {
            continue;
        }
        Update(index);
    }
    if (!m_refreshRunning.empty())
        return;
    if (!m_refreshQueued.empty()) {
        StartCellRefresh();
        return;
    }
    m_cellRefresh.Stop();
    m_refreshTimer->stop();
}

void CFileView::SaveSelectedFilesAs()
{
    const QStringList paths = SelectedFilePaths();
    if (paths.isEmpty() || m_batch->Running())
        return;
    Settings &settings = AppSettings();
    FileDialogRequest request;
    request.caption = LoadString(IDS_BATCH_SAVE_CAPTION);
    request.directory = QFileInfo(paths.first()).absolutePath();
    request.filters = SaveFilterEntries();
    request.filterIndex = settings.environment.saveFilterIndex;
    request.fileName = SaveAsPattern(request.filterIndex, QString());
    const FileDialogAnswer answer = Dialogs().saveFile(request);
    if (answer.path.isEmpty())
        return;
    settings.environment.saveFilterIndex = answer.filterIndex;
    // The folder of the answer takes the files; the format is the name's when it names one,
    // else the chosen entry's.
    const QFileInfo chosen(answer.path);
    const QString folder = chosen.absolutePath();
    QString extension = SaveAsExtension(answer.path);
    if (!SavesAsImage(extension))
        extension = SavePatternForEntry(answer.filterIndex).mid(1).toLower();
    if (!SavesAsImage(extension)) {
        AfxMessageBox(IDS_CANNOT_SAVE_FORMAT);
        return;
    }
    auto written = std::make_shared<ChangedEntries>();
    m_batch->Start(
        paths,
        [folder, extension, written](const QString &path) {
            const QString target = ConvertedName(path, folder, extension);
            const BatchResult result = ConvertPictureFile(path, target, extension);
            DirEntry entry;
            if (result == BatchResult::Done && ReadDirectoryEntry(target, entry)) {
                const std::lock_guard lock(written->mutex);
                written->entries.insert(target, entry);
            }
            return result;
        },
        [this, folder, extension, written](const QString &path) {
            // A new file in the folder shown joins the list; its cell follows from the workers.
            const QString target = ConvertedName(path, folder, extension);
            const QString shown = AppState() ? AppState()->m_strCurrentDir : QString();
            if (m_scanMode != 0 || shown.isEmpty() || QDir::cleanPath(shown) != folder)
                return;
            DirEntry entry;
            {
                const std::lock_guard lock(written->mutex);
                const auto found = written->entries.constFind(target);
                if (found == written->entries.constEnd())
                    return;
                entry = *found;
            }
            AddSavedImage(GetItemCount(), target, entry);
        });
}
