/*
 * Builds thumbnail cells for pictures and video stills, and prefetches them on worker threads.
 * BuildThumbnailCell resolves a video to its cached JPEG still and rejects non-regular files and
 * unknown types. It then takes the picture from the desktop's shared cache or from
 * LoadThumbnailPicture, and writes decoded pictures back into that cache. ThumbnailPrefetcher
 * keeps one slot per job, found through m_slotOfIndex. Workers claim slots in order under m_mutex,
 * at most kLookahead past what Take has reached, and Take waits for a running slot and hands its
 * result over once.
 */
#include "thumbnails/thumbbuild.h"

#include "base/application.h"
#include "imaging/codecs/colour.h"
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/regularfile.h"
#include "imaging/imagefile.h"
#include "keyframes/keyframefile.h"
#include "listing/filelisting.h"
#include "thumbnails/exifthumb.h"
#include "thumbnails/sharedthumbs.h"
#include "video/framegrabber.h"

#include <QDir>
#include <QFile>

#include <algorithm>

QString GetVideoStillPath(const QString &cacheFolder, const QString &videoName)
{
    QString path = WithSeparator(cacheFolder) + videoName;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // Overwrite the first three characters of the extension, appending what is missing.
    const QString jpg = QStringLiteral("jpg");
    // For example, clip.ts becomes clip.jpg, clip.a becomes clip.jpg, and clip.mpeg becomes
    // clip.jpgg, because only three characters are overwritten and the rest are kept.
    for (int k = 0; k < 3; ++k) {
        const qsizetype at = dot + 1 + k;
        if (at < path.size())
            path[at] = jpg.at(k);
        else
            path += jpg.at(k);
    }
    return path;
}

QString GetVideoStillPath(const QString &videoName)
{
    return GetVideoStillPath(AppSettings().thumbnail.pathName, videoName);
}

ThumbnailPicture LoadThumbnailPicture(
    const QString &path, const QString &extension, int thumbWidth, int thumbHeight, bool *deferred)
{
    ThumbnailPicture picture;
    const bool jpegByName = LoadsAsJpeg(extension);
    const int type = ImgFileType(path);
    // Only a file both named and sniffed as JPEG tries its EXIF thumbnail, and the thumbnail is
    // kept only when it covers the requested area without enlargement.
    if (jpegByName && type == IMG_TYPE_JPEG) {
        // A camera's own thumbnail, when it is large enough, saves decoding the picture.
        ExifThumbnail exif = ReadExifThumbnail(path);
        if (ExifThumbnailCovers(exif.picture, thumbWidth, thumbHeight)) {
            picture.image = std::move(exif.picture);
            picture.width = exif.width;
            picture.height = exif.height;
            picture.fromExif = true;
            return picture;
        }
    }
    // A drawing is drawn at the thumbnail's size, sharp, rather than shrunk.
    if ((jpegByName && type == IMG_TYPE_JPEG) || type == IMG_TYPE_SVG) {
        int width = 0;
        int height = 0;
        const RgbImage rgb = ImgLoadScaled(path, thumbWidth, thumbHeight, &width, &height);
        if (!rgb.isNull()) {
            picture.image = ImgRgbToBitmap(rgb.data(), rgb.width, rgb.height);
            picture.width = width;
            picture.height = height;
            if (!picture.image.isNull())
                return picture;
        }
    }
    // The loader's JPEG retry writes a shared working file and the metafile reader draws text:
    // both stay on the user-interface thread.
    if (deferred
        && (jpegByName || extension == QLatin1String(".emf")
            || extension == QLatin1String(".EMF"))) {
        *deferred = true;
        return picture;
    }
    // In the display's colours, as the scaled load gives them.
    picture.image = ImgForDisplay(LoadImageForCell(
        path, extension, thumbWidth, thumbHeight, &picture.width, &picture.height));
    return picture;
}

ThumbnailCell BuildThumbnailCell(const ThumbnailJob &given, const CellStyle &style, bool onWorker)
{
    ThumbnailCell result;
    ThumbnailJob job = given;
    // A video job is redirected to its still, whose path comes from the key-frame store name in
    // the cache folder. When the still is missing, the video path and cover frame are set so that
    // it can be grabbed.
    if (!job.videoName.isEmpty()) {
        const QString store
            = AdoptKeyFrameStore(job.videoFolder, job.videoName, job.keyFolder, job.cacheFolder);
        job.picturePath = GetVideoStillPath(job.cacheFolder, store);
        job.extension = QStringLiteral(".jpg");
        if (!QFile::exists(job.picturePath)) {
            job.videoPath = WithSeparator(job.videoFolder) + job.videoName;
            job.grabFrame = ReadCoverFrame(store);
        }
    }
    // Only worker calls grab here. A call off a worker with a missing still goes on to the checks
    // below.
    if (onWorker && !job.videoPath.isEmpty() && !QFile::exists(job.picturePath)
        && !WriteVideoStill(job.videoPath, job.picturePath, job.grabFrame, job.frameNumber)) {
        // The tick grabs it again and reports what failed.
        result.deferred = true;
        return result;
    }
    // A FIFO or a device named like a picture must not hold a worker (nor the run) forever.
    if (CheckRegularFile(job.picturePath) != RegularFileCheck::Opened)
        return result;
    if (ImgFileType(job.picturePath) == 0 && !IsKnownImageExtension(job.extension))
        return result;
    // A fresh picture in the desktop's shared cache saves the decode; what we decode goes there.
    const int sharedSize
        = job.kind == MediaKindImage ? SharedThumbnailSize(style.thumbWidth, style.thumbHeight) : 0;
    ThumbnailPicture picture;
    SharedThumbnail shared;
    // sharedSize is 0 for non-image kinds and for cells larger than 256, which skips the shared
    // cache for both reading and writing.
    if (sharedSize > 0 && ReadSharedThumbnail(job.picturePath, sharedSize, shared)) {
        picture.image = std::move(shared.picture);
        picture.width = shared.width;
        picture.height = shared.height;
    } else {
        bool deferred = false;
        // Decodes at no less than the shared entry's size so that the picture can be written back
        // as an entry. For example, a 100 × 75 cell with sharedSize 128 decodes at 128 × 128.
        picture = LoadThumbnailPicture(job.picturePath, job.extension,
            std::max(style.thumbWidth, sharedSize), std::max(style.thumbHeight, sharedSize),
            onWorker ? &deferred : nullptr);
        if (deferred) {
            result.deferred = true;
            return result;
        }
        // A camera's thumbnail is read again as fast as an entry would be: writing one (the
        // PNG encode) would cost more than the cell itself.
        if (sharedSize > 0 && !picture.image.isNull() && !picture.fromExif)
            WriteSharedThumbnail(
                job.picturePath, picture.image, picture.width, picture.height, sharedSize);
    }
    // loaded is set even when the picture is null, so the caller still gets the size. success
    // needs a non-null cell.
    result.loaded = true;
    result.width = picture.width;
    result.height = picture.height;
    if (picture.image.isNull())
        return result;
    result.cell = MakePictureCell(picture.image, picture.width, picture.height, job.kind, style);
    result.success = !result.cell.isNull();
    return result;
}

ThumbnailPrefetcher::~ThumbnailPrefetcher()
{
    Stop();
}

void ThumbnailPrefetcher::Start(std::vector<ThumbnailJob> jobs, const CellStyle &style, int threads)
{
    // Stop first joins any earlier workers and clears their slots, so Start can be called again.
    Stop();
    if (jobs.empty())
        return;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores <= 0)
        cores = 1;
    // A threads value of 0 or less means one worker per core, and the count never exceeds the
    // number of jobs. For example, 3 jobs on 8 cores with threads 0 give 3 workers.
    int count = threads > 0 ? std::min(threads, cores) : cores;
    count = std::min<int>(count, static_cast<int>(jobs.size()));
    m_style = style;
    int highest = 0;
    for (const ThumbnailJob &job : jobs)
        highest = std::max(highest, job.index);
    // Holds -1 for any index with no job. Jobs with a negative index get no slot.
    m_slotOfIndex.assign(static_cast<size_t>(highest) + 1, -1);
    m_slots.reserve(jobs.size());
    for (ThumbnailJob &job : jobs) {
        if (job.index < 0)
            continue;
        m_slotOfIndex[static_cast<size_t>(job.index)] = static_cast<int>(m_slots.size());
        m_slots.push_back(Slot {std::move(job), JobState::Queued, {}});
    }
    m_next = 0;
    m_taken = 0;
    m_stop = false;
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back([this] { Work(); });
}

void ThumbnailPrefetcher::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_done.notify_all();
    // Workers are joined before the slots are cleared, since a returning worker may still hold a
    // reference into m_slots. m_stop is reset afterwards so that the next Start's workers do not
    // exit at once.
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
    m_slots.clear();
    m_slotOfIndex.clear();
    m_next = 0;
    m_taken = 0;
    m_stop = false;
}

void ThumbnailPrefetcher::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Workers claim slots only while m_next is below m_taken + kLookahead, and they wait once
        // every slot has been handed out.
        m_wake.wait(lock, [this] {
            return m_stop
                || (m_next < m_slots.size() && static_cast<int>(m_next) < m_taken + kLookahead);
        });
        if (m_stop)
            return;
        Slot &slot = m_slots[m_next++];
        if (slot.state != JobState::Queued)
            continue;
        slot.state = JobState::Running;
        const ThumbnailJob job = slot.job;
        const CellStyle style = m_style;
        // The job and style are copied and the lock is released for the build, so Take and
        // IsPending do not wait on decoding.
        lock.unlock();
        ThumbnailCell cell = BuildThumbnailCell(job, style, true);
        lock.lock();
        if (m_stop)
            return;
        // Slots never move while workers run, so the reference is still good.
        slot.result = std::move(cell);
        slot.state = JobState::Done;
        m_done.notify_all();
    }
}

bool ThumbnailPrefetcher::IsPending(int index)
{
    std::lock_guard lock(m_mutex);
    if (m_workers.empty() || index < 0 || static_cast<size_t>(index) >= m_slotOfIndex.size())
        return false;
    const int at = m_slotOfIndex[static_cast<size_t>(index)];
    if (at < 0)
        return false;
    const JobState state = m_slots[static_cast<size_t>(at)].state;
    return state == JobState::Queued || state == JobState::Running;
}

std::optional<ThumbnailCell> ThumbnailPrefetcher::Take(int index, const QString &picturePath)
{
    std::unique_lock lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_slotOfIndex.size())
        return std::nullopt;
    const int at = m_slotOfIndex[static_cast<size_t>(index)];
    if (at < 0)
        return std::nullopt;
    Slot &slot = m_slots[static_cast<size_t>(at)];
    // Reaching a slot moves the lookahead window and wakes workers, even when the result is then
    // refused.
    m_taken = std::max(m_taken, at + 1);
    m_wake.notify_all();
    const QString &key = slot.job.itemPath.isEmpty() ? slot.job.picturePath : slot.job.itemPath;
    // A slot whose job no longer names this path (its item path, else its picture path) is
    // dropped.
    if (key != picturePath) {
        slot.state = JobState::Dropped;
        return std::nullopt;
    }
    // A job not yet started is dropped so that no worker builds it, and the call returns nothing
    // at once.
    if (slot.state == JobState::Queued) {
        slot.state = JobState::Dropped;
        return std::nullopt;
    }
    // Waits only for a running job. Stop also ends this wait through m_done.
    m_done.wait(lock, [&] { return m_stop || slot.state != JobState::Running; });
    if (slot.state != JobState::Done || slot.result.deferred) {
        slot.state = JobState::Dropped;
        return std::nullopt;
    }
    // A result is handed over at most once. Later calls for the same index find the slot Dropped
    // and get nothing.
    slot.state = JobState::Dropped;
    return std::move(slot.result);
}
