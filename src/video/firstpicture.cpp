#include "video/firstpicture.h"

#include "video/gsthelpers.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>

QImage GrabFirstPicture(const QString &path, std::chrono::milliseconds timeout)
{
    if (!EnsureGStreamer())
        return {};
    // Only the video is decoded, and only as far as its first picture (the preroll), upright
    // by its orientation tag.
    GError *err = nullptr;
    GstPipelinePtr pipeline(gst_parse_launch(
        "uridecodebin name=decode caps=video/x-raw(ANY) ! videoflip video-direction=auto ! "
        "videoconvert ! "
        "video/x-raw,format=BGRx ! appsink name=frames sync=false enable-last-sample=false "
        "max-buffers=1",
        &err));
    if (err) {
        g_clear_error(&err);
        return {};
    }
    if (!pipeline)
        return {};
    GstPtr<GstElement> decode(gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode"));
    GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frames"));
    if (!decode || !sink)
        return {};
    // The path goes in as a property, never through the pipeline's text.
    g_object_set(decode.get(), "uri", PathToUri(path).toUtf8().constData(), nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !WaitForState(pipeline.get(), timeout, nullptr))
        return {};
    GstSamplePtr sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), 0));
    QImage picture = SampleToImage(sample.get());
    if (picture.isNull())
        return {};
    int parN = 1, parD = 1;
    if (GstCaps *caps = gst_sample_get_caps(sample.get())) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        if (!gst_structure_get_fraction(s, "pixel-aspect-ratio", &parN, &parD) || parN < 1
            || parD < 1)
            parN = parD = 1;
    }
    if (parN == parD)
        return picture.copy(); // its own pixels: the pipeline goes with the sample
    const int width = int(qint64(picture.width()) * parN / parD);
    return picture.scaled(std::max(1, width), picture.height(), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
}
