/*
 * Tests a thumbnail prefetcher that builds cells on worker threads while the caller goes on with
 * other work. Start queues a list of jobs with a style and a worker count (2 here); a later Start
 * replaces the running one, and Stop ends it. Take(index, path) hands a finished cell out once,
 * and only when both the index and the picture path match a queued job. IsPending reports whether
 * a queued job is still unfinished. The results are checked against BuildThumbnailCell run on the
 * test's own thread with the same style.
 */
#include "support/test_support.h"
#include "thumbnails/thumbbuild.h"
#include "video/testvideo.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

namespace {

// Only the colour fields are set, and the other CellStyle fields keep their defaults; every build
// in this file uses this one style so that prefetched and direct cells can be compared pixel for
// pixel.
CellStyle Style()
{
    CellStyle style;
    style.imageColor = 0x00C0FFFF;
    style.menuColor = 0x00C0C0C0;
    style.btnHighlight = 0x00FFFFFF;
    return style;
}

std::vector<ThumbnailJob> Pictures(const TempFolder &folder, int count)
{
    std::vector<ThumbnailJob> jobs;
    for (int i = 0; i < count; ++i) {
        // Each picture is 30 pixels wider than the one before it (picture 0 is 200 × 150, picture
        // 7 is 410 × 150), so a cell handed out for the wrong job would differ in width.
        QImage image(200 + 30 * i, 150, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 40, 255, 200));
        // Even indices are saved as JPEG and odd ones as PNG, so both decoders are used; the job's
        // extension keeps its leading dot, which the file name format does not use.
        const bool jpeg = i % 2 == 0;
        const QString path = folder.file(QStringLiteral("p%1.%2").arg(i).arg(jpeg ? "jpg" : "png"));
        image.save(path);
        ThumbnailJob job;
        job.index = i;
        job.picturePath = path;
        job.extension = jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png");
        job.kind = MediaKindImage;
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace

TEST(ThumbnailPrefetcher, GivesTheCellsABuildOnThisThreadGives)
{
    TempFolder folder;
    const CellStyle style = Style();
    std::vector<ThumbnailJob> jobs = Pictures(folder, 8);
    // Job 3 is removed from the queue but its file stays on disk, so a Take for it must give
    // nothing: nothing was queued for it.
    const ThumbnailJob missing = jobs[3];
    jobs.erase(jobs.begin() + 3);
    ThumbnailPrefetcher prefetcher;
    prefetcher.Start(jobs, style, 2);
    EXPECT_TRUE(prefetcher.IsRunning());
    QThread::msleep(300);
    int ready = 0;
    for (const ThumbnailJob &job : jobs) {
        const std::optional<ThumbnailCell> cell = prefetcher.Take(job.index, job.picturePath);
        // This is built for every job, ready or not, so each picture is known to be decodable
        // before any prefetched cell is compared with it.
        const ThumbnailCell here = BuildThumbnailCell(job, style);
        ASSERT_TRUE(here.success);
        if (!cell)
            continue;
        ++ready;
        EXPECT_TRUE(cell->success);
        EXPECT_EQ(cell->width, here.width);
        EXPECT_EQ(cell->cell, here.cell) << job.index;
        // Taken once only.
        EXPECT_FALSE(prefetcher.Take(job.index, job.picturePath).has_value());
    }
    EXPECT_GT(ready, 0);
    EXPECT_FALSE(prefetcher.Take(missing.index, missing.picturePath).has_value());
    // There is no job at index 99.
    EXPECT_FALSE(prefetcher.Take(99, missing.picturePath).has_value());
    prefetcher.Stop();
    EXPECT_FALSE(prefetcher.IsRunning());
}

TEST(ThumbnailPrefetcher, AnotherPictureAtTheIndexOrAStopGivesNothing)
{
    TempFolder folder;
    const CellStyle style = Style();
    const std::vector<ThumbnailJob> jobs = Pictures(folder, 30);
    ThumbnailPrefetcher prefetcher;
    prefetcher.Start(jobs, style, 2);
    QThread::msleep(100);
    // Job 0 may already be built, but the path given is job 1's, so the mismatch must give
    // nothing.
    EXPECT_FALSE(prefetcher.Take(0, jobs[1].picturePath).has_value());
    // Stopped while the workers are busy: nothing is left, nothing hangs.
    prefetcher.Stop();
    EXPECT_FALSE(prefetcher.Take(1, jobs[1].picturePath).has_value());
    prefetcher.Start(jobs, style, 2);
    // Starting twice in a row must leave only the second run, and after 500 ms that run must
    // already have finished job 0.
    prefetcher.Start(jobs, style, 2); // a new run replaces the old one
    QThread::msleep(500);
    const std::optional<ThumbnailCell> cell = prefetcher.Take(0, jobs[0].picturePath);
    ASSERT_TRUE(cell.has_value()); // the first job is taken up at once
    EXPECT_TRUE(cell->success);
    EXPECT_EQ(cell->cell, BuildThumbnailCell(jobs[0], style).cell);
}

// A video whose still is missing: the worker grabs it, the caller only asks whether it is done.
TEST(ThumbnailPrefetcher, GrabsMissingVideoStillsOnItsWorkers)
{
    TempFolder folder;
    const QString video = folder.file(QStringLiteral("clip.avi"));
    TestVideoSpec spec;
    spec.frames = 30;
    QString error;
    ASSERT_TRUE(WriteTestVideo(video, spec, &error)) << error.toStdString();
    ThumbnailJob job;
    job.index = 0;
    job.kind = MediaKindVideo;
    job.picturePath = folder.file(QStringLiteral("clip.jpg"));
    job.extension = QStringLiteral(".jpg");
    job.videoPath = video;
    // The still must come from frame 17; ReadFrameCode reads back the frame number coded into the
    // written picture.
    job.grabFrame = 17;
    ThumbnailJob broken = job;
    broken.index = 1;
    broken.picturePath = folder.file(QStringLiteral("broken.jpg"));
    // A text file named .avi, so the grab fails for this job.
    broken.videoPath = folder.write(QStringLiteral("broken.avi"), "not a video");

    ThumbnailPrefetcher prefetcher;
    prefetcher.Start({job, broken}, Style(), 2);
    QElapsedTimer timer;
    timer.start();
    // Polls every 10 ms, for at most 20 s, until neither job is pending.
    while ((prefetcher.IsPending(0) || prefetcher.IsPending(1)) && timer.elapsed() < 20000)
        QThread::msleep(10);
    ASSERT_FALSE(prefetcher.IsPending(0));
    EXPECT_EQ(ReadFrameCode(QImage(job.picturePath)), 17);
    const std::optional<ThumbnailCell> cell = prefetcher.Take(0, job.picturePath);
    ASSERT_TRUE(cell.has_value());
    EXPECT_TRUE(cell->success);
    // A failed grab is left to the caller, which reports it.
    EXPECT_FALSE(prefetcher.IsPending(1));
    EXPECT_FALSE(prefetcher.Take(1, broken.picturePath).has_value());
    // A failed grab writes no picture file.
    EXPECT_FALSE(QFile::exists(broken.picturePath));
    // An index without a job is never pending.
    EXPECT_FALSE(prefetcher.IsPending(7));
}
