/*
 * These tests check `KeyFramePictureTaker`, which writes one picture per job (frame and JPEG path)
 * from a video. For each job it reports the job's index and whether the write failed, and ends
 * with `AllDone`. The callbacks arrive while the test thread waits, so `Answers` collects them
 * under a mutex and signals a condition variable. Destroying the taker before `AllDone` stops
 * further reports.
 */
#include "keyframes/keyframepictures.h"
#include "support/test_support.h"
#include "video/clips.h"
#include "video/testvideo.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// What the taker reported, as the strip receives it.
struct Answers
{
    std::mutex mutex;
    std::condition_variable changed;
    // Reports arrive in the order they came in, as pairs of job index and write failure.
    std::vector<std::pair<int, bool>> jobs; // index, write failed
    bool allDone = false;

    // The lambdas capture `this`, so `Answers` must outlive the taker.
    KeyFramePictureTaker::JobDone JobDone()
    {
        return [this](int index, bool writeFailed) {
            std::lock_guard lock(mutex);
            jobs.emplace_back(index, writeFailed);
            changed.notify_all();
        };
    }
    KeyFramePictureTaker::AllDone AllDone()
    {
        return [this] {
            std::lock_guard lock(mutex);
            allDone = true;
            changed.notify_all();
        };
    }
    // This waits up to 60 seconds and returns false if `AllDone` never came.
    bool WaitForAll()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return allDone; });
    }
};

TEST(KeyFramePictureTaker, TakesWhatIsMissingInOrderAndKeepsWhatIsThere)
{
    TempFolder folder;
    const QString video = ClipPath("gst.avi");
    ASSERT_FALSE(video.isEmpty());
    QImage kept(40, 30, QImage::Format_RGB32);
    kept.fill(Qt::magenta);
    const QString keptPath = folder.file(QStringLiteral("kept.jpg"));
    ASSERT_TRUE(kept.save(keptPath, "JPEG"));
    const QByteArray keptBytes = ReadAll(keptPath);
    const QString damaged = folder.write(QStringLiteral("damaged.jpg"), "not a jpeg");
    const QString underAFile = folder.write(QStringLiteral("file"), "x") + QStringLiteral("/x.jpg");
    const std::vector<KeyFramePictureTaker::Job> jobs = {
        {12, folder.file(QStringLiteral("twelve.jpg"))},
        {30, keptPath}, // there already: not taken again
        {40, damaged}, // unreadable: taken again
        {5, underAFile}, // cannot be written
        {-1, folder.file(QStringLiteral("before.jpg"))}, // before the first frame: the first
    };
    Answers answers;
    KeyFramePictureTaker taker(video, jobs, answers.JobDone(), answers.AllDone());
    ASSERT_TRUE(answers.WaitForAll());
    // Every job is reported in index order. The kept and damaged pictures are not failures; only
    // the picture under a regular file (index 3) is.
    EXPECT_EQ(answers.jobs,
        (std::vector<std::pair<int, bool>> {
            {0, false}, {1, false}, {2, false}, {3, true}, {4, false}}));
    EXPECT_EQ(ReadFrameCode(QImage(folder.file(QStringLiteral("twelve.jpg")), "JPEG")), 12);
    EXPECT_EQ(ReadAll(keptPath), keptBytes);
    EXPECT_EQ(ReadFrameCode(QImage(damaged, "JPEG")), 40);
    // Frame -1 is taken as the first frame, 0.
    EXPECT_EQ(ReadFrameCode(QImage(folder.file(QStringLiteral("before.jpg")), "JPEG")), 0);
}

TEST(KeyFramePictureTaker, ACancelledTakerStopsAtTheGrabUnderWay)
{
    TempFolder folder;
    const QString video = ClipPath("gst.avi");
    ASSERT_FALSE(video.isEmpty());
    std::vector<KeyFramePictureTaker::Job> jobs;
    for (int frame = 0; frame < 200; ++frame)
        jobs.push_back({frame, folder.file(QStringLiteral("%1.jpg").arg(frame))});
    Answers answers;
    {
        KeyFramePictureTaker taker(video, jobs, answers.JobDone(), answers.AllDone());
        // The lock is declared after the taker, so it is released before the taker is destroyed at
        // the brace. A callback still waiting for the mutex can then return.
        std::unique_lock lock(answers.mutex);
        ASSERT_TRUE(answers.changed.wait_for(
            lock, std::chrono::seconds(60), [&] { return !answers.jobs.empty(); }));
    }
    // Once the taker is gone nothing more comes.
    const size_t reported = answers.jobs.size();
    EXPECT_LT(reported, jobs.size());
    EXPECT_FALSE(answers.allDone);
    // At most one picture beyond those reported: the grab that was under way when the taker was
    // destroyed.
    EXPECT_LE(QDir(folder.path()).entryList(QDir::Files).size(), qsizetype(reported) + 1);
}

} // namespace
