#include "video/frameskip.h"

#include "video/gsthelpers.h"

#include <gst/gst.h>

#include <cstring>

namespace {

bool IsSliceUnit(int type)
{
    // Coded slices (1–5) and slice extensions (20, other views of the same picture).
    return (type >= 1 && type <= 5) || type == 20;
}

} // namespace

bool IsUnreferencedH264Picture(const std::uint8_t *data, std::size_t size, int nalLengthSize)
{
    if (!data || nalLengthSize < 0 || nalLengthSize > 4)
        return false;
    bool sawSlice = false;
    // Returns false when the unit makes the picture one that is referred to.
    auto unreferenced = [&sawSlice](std::uint8_t header) {
        if ((header & 0x80) != 0)
            return false; // forbidden bit: not a stream we understand
        if (!IsSliceUnit(header & 0x1F))
            return true;
        sawSlice = true;
        return (header & 0x60) == 0;
    };
    if (nalLengthSize > 0) {
        std::size_t at = 0;
        while (at < size) {
            if (size - at < std::size_t(nalLengthSize))
                return false;
            std::size_t length = 0;
            for (int i = 0; i < nalLengthSize; ++i)
                length = (length << 8) | data[at + std::size_t(i)];
            at += std::size_t(nalLengthSize);
            if (length == 0 || length > size - at)
                return false;
            if (!unreferenced(data[at]))
                return false;
            at += length;
        }
        return sawSlice;
    }
    // Start codes: 00 00 01 before every unit (a fourth leading zero is allowed).
    bool sawStart = false;
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        sawStart = true;
        if (!unreferenced(data[i + 3]))
            return false;
        i += 2;
    }
    return sawStart && sawSlice;
}

int H264NalLengthSize(const GstCaps *caps)
{
    if (!caps || gst_caps_get_size(caps) < 1)
        return -1;
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    if (!gst_structure_has_name(s, "video/x-h264"))
        return -1;
    const gchar *format = gst_structure_get_string(s, "stream-format");
    if (format && std::strcmp(format, "byte-stream") == 0)
        return 0;
    const GValue *codecData = gst_structure_get_value(s, "codec_data");
    if (!codecData || !GST_VALUE_HOLDS_BUFFER(codecData))
        return format ? -1 : 0; // no codec data and no format: start codes
    GstBuffer *buffer = gst_value_get_buffer(codecData);
    std::uint8_t head[5] = {};
    // avcC: version 1, profile, compatibility, level, then 6 bits set and lengthSizeMinusOne.
    if (!buffer || gst_buffer_extract(buffer, 0, head, sizeof head) != sizeof head || head[0] != 1)
        return -1;
    return (head[4] & 0x03) + 1;
}

struct UnreferencedPictureSkipper::Probe
{
    static GstPadProbeReturn OnData(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<UnreferencedPictureSkipper *>(data);
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
                GstCaps *caps = nullptr;
                gst_event_parse_caps(event, &caps);
                self->m_nalLengthSize = H264NalLengthSize(caps);
            }
            return GST_PAD_PROBE_OK;
        }
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const std::int64_t limit = self->m_limit;
        const int nalLengthSize = self->m_nalLengthSize;
        if (limit < 0 || nalLengthSize < 0 || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer)
            || !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
            return GST_PAD_PROBE_OK;
        if (!ShownBefore(pad, GST_BUFFER_PTS(buffer), limit))
            return GST_PAD_PROBE_OK;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        const bool drop = IsUnreferencedH264Picture(map.data, map.size, nalLengthSize);
        gst_buffer_unmap(buffer, &map);
        if (!drop)
            return GST_PAD_PROBE_OK;
        ++self->m_dropped;
        return GST_PAD_PROBE_DROP;
    }

    // Whether a buffer time lies before the limit, in stream time as the index counts it.
    static bool ShownBefore(GstPad *pad, GstClockTime pts, std::int64_t limit)
    {
        GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        if (!event)
            return false;
        const GstSegment *segment = nullptr;
        gst_event_parse_segment(event, &segment);
        guint64 streamTime = 0;
        const bool known = segment && segment->format == GST_FORMAT_TIME
            && gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME, pts, &streamTime) > 0;
        gst_event_unref(event);
        return known && streamTime < guint64(limit);
    }

    static void OnElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
    {
        GstPad *sink = VideoDecoderSinkPad(element);
        if (!sink)
            return;
        gst_pad_add_probe(sink,
            GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            &Probe::OnData, data, nullptr);
        gst_object_unref(sink);
    }
};

void UnreferencedPictureSkipper::Watch(GstElement *pipeline)
{
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&Probe::OnElementAdded), this);
}
