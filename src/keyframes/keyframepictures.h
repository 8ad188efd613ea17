#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Takes the missing pictures of a strip's key frames beside the user-interface thread, one
// after the other through one opened video, so that a long list neither blocks the window nor
// outlives the video it belongs to.
class KeyFramePictureTaker
{
public:
    struct Job
    {
        std::int64_t frame = 0;
        QString picturePath;
    };
    // Called on the taker's thread after each job in order: its index, and whether a picture
    // was grabbed but could not be written. Not called for jobs after a Cancel.
    using JobDone = std::function<void(int index, bool writeFailed)>;
    // Called on the taker's thread once every job is done (not after a Cancel).
    using AllDone = std::function<void()>;

    KeyFramePictureTaker(
        const QString &videoPath, std::vector<Job> jobs, JobDone jobDone, AllDone allDone);
    // Cancels and waits for the grab under way.
    ~KeyFramePictureTaker();
    KeyFramePictureTaker(const KeyFramePictureTaker &) = delete;
    KeyFramePictureTaker &operator=(const KeyFramePictureTaker &) = delete;

    void Cancel() { m_cancelled = true; }

private:
    void Run();

    QString m_videoPath;
    std::vector<Job> m_jobs;
    JobDone m_jobDone;
    AllDone m_allDone;
    std::atomic<bool> m_cancelled {false};
    std::thread m_thread;
};
