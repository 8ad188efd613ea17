#include "video/gsthelpers.h"

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gst/video/video.h>

#include <cstring>
#include <mutex>

bool EnsureGStreamer(QString *error)
{
    static std::once_flag once;
    static bool ok = false;
    static QString reason;
    std::call_once(once, [] {
        GError *err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) {
            reason
                = err ? QString::fromUtf8(err->message) : QStringLiteral("GStreamer did not start");
            g_clear_error(&err);
        }
    });
    if (!ok && error)
        *error = reason;
    return ok;
}

void GstPipelineRelease::operator()(GstElement *pipeline) const
{
    if (!pipeline)
        return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

QString MessageText(GstMessage *message)
{
    GError *err = nullptr;
    gchar *debug = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        gst_message_parse_error(message, &err, &debug);
        break;
    case GST_MESSAGE_WARNING:
        gst_message_parse_warning(message, &err, &debug);
        break;
    default:
        return {};
    }
    QString text = err ? QString::fromUtf8(err->message) : QString();
    g_clear_error(&err);
    g_free(debug);
    return text;
}

QString PathToUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

namespace {

GstClockTime Nanoseconds(std::chrono::milliseconds ms)
{
    return static_cast<GstClockTime>(ms.count()) * GST_MSECOND;
}

} // namespace

bool WaitForState(GstElement *pipeline, std::chrono::milliseconds timeout, QString *error)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    for (;;) {
        // Short waits on the state, the bus checked between them for errors.
        GstState state, pending;
        const GstStateChangeReturn ret
            = gst_element_get_state(pipeline, &state, &pending, 20 * GST_MSECOND);
        GstMessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        if (message) {
            if (error)
                *error = MessageText(message.get());
            return false;
        }
        if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL)
            return true;
        if (ret == GST_STATE_CHANGE_FAILURE) {
            // The reason is usually posted right after.
            GstMessagePtr late(
                gst_bus_timed_pop_filtered(bus.get(), 200 * GST_MSECOND, GST_MESSAGE_ERROR));
            if (error)
                *error = late ? MessageText(late.get())
                              : QStringLiteral("The media could not be opened.");
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error)
                *error = QStringLiteral("The media did not answer in time.");
            return false;
        }
    }
}

bool WaitForEos(GstElement *pipeline, std::chrono::milliseconds timeout, QString *error)
{
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    GstMessagePtr message(gst_bus_timed_pop_filtered(bus.get(), Nanoseconds(timeout),
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS)
        return true;
    if (error)
        *error = message ? MessageText(message.get())
                         : QStringLiteral("The media did not answer in time.");
    return false;
}

QImage SampleToImage(GstSample *sample)
{
    if (!sample)
        return {};
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx)
        return {};
    struct Frame
    {
        GstVideoFrame frame;
    };
    auto *held = new Frame;
    if (!gst_video_frame_map(&held->frame, &info, buffer, GST_MAP_READ)) {
        delete held;
        return {};
    }
    const auto release = [](void *p) {
        auto *f = static_cast<Frame *>(p);
        gst_video_frame_unmap(&f->frame);
        delete f;
    };
    // The frame's memory stays mapped (and the buffer alive) as long as the image shares it.
    return QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&held->frame, 0)),
        GST_VIDEO_FRAME_WIDTH(&held->frame), GST_VIDEO_FRAME_HEIGHT(&held->frame),
        GST_VIDEO_FRAME_PLANE_STRIDE(&held->frame, 0), QImage::Format_RGB32, release, held);
}

GstPad *VideoDecoderSinkPad(GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass
        = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass || !std::strstr(klass, "Decoder") || !std::strstr(klass, "Video"))
        return nullptr;
    return gst_element_get_static_pad(element, "sink");
}
