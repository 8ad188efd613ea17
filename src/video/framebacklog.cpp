/*
 * Runs FrameBacklog's decoding on a pool thread and hands the frames back on the context's thread.
 * Each Start makes a fresh Job, whose cancelled flag is shared by the pool task and the queued
 * callback. Cancel sets that flag and drops the object's reference to the job, so a late answer is
 * discarded at either check. Decode opens a paused pipeline of its own, seeks to the first frame,
 * then steps one frame at a time, copying each picture. It returns the frames only when the whole
 * range comes out in order.
 */
#include "video/framebacklog.h"

#include "video/frameseek.h"
#include "video/frameskip.h"
#include "video/framestamp.h"
#include "video/gsthelpers.h"

#include <QPointer>
#include <QThreadPool>

#include <gst/app/gstappsink.h>

void FrameBacklog::Start(const QString &path, std::shared_ptr<const FrameIndex> index,
    std::int64_t first, std::int64_t last, QObject *context, Done done)
{
    // Cancel runs first, so a rejected range still stops the previous job and leaves First and
    // Last at −1.
    Cancel();
    if (!index || first < 0 || last < first || last >= index->frameCount())
        return;
    auto job = std::make_shared<Job>();
    m_job = job;
    m_first = first;
    m_last = last;
    QPointer<QObject> guard(context);
    // The task holds the job by shared pointer, so its flag outlives m_job being reset. The
    // QPointer lets it skip the queued call when the context has been destroyed.
    QThreadPool::globalInstance()->start([job, path, index, first, last, guard, done] {
        Frames frames = Decode(path, index, first, last, job->cancelled);
        if (job->cancelled || !guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [job, guard, done, frames = std::move(frames)]() mutable {
                // Cancelled while the answer was on its way.
                if (!job->cancelled && guard)
                    done(std::move(frames));
            },
            Qt::QueuedConnection);
    });
}

void FrameBacklog::Cancel()
{
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
    m_first = m_last = -1;
}

FrameBacklog::Frames FrameBacklog::Decode(const QString &path,
    std::shared_ptr<const FrameIndex> shared, std::int64_t first, std::int64_t last,
    const std::atomic<bool> &cancelled)
{
    Frames none;
    if (!shared || shared->countFrames || !EnsureGStreamer())
        return none;
    const FrameIndex &index = *shared;
    // Declared before the pipeline: their probes run until it has stopped.
    UnreferencedPictureSkipper skipper;
    FrameStamper stamper;
    stamper.SetIndex(shared);
    GError *err = nullptr;
    GstPipelinePtr pipeline(gst_parse_launch(
        "uridecodebin name=decode caps=video/x-raw(ANY) ! videoflip video-direction=auto ! "
        "videoconvert n-threads=2 ! video/x-raw,format=BGRx ! appsink name=frames sync=false "
        "enable-last-sample=false max-buffers=1 wait-on-eos=false",
        &err));
    if (err) {
        g_clear_error(&err);
        return none;
    }
    if (!pipeline)
        return none;
    skipper.Watch(pipeline.get());
    stamper.Watch(pipeline.get());
    GstPtr<GstElement> decode(gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode"));
    GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frames"));
    if (!decode || !sink)
        return none;
    g_object_set(decode.get(), "uri", PathToUri(path).toUtf8().constData(), nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !WaitForState(pipeline.get(), kSeekTimeout, nullptr) || cancelled)
        return none;
    // The seek reports the frame it actually landed on here. The loop below compares that with the
    // frame it expects.
    std::int64_t shown = -1;
    GstSamplePtr sample(SeekPausedToFrame(
        pipeline.get(), sink.get(), index, first, -1, 1.0, -1, &shown, nullptr, &skipper));
    Frames frames;
    frames.first = first;
    // The loop stops on a missing sample, on a step landing on any frame but the next one, or on
    // cancellation. Each of these falls through to the empty result, so a partial range is never
    // handed over. Example: first 10 and last 12 give three images with frames.first = 10.
    for (std::int64_t frame = first; sample && shown == frame && !cancelled; ++frame) {
        // A copy: the sample's memory goes back to the pipeline.
        frames.images.push_back(SampleToImage(sample.get()).copy());
        if (frame == last)
            return frames;
        sample.reset(StepPaused(pipeline.get(), sink.get(), 1, nullptr));
        shown = sample ? SampleFrame(sample.get(), index) : -1;
    }
    return none;
}
