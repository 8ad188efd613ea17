#pragma once

#include "video/frameindex.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Decodes, on a thread of the pool and a pipeline of its own, the frames just before the one a
// paused video shows, so that stepping back finds them decoded. The player's pipeline stays
// where it is.
class FrameBacklog
{
public:
    struct Frames
    {
        std::int64_t first = 0; // the frame number of images.front()
        std::vector<QImage> images; // ascending and without gaps
    };
    // Called on the context's thread with the frames decoded (none when it failed or was
    // cancelled), never once the context is gone.
    using Done = std::function<void(Frames frames)>;

    FrameBacklog() = default;
    ~FrameBacklog() { Cancel(); }
    FrameBacklog(const FrameBacklog &) = delete;
    FrameBacklog &operator=(const FrameBacklog &) = delete;

    // Starts decoding frames first … last (from the key frame before first) of the file, upright
    // as the player shows them; a job under way is cancelled first.
    void Start(const QString &path, std::shared_ptr<const FrameIndex> index, std::int64_t first,
        std::int64_t last, QObject *context, Done done);
    // Stops the job under way: its frames are never handed over.
    void Cancel();
    bool IsRunning() const { return m_job != nullptr; }
    // The frames the job under way will hand over, −1 … −1 when none runs.
    std::int64_t First() const { return m_first; }
    std::int64_t Last() const { return m_last; }

    // Decodes the frames on the calling thread; empty when cancelled or failed.
    static Frames Decode(const QString &path, std::shared_ptr<const FrameIndex> index,
        std::int64_t first, std::int64_t last, const std::atomic<bool> &cancelled);

private:
    struct Job
    {
        std::atomic<bool> cancelled {false};
    };
    std::shared_ptr<Job> m_job;
    std::int64_t m_first = -1;
    std::int64_t m_last = -1;
};
