#pragma once

#include "base/mediakind.h"
#include "thumbnails/thumbcell.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The cache path of a video's still: the cache folder, the name, and the extension turned into
// "jpg". Empty for a name without a dot.
QString GetVideoStillPath(const QString &videoName);
QString GetVideoStillPath(const QString &cacheFolder, const QString &videoName);

// A picture loaded for a thumbnail: possibly reduced (image), and the picture's own size.
struct ThumbnailPicture
{
    QImage image;
    int width = 0;
    int height = 0;
    bool fromExif = false; // the camera's own thumbnail, not a decode of the picture
};

// Loads a picture for a cell of the given thumbnail area, decoding JPEG files only as large as
// the area needs. Null image when the file cannot be loaded. On a worker thread (deferred
// given) what only the user-interface thread may do (the JPEG retry copy, metafiles) is not
// done: *deferred becomes true instead.
ThumbnailPicture LoadThumbnailPicture(const QString &path, const QString &extension, int thumbWidth,
    int thumbHeight, bool *deferred = nullptr);

// One entry's cell, from a picture file that exists.
struct ThumbnailJob
{
    int index = -1;
    QString picturePath;
    QString extension; // what the fallback extension test and the loader are given
    MediaKind kind = MediaKindOther;
    // A video whose still (picturePath) is missing: the worker grabs it first, frame grabFrame
    // (−1: the default of frameNumber parts).
    QString videoPath;
    int grabFrame = -1;
    int frameNumber = 2;
    // A video whose still the worker finds itself (no file-system call on the interface
    // thread): its folder and name, the key-frame and the cache folders.
    QString videoFolder;
    QString videoName;
    QString keyFolder;
    QString cacheFolder;
    // The list entry the job is for, what a take checks (the picture path when empty).
    QString itemPath;
};

struct ThumbnailCell
{
    bool success = false;
    bool loaded = false; // the loader ran (width and height are its answer)
    bool deferred = false; // left for the user-interface thread
    QImage cell;
    int width = 0; // the picture's own size (0 when not loaded)
    int height = 0;
};

// Content test, load and drawing of one cell: what a builder step does once the picture file
// is known to open. With onWorker, defers what only the user-interface thread may do.
ThumbnailCell BuildThumbnailCell(
    const ThumbnailJob &job, const CellStyle &style, bool onWorker = false);

// Decodes a run's pictures ahead of the builder's ticks on a few worker threads, in list
// order and a bounded distance ahead. The ticks take finished cells by index; what is not
// ready is built by the caller, as without workers.
class ThumbnailPrefetcher
{
public:
    ThumbnailPrefetcher() = default;
    ~ThumbnailPrefetcher();
    ThumbnailPrefetcher(const ThumbnailPrefetcher &) = delete;
    ThumbnailPrefetcher &operator=(const ThumbnailPrefetcher &) = delete;

    // Starts threads (at most one per core, at most threads) over the jobs.
    void Start(std::vector<ThumbnailJob> jobs, const CellStyle &style, int threads = 0);
    // Stops the threads and forgets every job and result.
    void Stop();
    bool IsRunning() const { return !m_workers.empty(); }

    // The cell of the job at index for that picture: waits when a worker is decoding it, gives
    // nothing when it was not started (the caller builds it itself; the job is dropped).
    std::optional<ThumbnailCell> Take(int index, const QString &picturePath);
    // Whether a worker is still to deliver the job at index (queued, being decoded, or a video's
    // still being grabbed): the tick leaves it for a later one instead of waiting.
    bool IsPending(int index);

    // Lookahead: how many jobs past the last one taken the workers may run. A tick takes every
    // finished cell, so the workers may run well ahead of it (cells are small).
    static constexpr int kLookahead = 256;

private:
    enum class JobState { Queued, Running, Done, Dropped };
    struct Slot
    {
        ThumbnailJob job;
        JobState state = JobState::Queued;
        ThumbnailCell result;
    };

    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake; // workers wait for room
    std::condition_variable m_done; // the taker waits for a running job
    std::vector<Slot> m_slots;
    std::vector<int> m_slotOfIndex; // list index → slot, -1 when none
    size_t m_next = 0; // next slot a worker looks at
    int m_taken = 0; // slots up to here have been asked for
    bool m_stop = false;
    CellStyle m_style;
    std::vector<std::thread> m_workers;
};
