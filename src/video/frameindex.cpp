#include "video/frameindex.h"

#include "video/firstpicture.h"
#include "video/gsthelpers.h"

#include <gst/base/gsttypefindhelper.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

namespace {

struct Packet
{
    std::int64_t pts; // stream time, −1 when the packet has none
    std::int64_t dts; // stream time, −1 when the packet has none
    std::int64_t duration; // −1 when unknown
    bool key;
    int temporalReference; // MPEG-1/2 pictures: display place within the group; else -1
    bool groupStart; // an MPEG-1/2 group of pictures starts here
    int groupCode; // and the time code of its group header; -1 for none
    int pictureType; // MPEG-4 Part 2: 0 I, 1 P, 2 B, 3 S; -1 not parsed; -2 not one picture
};

// The coding type of the one picture (VOP) of an MPEG-4 Part 2 access unit; -2 when it holds
// none or more than one (packed B-frames), which leaves the display order unknown.
int ParseMpeg4Picture(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return -2;
    int type = -2;
    int count = 0;
    const guint8 *d = map.data;
    for (gsize i = 0; i + 4 < map.size; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB6) {
            type = d[i + 4] >> 6;
            ++count;
            i += 4;
        }
    }
    gst_buffer_unmap(buffer, &map);
    return count == 1 ? type : -2;
}

// Display order from decode order for pictures whose references (I, P, S) are shown only
// when the next reference arrives and whose B pictures are shown at once: the frame number of
// each picture in decode order.
std::vector<std::int64_t> DisplayOrderFromTypes(const std::vector<int> &types)
{
    std::vector<std::int64_t> frames(types.size(), -1);
    std::int64_t next = 0;
    std::int64_t pendingReference = -1;
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == 2) {
            frames[i] = next++;
            continue;
        }
        if (pendingReference >= 0)
            frames[size_t(pendingReference)] = next++;
        pendingReference = std::int64_t(i);
    }
    if (pendingReference >= 0)
        frames[size_t(pendingReference)] = next++;
    return frames;
}

// The picture header of an MPEG-1/2 video access unit: its temporal reference (display order
// within the group of pictures) and whether a group header comes first.
void ParseMpegPicture(
    GstBuffer *buffer, int *temporalReference, bool *groupStart, int *groupCode = nullptr)
{
    *temporalReference = -1;
    *groupStart = false;
    if (groupCode)
        *groupCode = -1;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const guint8 *d = map.data;
    for (gsize i = 0; i + 7 < map.size; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1)
            continue;
        if (d[i + 3] == 0xB8) {
            *groupStart = true;
            if (groupCode)
                *groupCode = MpegGroupTimeCode(d + i + 4);
        } else if (d[i + 3] == 0x00) {
            *temporalReference = (d[i + 4] << 2) | (d[i + 5] >> 6);
            break;
        }
    }
    gst_buffer_unmap(buffer, &map);
}

struct Collector
{
    std::atomic<std::int64_t> bytesRead {0}; // bytes the source has given
    std::mutex mutex;
    GstElement *pipeline = nullptr;
    GstPad *videoPad = nullptr;
    GstSegment segment;
    std::vector<Packet> packets;
    // The buffers' own times of the packets since the last segment (PTS, DTS).
    std::vector<std::pair<GstClockTime, GstClockTime>> recentTimes;
    GstCaps *videoCaps = nullptr;
    bool mpegVideo = false; // MPEG-1/2 elementary video: pictures carry their display order
    bool mpeg4Video = false; // MPEG-4 Part 2: pictures carry their coding type
    std::atomic<std::uint64_t> progress {0}; // buffers seen on any stream
    bool hasAudio = false;
};

// A buffer time as stream time (what seeks and positions count in); −1 for none.
std::int64_t StreamTime(const GstSegment &segment, GstClockTime t)
{
    if (!GST_CLOCK_TIME_IS_VALID(t))
        return -1;
    if (segment.format != GST_FORMAT_TIME)
        return std::int64_t(t);
    guint64 streamTime = 0;
    const int sign = gst_segment_to_stream_time_full(&segment, GST_FORMAT_TIME, t, &streamTime);
    return sign >= 0 ? std::int64_t(streamTime) : -std::int64_t(streamTime);
}

GstPadProbeReturn OnFileData(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *collector = static_cast<Collector *>(data);
    if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
        ++collector->progress;
        // Demuxers that pull also look at the end first: the bytes read in all, not the
        // furthest place, tell how far the reading has come.
        collector->bytesRead += std::int64_t(gst_buffer_get_size(buffer));
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnOtherData(GstPad *, GstPadProbeInfo *, gpointer data)
{
    ++static_cast<Collector *>(data)->progress;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnVideoData(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *collector = static_cast<Collector *>(data);
    ++collector->progress;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER)
            && gst_buffer_get_size(buffer) == 0)
            return GST_PAD_PROBE_OK;
        std::lock_guard lock(collector->mutex);
        int temporalReference = -1;
        bool groupStart = false;
        int groupCode = -1;
        if (collector->mpegVideo)
            ParseMpegPicture(buffer, &temporalReference, &groupStart, &groupCode);
        const int pictureType = collector->mpeg4Video ? ParseMpeg4Picture(buffer) : -1;
        const GstSegment &segment = collector->segment;
        collector->recentTimes.emplace_back(GST_BUFFER_PTS(buffer), GST_BUFFER_DTS(buffer));
        collector->packets.push_back({StreamTime(segment, GST_BUFFER_PTS(buffer)),
            StreamTime(segment, GST_BUFFER_DTS(buffer)),
            GST_BUFFER_DURATION_IS_VALID(buffer) ? std::int64_t(GST_BUFFER_DURATION(buffer)) : -1,
            !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT), temporalReference,
            groupStart, groupCode, pictureType});
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            std::lock_guard lock(collector->mutex);
            // A segment that follows packets without a flush and starts no new period (same
            // base) corrects their times (Matroska first counts from the video's first block,
            // then from the earliest of all streams): those it covers take its times, which
            // are what every seek gives.
            const size_t first = collector->packets.size() - collector->recentTimes.size();
            const bool correction = segment->base == collector->segment.base
                && segment->rate == collector->segment.rate;
            for (size_t i = 0; correction && i < collector->recentTimes.size(); ++i) {
                const auto [pts, dts] = collector->recentTimes[i];
                if (!GST_CLOCK_TIME_IS_VALID(pts) || pts < segment->start
                    || (GST_CLOCK_TIME_IS_VALID(segment->stop) && pts >= segment->stop))
                    continue;
                Packet &packet = collector->packets[first + i];
                packet.pts = StreamTime(*segment, pts);
                packet.dts = StreamTime(*segment, dts);
            }
            collector->recentTimes.clear();
            gst_segment_copy_into(segment, &collector->segment);
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            std::lock_guard lock(collector->mutex);
            gst_caps_replace(&collector->videoCaps, caps);
            const GstStructure *s = gst_caps_get_structure(caps, 0);
            int version = 0;
            collector->mpegVideo = gst_structure_has_name(s, "video/mpeg")
                && gst_structure_get_int(s, "mpegversion", &version)
                && (version == 1 || version == 2);
            collector->mpeg4Video = (gst_structure_has_name(s, "video/mpeg") && version == 4)
                || gst_structure_has_name(s, "video/x-xvid")
                || (gst_structure_has_name(s, "video/x-divx")
                    && gst_structure_get_int(s, "divxversion", &version) && version >= 4);
        }
    }
    return GST_PAD_PROBE_OK;
}

void OnPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    auto *collector = static_cast<Collector *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar *name = caps && !gst_caps_is_empty(caps)
        ? gst_structure_get_name(gst_caps_get_structure(caps, 0))
        : "";
    const bool video = g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/");
    const bool audio = g_str_has_prefix(name, "audio/");
    if (caps)
        gst_caps_unref(caps);
    // Every stream goes to a sink that drops it; only the first video stream is looked at.
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(collector->pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    {
        std::lock_guard lock(collector->mutex);
        if (audio)
            collector->hasAudio = true;
        if (video && !collector->videoPad) {
            collector->videoPad = pad;
            gst_pad_add_probe(pad,
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                OnVideoData, collector, nullptr);
        } else {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnOtherData, collector, nullptr);
        }
    }
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// Whether an MPEG program stream (also inside a VCD's sectors) ends inside its last video
// packet: the file was cut short and its last picture lacks data.
bool ProgramStreamCutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, 256 << 10);
    if (!file.seek(size - tail))
        return false;
    const QByteArray bytes = file.read(tail);
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qint64 i = bytes.size() - 6; i >= 0; --i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (d[i + 3] & 0xF0) == 0xE0) {
            const qint64 length = (qint64(d[i + 4]) << 8) | d[i + 5];
            return i + 6 + length > bytes.size();
        }
    }
    return false;
}

const char *DemuxerFor(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "parsebin";
    const QByteArray head = file.read(4096);
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps *caps = gst_type_find_helper_for_data(nullptr,
        reinterpret_cast<const guint8 *>(head.constData()), gsize(head.size()), &probability);
    const char *demuxer = "parsebin";
    if (caps && probability >= GST_TYPE_FIND_LIKELY) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        if (gst_structure_has_name(s, "video/quicktime"))
            demuxer = "qtdemux";
        else if (gst_structure_has_name(s, "video/x-msvideo"))
            demuxer = "avidemux";
    }
    if (caps)
        gst_caps_unref(caps);
    return demuxer;
}

} // namespace

std::int64_t FrameIndex::frameDuration() const
{
    if (fpsNumerator > 0 && fpsDenominator > 0)
        return std::int64_t(
            gst_util_uint64_scale(GST_SECOND, guint64(fpsDenominator), guint64(fpsNumerator)));
    if (times.size() >= 2)
        return std::max<std::int64_t>(
            1, (times.back() - times.front()) / std::int64_t(times.size() - 1));
    return 40 * GST_MSECOND;
}

std::int64_t FrameIndex::FrameAt(std::int64_t streamTime) const
{
    if (times.empty())
        return 0;
    const std::int64_t slack = frameDuration() / 2;
    const auto it = std::upper_bound(times.begin(), times.end(), streamTime + slack);
    return it == times.begin() ? 0 : std::int64_t(it - times.begin()) - 1;
}

std::int64_t FrameIndex::SeekTime(std::int64_t n) const
{
    if (times.empty())
        return 0;
    n = std::clamp<std::int64_t>(n, 0, frameCount() - 1);
    const std::int64_t time = times[size_t(n)];
    if (n == 0)
        return time;
    // Never as far as the frame's own end.
    const std::int64_t latest = n + 1 < frameCount()
        ? std::min(times[size_t(n + 1)], time + frameDuration()) - 1
        : time + frameDuration() - 1;
    return std::clamp(times[size_t(n - 1)] + frameDuration(), time, std::max(time, latest));
}

std::int64_t FrameIndex::KeyFrameAtOrBefore(std::int64_t n) const
{
    const auto it = std::upper_bound(keyFrames.begin(), keyFrames.end(), n);
    return it == keyFrames.begin() ? 0 : *(it - 1);
}

std::int64_t FrameIndex::GroupPictureAt(int timeCode, std::int64_t near) const
{
    // Parts joined into one file each count their time codes from zero: of the groups with
    // the code, the one nearest the time asked for.
    std::int64_t best = -1;
    std::int64_t bestDistance = 0;
    for (const Stamp &code : groupCodes) {
        if (code.time != timeCode)
            continue;
        const std::int64_t frame = decodedFrames[size_t(code.picture)];
        const std::int64_t distance = std::abs(times[size_t(frame)] - near);
        if (best < 0 || distance < bestDistance) {
            best = code.picture;
            bestDistance = distance;
        }
    }
    return best;
}

std::int64_t FrameIndex::KeyPictureAt(std::int64_t streamTime) const
{
    const std::int64_t slack = frameDuration() / 4;
    const auto it = std::lower_bound(keyStamps.begin(), keyStamps.end(), streamTime - slack,
        [](const Stamp &s, std::int64_t t) { return s.time < t; });
    if (it == keyStamps.end() || it->time > streamTime + slack)
        return -1;
    return it->picture;
}

int FrameIndex::displayWidth() const
{
    if (pixelAspectNumerator <= 0 || pixelAspectDenominator <= 0)
        return width;
    return int(std::llround(double(width) * pixelAspectNumerator / pixelAspectDenominator));
}

int MpegGroupTimeCode(const unsigned char *header)
{
    // drop flag, hours, minutes, marker, seconds, pictures: the first 25 bits.
    return int(((quint32(header[0]) << 24) | (quint32(header[1]) << 16)
                   | (quint32(header[2]) << 8) | header[3])
        >> 7);
}

int MpegGroupTimeCode(const unsigned char *data, std::size_t size)
{
    for (std::size_t i = 0; i + 7 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (data[i + 3] == 0xB8)
            return MpegGroupTimeCode(data + i + 4);
        if (data[i + 3] == 0x00)
            break; // the picture: no group header before it
    }
    return -1;
}

bool BuildFrameIndex(const QString &path, FrameIndex *index, QString *error,
    std::chrono::milliseconds stallLimit, const std::function<void(int permille)> &progress)
{
    *index = FrameIndex();
    if (!EnsureGStreamer(error))
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        if (error)
            *error = QStringLiteral("The file cannot be opened.");
        return false;
    }
    if (info.size() == 0) {
        if (error)
            *error = QStringLiteral("The file is empty.");
        return false;
    }
    GstPipelinePtr pipeline(gst_pipeline_new("frame-index"));
    GstElement *source = gst_element_factory_make("filesrc", nullptr);
    // QuickTime and AVI files carry every frame's time and key flag in their tables: their
    // demuxer alone is enough and much cheaper than parsing every picture. Other containers go
    // through parsebin, whose parsers fill in what the container leaves out.
    GstElement *parse = gst_element_factory_make(DemuxerFor(path), nullptr);
    if (!source || !parse) {
        if (source)
            gst_object_unref(source);
        if (parse)
            gst_object_unref(parse);
        if (error)
            *error = QStringLiteral("GStreamer's base plug-ins are missing.");
        return false;
    }
    g_object_set(source, "location", path.toLocal8Bit().constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, parse, nullptr);
    gst_element_link(source, parse);
    Collector collector;
    {
        GstPtr<GstPad> sourcePad(gst_element_get_static_pad(source, "src"));
        gst_pad_add_probe(sourcePad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnFileData, &collector, nullptr);
    }
    collector.pipeline = pipeline.get();
    gst_segment_init(&collector.segment, GST_FORMAT_TIME);
    g_signal_connect(parse, "pad-added", G_CALLBACK(OnPadAdded), &collector);

    bool ok = gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    bool stalled = false;
    int reported = -1;
    QString failure;
    if (ok) {
        // Damaged files can stall a demuxer without an error: give up when nothing moves for
        // a while, whatever the total time a long file needs. An index cut short is no index.
        GstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
        auto lastMove = std::chrono::steady_clock::now();
        std::uint64_t seen = 0;
        const std::int64_t fileSize = info.size();
        for (;;) {
            if (progress) {
                const int permille = int(std::clamp<std::int64_t>(
                    collector.bytesRead * 1000 / std::max<std::int64_t>(1, fileSize), 0, 1000));
                if (permille != reported)
                    progress(reported = permille);
            }
            GstMessagePtr message(gst_bus_timed_pop_filtered(
                bus.get(), 50 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
            if (message) {
                ok = GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS;
                if (!ok)
                    failure = MessageText(message.get());
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (collector.progress != seen) {
                seen = collector.progress;
                lastMove = now;
            }
            if (now - lastMove > stallLimit) {
                ok = false;
                stalled = true;
                failure = QStringLiteral("The file cannot be read to its end.");
                break;
            }
        }
    } else {
        WaitForEos(pipeline.get(), std::chrono::milliseconds(200), &failure);
    }
    // Stop the streaming threads before the collector goes away.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);

    std::lock_guard lock(collector.mutex);
    GstCaps *caps = collector.videoCaps;
    collector.videoCaps = nullptr;
    if (ok && progress && reported != 1000)
        progress(1000);
    // A demuxer that fails on damage has given all the pictures before it: the stream plays to
    // its last whole picture. One that stalled may have left any part unread.
    if (stalled || (!ok && collector.packets.empty())) {
        if (caps)
            gst_caps_unref(caps);
        if (error)
            *error = failure.isEmpty() ? QStringLiteral("The file cannot be read.") : failure;
        return false;
    }
    if (!collector.videoPad || collector.packets.empty()) {
        if (caps)
            gst_caps_unref(caps);
        if (error)
            *error = QStringLiteral("The file holds no video stream.");
        return false;
    }
    if (caps) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &index->width);
        gst_structure_get_int(s, "height", &index->height);
        int n = 0, d = 1;
        if (gst_structure_get_fraction(s, "framerate", &n, &d) && n > 0 && d > 0) {
            index->fpsNumerator = n;
            index->fpsDenominator = d;
        }
        if (gst_structure_get_fraction(s, "pixel-aspect-ratio", &n, &d) && n > 0 && d > 0) {
            index->pixelAspectNumerator = n;
            index->pixelAspectDenominator = d;
        }
        gst_caps_unref(caps);
    }
    index->hasAudio = collector.hasAudio;

    struct Frame
    {
        std::int64_t time;
        bool key;
        std::int64_t picture; // place in decode order
    };
    std::vector<Frame> frames;
    const std::int64_t step = index->fpsNumerator > 0
        ? std::int64_t(gst_util_uint64_scale(
            GST_SECOND, guint64(index->fpsDenominator), guint64(index->fpsNumerator)))
        : 40 * GST_MSECOND;
    std::vector<Packet> &packets = collector.packets;
    // MPEG-1/2 program streams stamp only some pictures; their display order comes from the
    // pictures' temporal references, and the stamped ones fix the times of the others.
    std::vector<std::int64_t> place;
    bool ordered = false;
    bool anyMissing
        = std::any_of(packets.begin(), packets.end(), [](const Packet &p) { return p.pts < 0; });
    const auto orderByReferences = [&] {
        place.assign(packets.size(), -1);
        std::vector<bool> taken(packets.size(), false);
        std::int64_t groupBase = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (packets[i].groupStart)
                groupBase = std::int64_t(i);
            const std::int64_t k = groupBase + packets[i].temporalReference;
            if (k < 0 || k >= std::int64_t(packets.size()) || taken[size_t(k)])
                return false;
            taken[size_t(k)] = true;
            place[i] = k;
        }
        return true;
    };
    if (anyMissing && std::all_of(packets.begin(), packets.end(), [](const Packet &p) {
            return p.temporalReference >= 0;
        })) {
        // A stream cut short ends in a picture without all its data: it goes, and so do the
        // pictures shown after the missing ones (also when the cut fell between packets).
        if (ProgramStreamCutShort(path) && packets.size() > 1)
            packets.pop_back();
        ordered = orderByReferences();
        std::vector<Packet> dropped;
        for (int cut = 4; !ordered && cut > 0 && packets.size() > 1; --cut) {
            dropped.push_back(packets.back());
            packets.pop_back();
            ordered = orderByReferences();
        }
        if (!ordered)
            packets.insert(packets.end(), dropped.rbegin(), dropped.rend());
    }
    // MPEG-4 Part 2 in AVI: the demuxer stamps pictures in decode order (only the key ones
    // when the file has its index, all of them as key pictures when it has lost it); their
    // coding types give the display order and the key pictures.
    const bool allTyped = !packets.empty()
        && std::all_of(
            packets.begin(), packets.end(), [](const Packet &p) { return p.pictureType >= 0; });
    const bool decodeOrderStamps = allTyped
        && std::all_of(packets.begin(), packets.end(),
            [](const Packet &p) { return p.pts >= 0 && p.pts == p.dts; })
        && std::any_of(packets.begin(), packets.end(), [](const Packet &p) {
               return p.pictureType == 2;
           });
    const bool typed = !ordered && allTyped && (anyMissing || decodeOrderStamps);
    if (typed && decodeOrderStamps) {
        // Most likely cut short: the last reference picture's place depends on B pictures
        // that may be lost (and its data may be incomplete), so it goes with those after it.
        auto last = std::find_if(packets.rbegin(), packets.rend(),
            [](const Packet &p) { return p.pictureType != 2; });
        if (last != packets.rend() && std::next(last) != packets.rend())
            packets.erase(std::prev(last.base()), packets.end());
    }
    if (typed) {
        for (Packet &p : packets)
            p.key = p.pictureType == 0;
    }
    if (ordered) {
        frames.assign(packets.size(), Frame {0, false, -1});
        std::vector<std::int64_t> known(packets.size(), -1);
        for (size_t i = 0; i < packets.size(); ++i) {
            frames[size_t(place[i])].key = packets[i].key;
            frames[size_t(place[i])].picture = std::int64_t(i);
            if (packets[i].pts >= 0)
                known[size_t(place[i])] = packets[i].pts;
        }
        // The rate is fixed: frames follow the first stamped one a frame apart. Demuxers pin
        // a packet's stamp on a picture near the one it belongs to, not always that one, so a
        // stamp moves the count on only where the stream's clock jumps (parts joined into one
        // file, a restarted clock).
        constexpr std::int64_t kClockJump = GST_SECOND;
        std::int64_t anchor = -1;
        std::int64_t base = 0;
        for (size_t k = 0; k < known.size(); ++k)
            if (known[k] >= 0) {
                anchor = std::int64_t(k);
                base = known[k];
                break;
            }
        for (size_t k = 0; k < frames.size(); ++k) {
            const std::int64_t predicted
                = anchor < 0 ? std::int64_t(k) * step : base + (std::int64_t(k) - anchor) * step;
            if (known[k] >= 0 && std::abs(known[k] - predicted) > kClockJump
                && (k == 0 || known[k] > frames[k - 1].time)) {
                anchor = std::int64_t(k);
                base = known[k];
            }
            frames[k].time
                = anchor < 0 ? std::int64_t(k) * step : base + (std::int64_t(k) - anchor) * step;
        }
    } else {
        // Presentation times; a packet without one follows its predecessor in decode order.
        frames.reserve(packets.size());
        std::int64_t last = -1;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet &p = packets[i];
            std::int64_t t;
            if (p.pts >= 0)
                t = p.pts;
            else if (last >= 0)
                t = last + (p.duration >= 0 ? p.duration : step);
            else if (p.dts >= 0)
                t = p.dts;
            else
                t = 0;
            frames.push_back({t, p.key, std::int64_t(i)});
            last = t;
        }
        if (typed) {
            // A constant rate: the k-th frame shown takes the k-th time.
            std::vector<int> types;
            types.reserve(packets.size());
            for (const Packet &p : packets)
                types.push_back(p.pictureType);
            const std::vector<std::int64_t> shown = DisplayOrderFromTypes(types);
            std::vector<Frame> reordered(frames.size());
            for (size_t i = 0; i < frames.size(); ++i)
                reordered[size_t(shown[i])] = {0, packets[i].key, std::int64_t(i)};
            std::vector<std::int64_t> decodeTimes;
            for (const Frame &f : frames)
                decodeTimes.push_back(f.time);
            std::sort(decodeTimes.begin(), decodeTimes.end());
            for (size_t k = 0; k < reordered.size(); ++k)
                reordered[k].time = decodeTimes[k];
            frames = std::move(reordered);
        }
    }
    std::stable_sort(frames.begin(), frames.end(),
        [](const Frame &a, const Frame &b) { return a.time < b.time; });
    index->times.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        index->times.push_back(frames[i].time);
        if (frames[i].key)
            index->keyFrames.push_back(std::int64_t(i));
    }
    index->countFrames = anyMissing;
    if ((anyMissing && ordered) || typed) {
        // Restamping needs each key picture a decoder may start from found again after a seek:
        // in MPEG-1/2 by the time code of the group it opens, else by its stamp (no two alike).
        // Key pictures with neither are not started from.
        std::vector<FrameIndex::Stamp> stamps;
        std::vector<FrameIndex::Stamp> codes;
        std::vector<bool> lost(packets.size(), false);
        for (size_t i = 0; i < packets.size(); ++i) {
            if (!packets[i].key)
                continue;
            const std::int64_t t = packets[i].pts >= 0 ? packets[i].pts : packets[i].dts;
            // The group's time code is the picture's own; a stamp comes from the packet it
            // starts in, which demuxers do not always pin on the same picture.
            if (packets[i].groupCode >= 0)
                codes.push_back({packets[i].groupCode, std::int64_t(i)});
            else if (t >= 0)
                stamps.push_back({t, std::int64_t(i)});
            else
                lost[i] = true;
        }
        std::sort(stamps.begin(), stamps.end(),
            [](const FrameIndex::Stamp &a, const FrameIndex::Stamp &b) { return a.time < b.time; });
        bool stamped = true;
        for (size_t i = 1; i < stamps.size() && stamped; ++i)
            stamped = stamps[i].time - stamps[i - 1].time > step / 2;
        if (stamped && !(stamps.empty() && codes.empty())) {
            index->decodedFrames.assign(packets.size(), 0);
            for (size_t k = 0; k < frames.size(); ++k)
                index->decodedFrames[size_t(frames[k].picture)] = std::int64_t(k);
            index->keyStamps = std::move(stamps);
            index->groupCodes = std::move(codes);
            index->countFrames = false;
            std::erase_if(index->keyFrames,
                [&](std::int64_t k) { return lost[size_t(frames[size_t(k)].picture)]; });
        }
    }
    if (index->keyFrames.empty() || index->keyFrames.front() != 0)
        index->keyFrames.insert(index->keyFrames.begin(), 0);
    if (index->fpsNumerator == 0 && index->times.size() >= 2) {
        // Variable or unknown rate: the mean, in milliframes per second.
        const std::int64_t span = index->times.back() - index->times.front();
        if (span > 0) {
            index->fpsNumerator = int(std::min<std::int64_t>(
                1000000000, (std::int64_t(index->times.size()) - 1) * 1000 * GST_SECOND / span));
            index->fpsDenominator = 1000;
        }
    }
    // From the first frame, whatever time the stream starts at; at a constant rate whose
    // times are rounded (Matroska's milliseconds), the frames' own length.
    const std::int64_t span = index->times.back() - index->times.front();
    const std::int64_t nominal = (index->frameCount() - 1) * index->frameDuration();
    index->duration = index->fpsNumerator > 0 && index->fpsDenominator != 1000
            && std::abs(span - nominal) < GST_MSECOND
        ? std::int64_t(gst_util_uint64_scale(guint64(index->frameCount()),
            GST_SECOND * guint64(index->fpsDenominator), guint64(index->fpsNumerator)))
        : span + index->frameDuration();
    return true;
}

namespace {

constexpr quint32 kIndexMagic = 0x54564958; // "TVIX"
// 2: files cut short end at their last whole picture; AVIs without their index are ordered
// by picture types. 3: MPEG groups found by their time codes. 4: Matroska times as seeks give
// them.
constexpr quint32 kIndexVersion = 4;

struct CacheEntry
{
    QString path;
    qint64 size;
    QDateTime modified;
    std::shared_ptr<const FrameIndex> index;
};

std::mutex &CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::list<CacheEntry> &MemoryCache()
{
    static std::list<CacheEntry> cache;
    return cache;
}

QString &CacheFolderSetting()
{
    static QString folder;
    return folder;
}

// The index file of a video: a digest of its path, size and modification time.
QString DiskCachePath(const QString &absolutePath, qint64 size, const QDateTime &modified)
{
    const QString folder = FrameIndexCacheFolder();
    if (folder.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(absolutePath.toUtf8());
    hash.addData(QByteArray::number(size));
    hash.addData(QByteArray::number(modified.toMSecsSinceEpoch()));
    return QDir(folder).filePath(
        QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".idx"));
}

template<typename T>
bool ReadVector(QDataStream &in, qint64 available, std::vector<T> *values, int fields)
{
    quint64 count = 0;
    in >> count;
    // Each value takes 8 bytes a field: a count beyond what is left is damage.
    if (in.status() != QDataStream::Ok || count > quint64(available) / (8 * quint64(fields)))
        return false;
    values->resize(size_t(count));
    return true;
}

} // namespace

QByteArray WriteFrameIndex(const FrameIndex &index)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kIndexMagic << kIndexVersion << qint32(index.width) << qint32(index.height)
        << qint32(index.fpsNumerator) << qint32(index.fpsDenominator)
        << qint32(index.pixelAspectNumerator) << qint32(index.pixelAspectDenominator)
        << qint64(index.duration) << index.hasAudio << index.countFrames;
    for (const std::vector<std::int64_t> *values :
        {&index.times, &index.keyFrames, &index.decodedFrames}) {
        out << quint64(values->size());
        for (std::int64_t v : *values)
            out << qint64(v);
    }
    for (const std::vector<FrameIndex::Stamp> *stamps : {&index.keyStamps, &index.groupCodes}) {
        out << quint64(stamps->size());
        for (const FrameIndex::Stamp &stamp : *stamps)
            out << qint64(stamp.time) << qint64(stamp.picture);
    }
    return bytes;
}

bool ReadFrameIndex(const QByteArray &bytes, FrameIndex *index)
{
    *index = FrameIndex();
    QDataStream in(bytes);
    quint32 magic = 0, version = 0;
    qint32 width = 0, height = 0, fpsN = 0, fpsD = 0, parN = 0, parD = 0;
    qint64 duration = 0;
    bool hasAudio = false, countFrames = false;
    in >> magic >> version >> width >> height >> fpsN >> fpsD >> parN >> parD >> duration
        >> hasAudio >> countFrames;
    if (in.status() != QDataStream::Ok || magic != kIndexMagic || version != kIndexVersion)
        return false;
    FrameIndex read;
    read.width = width;
    read.height = height;
    read.fpsNumerator = fpsN;
    read.fpsDenominator = fpsD;
    read.pixelAspectNumerator = parN;
    read.pixelAspectDenominator = parD;
    read.duration = duration;
    read.hasAudio = hasAudio;
    read.countFrames = countFrames;
    for (std::vector<std::int64_t> *values : {&read.times, &read.keyFrames, &read.decodedFrames}) {
        if (!ReadVector(in, bytes.size() - in.device()->pos(), values, 1))
            return false;
        for (std::int64_t &v : *values) {
            qint64 x = 0;
            in >> x;
            v = x;
        }
    }
    for (std::vector<FrameIndex::Stamp> *stamps : {&read.keyStamps, &read.groupCodes}) {
        if (!ReadVector(in, bytes.size() - in.device()->pos(), stamps, 2))
            return false;
        for (FrameIndex::Stamp &stamp : *stamps) {
            qint64 time = 0, picture = 0;
            in >> time >> picture;
            stamp = {time, picture};
        }
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // What the players index with must hold together.
    const std::int64_t n = read.frameCount();
    if (n < 1 || width < 1 || height < 1 || fpsD < 1 || parN < 1 || parD < 1
        || !std::is_sorted(read.times.begin(), read.times.end())
        || !std::is_sorted(read.keyFrames.begin(), read.keyFrames.end()))
        return false;
    for (std::int64_t k : read.keyFrames)
        if (k < 0 || k >= n)
            return false;
    if (!read.decodedFrames.empty() && std::int64_t(read.decodedFrames.size()) != n)
        return false;
    for (std::int64_t f : read.decodedFrames)
        if (f < 0 || f >= n)
            return false;
    const auto pictures = std::int64_t(read.decodedFrames.size());
    for (const auto *stamps : {&read.keyStamps, &read.groupCodes})
        for (const FrameIndex::Stamp &stamp : *stamps)
            if (stamp.picture < 0 || stamp.picture >= pictures)
                return false;
    *index = std::move(read);
    return true;
}

QString FrameIndexCacheFolder()
{
    std::lock_guard lock(CacheMutex());
    if (CacheFolderSetting().isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!base.isEmpty())
            CacheFolderSetting() = QDir(base).filePath(QStringLiteral("frame-index"));
    }
    return CacheFolderSetting();
}

void SetFrameIndexCacheFolder(const QString &folder)
{
    std::lock_guard lock(CacheMutex());
    CacheFolderSetting() = folder;
}

void ForgetFrameIndexes()
{
    std::lock_guard lock(CacheMutex());
    MemoryCache().clear();
}

namespace {

// A build under way, which later callers for the same file wait for instead of reading the
// file through a second time (the player's open and the file list's still, say).
struct PendingBuild
{
    bool done = false;
    std::shared_ptr<const FrameIndex> index;
    QString error;
};

std::map<QString, std::shared_ptr<PendingBuild>> &PendingBuilds()
{
    static std::map<QString, std::shared_ptr<PendingBuild>> builds;
    return builds;
}

std::condition_variable &PendingBuildEnded()
{
    static std::condition_variable ended;
    return ended;
}

// The entry of the file as it is now, moved to the front; null when none is held. The cache's
// mutex is held by the caller.
std::shared_ptr<const FrameIndex> FindHeldIndex(
    const QString &key, qint64 size, const QDateTime &modified)
{
    std::list<CacheEntry> &cache = MemoryCache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->path == key && it->size == size && it->modified == modified) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().index;
        }
    }
    return nullptr;
}

std::shared_ptr<const FrameIndex> HeldIndex(
    const QString &key, qint64 size, const QDateTime &modified)
{
    std::lock_guard lock(CacheMutex());
    return FindHeldIndex(key, size, modified);
}

// The threads that build indexes in the background; the application waits for them as it
// ends, since each is bounded by the build's time limit.
class IndexThreads : public QObject
{
public:
    using QObject::QObject;
    ~IndexThreads() override
    {
        for (QThread *thread : findChildren<QThread *>())
            thread->wait();
    }
    static IndexThreads *Instance()
    {
        static QPointer<IndexThreads> instance;
        if (!instance)
            instance = new IndexThreads(QCoreApplication::instance());
        return instance;
    }
};

} // namespace

bool FrameIndexIsAtHand(const QString &path)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    if (HeldIndex(key, info.size(), info.lastModified()))
        return true;
    return info.isFile() && QFileInfo(DiskCachePath(key, info.size(), info.lastModified())).isFile();
}

void GetFrameIndexInBackground(const QString &path, QObject *context,
    std::function<void(bool ok, const QString &error)> done,
    std::function<void(const QImage &picture)> firstPicture,
    std::function<void(int permille)> progress)
{
    IndexThreads *threads = IndexThreads::Instance();
    QPointer<QObject> guard(context);
    // Calls on the application's thread while the context lives; the guard is read there,
    // where the context lives and dies.
    const auto post = [threads, guard](std::function<void()> call) {
        QMetaObject::invokeMethod(
            threads,
            [guard, call = std::move(call)] {
                if (guard)
                    call();
            },
            Qt::QueuedConnection);
    };
    QThread *thread = QThread::create(
        [path, post, done = std::move(done), firstPicture = std::move(firstPicture),
            progress = std::move(progress)] {
            if (firstPicture) {
                const QImage picture = GrabFirstPicture(path);
                if (!picture.isNull())
                    post([firstPicture, picture] { firstPicture(picture); });
            }
            QString error;
            std::function<void(int)> report;
            if (progress) {
                // A tenth of a percent at most every 50 ms (the build polls at that pace).
                report = [post, progress](int permille) {
                    post([progress, permille] { progress(permille); });
                };
            }
            const bool ok = GetFrameIndex(path, &error, report) != nullptr;
            post([done, ok, error] { done(ok, error); });
        });
    thread->setParent(threads);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

namespace {

// The stored index of the file, or one built from it; kept in memory either way.
std::shared_ptr<const FrameIndex> ReadOrBuildIndex(
    const QString &path, QString *error, const std::function<void(int permille)> &progress)
{
    constexpr size_t kCacheSize = 8;
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    auto index = std::make_shared<FrameIndex>();
    const QString diskPath = info.isFile() ? DiskCachePath(key, size, modified) : QString();
    QFile stored(diskPath);
    // A stored index is a few bytes a frame: anything near the video's own size is not one.
    const bool fromDisk = !diskPath.isEmpty() && stored.open(QIODevice::ReadOnly)
        && stored.size() < 64 * 1024 * 1024 && ReadFrameIndex(stored.readAll(), index.get());
    if (!fromDisk) {
        if (!BuildFrameIndex(path, index.get(), error, std::chrono::seconds(3), progress))
            return nullptr;
        if (!diskPath.isEmpty() && QDir().mkpath(QFileInfo(diskPath).path())) {
            QSaveFile file(diskPath);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(WriteFrameIndex(*index));
                file.commit();
            }
        }
    }
    std::lock_guard lock(CacheMutex());
    std::list<CacheEntry> &cache = MemoryCache();
    cache.push_front({key, size, modified, index});
    if (cache.size() > kCacheSize)
        cache.pop_back();
    return index;
}

} // namespace

std::shared_ptr<const FrameIndex> GetFrameIndex(
    const QString &path, QString *error, const std::function<void(int permille)> &progress)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    std::shared_ptr<PendingBuild> pending;
    {
        std::unique_lock lock(CacheMutex());
        if (auto held = FindHeldIndex(key, info.size(), info.lastModified()))
            return held;
        auto &builds = PendingBuilds();
        if (auto it = builds.find(key); it != builds.end()) {
            pending = it->second;
            PendingBuildEnded().wait(lock, [&] { return pending->done; });
            if (error && !pending->index)
                *error = pending->error;
            return pending->index;
        }
        pending = std::make_shared<PendingBuild>();
        builds.emplace(key, pending);
    }
    QString failure;
    std::shared_ptr<const FrameIndex> index = ReadOrBuildIndex(path, &failure, progress);
    {
        std::lock_guard lock(CacheMutex());
        pending->index = index;
        pending->error = failure;
        pending->done = true;
        PendingBuilds().erase(key);
    }
    PendingBuildEnded().notify_all();
    if (error && !index)
        *error = failure;
    return index;
}
