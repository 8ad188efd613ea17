/*
 * Decodes the neighbouring pictures on one worker thread, so that stepping to a file can take a
 * finished picture instead of decoding it. Request sets the wanted entries; Run takes the first
 * entry that is neither done nor running, decodes it with the mutex released, stores the result
 * and signals m_finished. Take hands over a finished entry, waits for a running one and drops one
 * not yet started. A picture is handed over only if the file's modification time and size still
 * match those seen at request time.
 */
#include "panes/viewer/imageprefetch.h"

#include "base/mediakind.h"
#include "imaging/codecs/colour.h"
#include "imaging/imagefile.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString FolderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

QImage DecodeImageQuietly(const QString &path, int *width, int *height)
{
    const QString extension = FindExtension(path);
    // JPEG goes through the JPEG loader and gets the file's ICC profile tagged on; width and
    // height are set only when decoding succeeds.
    if (LoadsAsJpeg(extension)) {
        // The damaged-header retry writes a working file: it stays with the viewer's own load.
        QImage bitmap = ImgLoadJpegBitmap(path);
        if (!bitmap.isNull()) {
            ImgTagProfile(bitmap, ImgFileIccProfile(path));
            if (width)
                *width = bitmap.width();
            if (height)
                *height = bitmap.height();
        }
        return bitmap;
    }
    return LoadImageFile(path, extension, width, height);
}

QImage ReducedCopy(const QImage &bitmap, const DisplayLayout &layout)
{
    if (bitmap.isNull() || layout.width <= 0 || layout.height <= 0)
        return {};
    // A copy is made when either side shrinks: a 4000×3000 bitmap in a 1000×750 layout gets one,
    // an 800×600 bitmap in the same layout gets null.
    if (layout.width >= bitmap.width() && layout.height >= bitmap.height())
        return {};
    // Qt's smooth reduction averages every source pixel a target pixel covers.
    return bitmap.scaled(
        layout.width, layout.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ImagePrefetch::ImagePrefetch()
    : m_worker([this] { Run(); })
{ }

ImagePrefetch::~ImagePrefetch()
{
    {
        std::lock_guard lock(m_mutex);
        // Run sees m_stop at its next wait and returns; a decode under way finishes first, and
        // join waits for it.
        m_stop = true;
        m_entries.clear();
    }
    m_wake.notify_all();
    m_worker.join();
}

void ImagePrefetch::Request(const QStringList &paths, const PrefetchArea &area)
{
    {
        std::lock_guard lock(m_mutex);
        // An empty list gives an empty folder, which drops everything if a folder was held.
        const QString folder = paths.isEmpty() ? QString() : FolderOf(paths.first());
        if (folder != m_folder) {
            m_entries.clear();
            m_folder = folder;
        }
        // Keep what is wanted again (a running job finishes into its own entry either way).
        std::erase_if(m_entries, [&](const std::shared_ptr<Entry> &entry) {
            return !paths.contains(entry->path);
        });
        for (const QString &path : paths) {
            if (path.isEmpty())
                continue;
            const bool held = std::any_of(m_entries.cbegin(), m_entries.cend(),
                [&](const std::shared_ptr<Entry> &entry) { return entry->path == path; });
            if (held)
                continue;
            auto entry = std::make_shared<Entry>();
            entry->path = path;
            entry->area = area;
            // Taken now and compared in Take, so a file rewritten meanwhile is decoded again.
            const QFileInfo info(path);
            entry->modified = info.lastModified();
            entry->size = info.size();
            m_entries.push_back(std::move(entry));
        }
    }
    m_wake.notify_all();
}

void ImagePrefetch::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_folder.clear();
}

bool ImagePrefetch::Take(const QString &path, DecodedImage &image)
{
    std::unique_lock lock(m_mutex);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
        [&](const std::shared_ptr<Entry> &entry) { return entry->path == path; });
    if (it == m_entries.end())
        return false;
    std::shared_ptr<Entry> entry = *it;
    // Not started yet: the caller decodes it itself rather than waiting behind the queue.
    if (!entry->done && !entry->running) {
        m_entries.erase(it);
        return false;
    }
    m_finished.wait(lock, [&] { return entry->done || m_stop; });
    std::erase(m_entries, entry);
    const QFileInfo info(path);
    // A decode that failed or a file that changed since the request counts as a miss; the entry is
    // gone either way.
    if (!entry->done || entry->image.bitmap.isNull() || info.lastModified() != entry->modified
        || info.size() != entry->size)
        return false;
    image = std::move(entry->image);
    return true;
}

int ImagePrefetch::HeldCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

void ImagePrefetch::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    // Woken only when a decode finishes.
    m_finished.wait(lock, [&] {
        return std::all_of(m_entries.cbegin(), m_entries.cend(),
            [](const std::shared_ptr<Entry> &entry) { return entry->done; });
    });
}

void ImagePrefetch::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::shared_ptr<Entry> job;
        m_wake.wait(lock, [&] {
            if (m_stop)
                return true;
            for (const auto &entry : m_entries) {
                // Entries are scanned in deque order, so paths earlier in a request are decoded
                // first.
                if (!entry->done && !entry->running) {
                    job = entry;
                    return true;
                }
            }
            return false;
        });
        if (m_stop)
            return;
        job->running = true;
        const QString path = job->path;
        const PrefetchArea area = job->area;
        // The lock is released for the decode so that Request and Take never wait on it.
        lock.unlock();

        DecodedImage image;
        image.path = path;
        image.bitmap = DecodeImageQuietly(path, &image.width, &image.height);
        if (!image.bitmap.isNull()) {
            // The layout uses the area passed at request time, not the current one.
            const DisplayLayout layout = ComputeDisplayLayout(image.width, image.height,
                area.availableWidth, area.availableHeight, area.border, area.autoResize);
            if (area.autoResize)
                image.displayCopy = ReducedCopy(ImgForDisplay(image.bitmap), layout);
            if (area.countHistogram) {
                image.histogram = ComputeHistogram(image.bitmap);
                image.counted = true;
            }
        }

        lock.lock();
        job->image = std::move(image);
        job->running = false;
        job->done = true;
        m_finished.notify_all();
    }
}
