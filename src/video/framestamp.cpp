#include "video/framestamp.h"

#include "video/gsthelpers.h"

struct FrameStamper::Probe
{
    static GstPadProbeReturn OnData(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<FrameStamper *>(data);
        std::lock_guard lock(self->m_mutex);
        if (info->type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                const GstSegment *segment = nullptr;
                gst_event_parse_segment(event, &segment);
                gst_segment_copy_into(segment, &self->m_segment);
                self->m_haveSegment = segment->format == GST_FORMAT_TIME;
            } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
                self->Restart();
            }
            return GST_PAD_PROBE_OK;
        }
        const FrameIndex *index = self->m_index.get();
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!index || !index->restamped() || !buffer || !self->m_haveSegment) {
            ++self->m_passed;
            return GST_PAD_PROBE_OK;
        }
        const GstSegment &segment = self->m_segment;
        std::int64_t picture = self->m_picture >= 0 ? self->m_picture + 1 : -1;
        if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
            std::int64_t found = -1;
            if (!index->groupCodes.empty()) {
                // The group it opens tells which it is: near the picture expected next, or
                // after a flush near where the seek went (joined files repeat time codes).
                GstMapInfo map;
                int code = -1;
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    code = MpegGroupTimeCode(map.data, map.size);
                    gst_buffer_unmap(buffer, &map);
                }
                guint64 near = 0;
                if (picture >= 0 && picture < std::int64_t(index->decodedFrames.size()))
                    near = guint64(index->times[size_t(index->decodedFrames[size_t(picture)])]);
                else if (gst_segment_to_stream_time_full(
                             &segment, GST_FORMAT_TIME, segment.start, &near)
                    <= 0)
                    code = -1;
                if (code >= 0)
                    found = index->GroupPictureAt(code, std::int64_t(near));
            }
            for (GstClockTime t : {GST_BUFFER_PTS(buffer), GST_BUFFER_DTS(buffer)}) {
                guint64 streamTime = 0;
                if (found < 0 && GST_CLOCK_TIME_IS_VALID(t)
                    && gst_segment_to_stream_time_full(&segment, GST_FORMAT_TIME, t, &streamTime)
                        > 0)
                    found = index->KeyPictureAt(std::int64_t(streamTime));
            }
            if (found >= 0) {
                picture = found;
                if (self->m_floor < 0)
                    self->m_floor = index->decodedFrames[size_t(found)];
            }
        }
        if (picture < 0 || picture >= std::int64_t(index->decodedFrames.size()))
            return GST_PAD_PROBE_DROP;
        self->m_picture = picture;
        const std::int64_t frame = index->decodedFrames[size_t(picture)];
        if (frame < self->m_floor)
            return GST_PAD_PROBE_DROP;
        ++self->m_passed;
        guint64 position = 0;
        if (gst_segment_position_from_stream_time_full(
                &segment, GST_FORMAT_TIME, guint64(index->times[size_t(frame)]), &position)
            <= 0)
            return GST_PAD_PROBE_OK;
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_PTS(buffer) = position;
        GST_BUFFER_DURATION(buffer) = guint64(index->frameDuration());
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }

    static void OnElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
    {
        GstPad *sink = VideoDecoderSinkPad(element);
        if (!sink)
            return;
        gst_pad_add_probe(sink,
            GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
                | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
            &Probe::OnData, data, nullptr);
        gst_object_unref(sink);
    }
};

void FrameStamper::Watch(GstElement *pipeline)
{
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&Probe::OnElementAdded), this);
}

void FrameStamper::SetIndex(std::shared_ptr<const FrameIndex> index)
{
    std::lock_guard lock(m_mutex);
    m_index = std::move(index);
    Restart();
}

void FrameStamper::Restart()
{
    m_picture = -1;
    m_floor = -1;
    m_passed = 0;
}
