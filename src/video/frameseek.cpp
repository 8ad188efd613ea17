#include "video/frameseek.h"

#include "video/frameskip.h"
#include "video/gsthelpers.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cstdint>

std::int64_t SampleStreamTime(GstSample *sample)
{
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    const GstSegment *segment = sample ? gst_sample_get_segment(sample) : nullptr;
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return -1;
    guint64 time = GST_BUFFER_PTS(buffer);
    if (segment && segment->format == GST_FORMAT_TIME) {
        guint64 streamTime = 0;
        if (gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME, time, &streamTime) > 0)
            time = streamTime;
    }
    return std::int64_t(time);
}

std::int64_t SampleFrame(GstSample *sample, const FrameIndex &index)
{
    const std::int64_t time = SampleStreamTime(sample);
    return time < 0 ? -1 : index.FrameAt(time);
}

struct ArrivalCounter::Probe
{
    static GstPadProbeReturn OnData(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<ArrivalCounter *>(data);
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP)
                self->m_next = 0;
            return GST_PAD_PROBE_OK;
        }
        if (!self->m_enabled)
            return GST_PAD_PROBE_OK;
        // Only the buffer's metadata is copied when someone else holds it too.
        GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_OFFSET(buffer) = guint64(self->m_next++);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }
};

void ArrivalCounter::Attach(GstElement *sink)
{
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    if (!pad)
        return;
    // A new sink's first frame is the stream's first, with no flush before it.
    m_next = 0;
    gst_pad_add_probe(pad,
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH), &Probe::OnData,
        this, nullptr);
    gst_object_unref(pad);
}

std::int64_t ArrivalCounter::FrameOf(GstSample *sample)
{
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    if (!buffer || GST_BUFFER_OFFSET(buffer) == GST_BUFFER_OFFSET_NONE)
        return -1;
    return std::int64_t(GST_BUFFER_OFFSET(buffer));
}

bool SeekFlushing(GstElement *pipeline, double rate, std::int64_t start, std::int64_t stopTime)
{
    static const GQuark lastStart = g_quark_from_static_string("tovimera-last-seek-start");
    // Stored plus one, so that no data (null) reads as no seek yet.
    const auto last = std::int64_t(reinterpret_cast<std::intptr_t>(
                          g_object_get_qdata(G_OBJECT(pipeline), lastStart)))
        - 1;
    start = std::max<std::int64_t>(0, start);
    // Later, not earlier: a seek shows the frame that ends after it starts.
    if (start == last)
        ++start;
    g_object_set_qdata(G_OBJECT(pipeline), lastStart,
        reinterpret_cast<gpointer>(static_cast<std::intptr_t>(start + 1)));
    return gst_element_seek(pipeline, rate, GST_FORMAT_TIME,
        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, start,
        stopTime < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, stopTime);
}

namespace {

GstSample *PullPreroll(GstElement *appSink, QString *error)
{
    GstSample *sample = gst_app_sink_try_pull_preroll(
        GST_APP_SINK(appSink), GstClockTime(kSeekTimeout.count()) * GST_SECOND);
    if (!sample && error)
        *error = QStringLiteral("The video shows no picture at this position.");
    return sample;
}

bool Seek(
    GstElement *pipeline, double rate, std::int64_t time, std::int64_t stopTime, QString *error)
{
    if (!SeekFlushing(pipeline, rate, time, stopTime)) {
        if (error)
            *error = QStringLiteral("The video cannot be positioned.");
        return false;
    }
    return WaitForState(pipeline, kSeekTimeout, error);
}

} // namespace

GstSample *StepPaused(GstElement *pipeline, GstElement *appSink, std::int64_t count, QString *error)
{
    if (count <= 0)
        return PullPreroll(appSink, error);
    if (!gst_element_send_event(
            pipeline, gst_event_new_step(GST_FORMAT_BUFFERS, guint64(count), 1.0, TRUE, FALSE))) {
        if (error)
            *error = QStringLiteral("The video cannot step.");
        return nullptr;
    }
    return PullPreroll(appSink, error);
}

namespace {

GstSample *SeekPausedOnce(GstElement *pipeline, GstElement *appSink, const FrameIndex &index,
    std::int64_t target, std::int64_t from, double rate, std::int64_t stopTime, std::int64_t *shown,
    QString *error)
{
    const std::int64_t n = index.frameCount();
    if (n < 1)
        return nullptr;
    target = std::clamp<std::int64_t>(target, 0, n - 1);
    if (index.countFrames) {
        // The decoder's times are right only when it starts from the beginning: go on from
        // the frame on screen when it lies before the target, else start over, and count.
        std::int64_t at = from;
        if (from < 0 || from >= target) {
            if (!Seek(pipeline, rate, 0, stopTime, error))
                return nullptr;
            GstSample *first = PullPreroll(appSink, error);
            if (!first || target == 0) {
                *shown = 0;
                return first;
            }
            gst_sample_unref(first);
            at = 0;
        }
        GstSample *sample = StepPaused(pipeline, appSink, target - at, error);
        if (sample)
            *shown = target;
        return sample;
    }
    // Some demuxers (MPEG program streams) land after the time asked for: then seek again
    // further back and count the frames up to the target.
    const std::int64_t fps = std::max<std::int64_t>(1, GST_SECOND / index.frameDuration());
    std::int64_t back = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::int64_t start = std::max<std::int64_t>(0, target - back);
        if (!Seek(pipeline, rate, index.SeekTime(start), stopTime, error))
            return nullptr;
        GstSample *sample = PullPreroll(appSink, error);
        // Restamped pictures before the last key picture are left out: a seek that lands after
        // it reaches the end without a frame. Further back then.
        if (!sample && (!index.restamped() || start == 0))
            return nullptr;
        *shown = sample ? SampleFrame(sample, index) : n;
        if (*shown < 0 || *shown == target)
            return sample;
        if (*shown < target) {
            // Also a decoder that shows an earlier frame (times rounded across the seek point).
            gst_sample_unref(sample);
            sample = StepPaused(pipeline, appSink, target - *shown, error);
            if (sample)
                *shown = SampleFrame(sample, index);
            return sample;
        }
        if (sample)
            gst_sample_unref(sample);
        if (start == 0)
            break;
        back = back == 0 ? std::max(2 * fps, target - index.KeyFrameAtOrBefore(target) + 1)
                         : back * 4;
    }
    // Still beyond: from the very start of the stream.
    if (!Seek(pipeline, rate, 0, stopTime, error))
        return nullptr;
    GstSample *first = PullPreroll(appSink, error);
    if (!first)
        return nullptr;
    const std::int64_t at = std::max<std::int64_t>(0, SampleFrame(first, index));
    if (at >= target) {
        *shown = at;
        return first;
    }
    gst_sample_unref(first);
    GstSample *sample = StepPaused(pipeline, appSink, target - at, error);
    if (sample)
        *shown = SampleFrame(sample, index);
    return sample;
}

} // namespace

GstSample *SeekPausedToFrame(GstElement *pipeline, GstElement *appSink, const FrameIndex &index,
    std::int64_t target, std::int64_t from, double rate, std::int64_t stopTime, std::int64_t *shown,
    QString *error, UnreferencedPictureSkipper *skipper)
{
    // Counting decoded frames cannot leave any out.
    if (!skipper || index.countFrames || index.frameCount() < 1)
        return SeekPausedOnce(pipeline, appSink, index, target, from, rate, stopTime, shown, error);
    target = std::clamp<std::int64_t>(target, 0, index.frameCount() - 1);
    // Half a frame of slack: the decoder's times may round below the index's.
    skipper->SetLimit(index.times[size_t(target)] - index.frameDuration() / 2);
    GstSample *sample
        = SeekPausedOnce(pipeline, appSink, index, target, from, rate, stopTime, shown, error);
    skipper->SetLimit(-1);
    if (sample && *shown == target)
        return sample;
    if (sample)
        gst_sample_unref(sample);
    return SeekPausedOnce(pipeline, appSink, index, target, from, rate, stopTime, shown, error);
}
