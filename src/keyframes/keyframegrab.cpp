/*
 * Grabs single frames of one video as JPEG pictures through a GStreamer pipeline that stays paused
 * between grabs. Open builds the pipeline once and keeps it only when it reaches PAUSED. Grab
 * opens on demand, takes the target frame from the preroll or by a paused seek, and saves it. The
 * Pipeline's shown frame is the state shared between grabs: it tells the seek where the decoder
 * stands, and a failed seek clears it.
 */
#include "keyframes/keyframegrab.h"

#include "app/application.h"
#include "app/strings.h"
#include "viewer/bitmapsave.h"
#include "player/framegrabber.h"
#include "player/frameindex.h"
#include "player/frameseek.h"
#include "player/frameskip.h"
#include "player/gsthelpers.h"

#include <QImage>

#include <gst/app/gstappsink.h>

#include <algorithm>

namespace {

// How long Open waits for the pipeline to reach PAUSED before it gives the video up.
constexpr auto kOpenTimeout = std::chrono::seconds(5);

} // namespace

struct VideoFrameGrabSession::Pipeline
{
    // Declared before the pipeline: its probes run until the pipeline has stopped.
    UnreferencedPictureSkipper skipper;
    std::shared_ptr<const FrameIndex> index;
    QSize size;
    GstPipelinePtr pipeline;
    GstPtr<GstElement> sink;
    std::int64_t shown = -1;
};

VideoFrameGrabSession::VideoFrameGrabSession(const QString &videoPath)
    : m_videoPath(videoPath)
{ }

VideoFrameGrabSession::~VideoFrameGrabSession()
{
    if (m_pipeline) {
        // The sink goes before the pipeline that holds it stops.
        m_pipeline->sink.reset();
        m_pipeline->pipeline.reset();
    }
}

bool VideoFrameGrabSession::Open()
{
    if (m_pipeline)
        return true;
    if (m_failed || !EnsureGStreamer())
        return false;
    // Set before any step that can fail and cleared only at the end, so a video that fails once is
    // never opened again by this session.
    m_failed = true;
    auto opened = std::make_unique<Pipeline>();
    opened->index = GetFrameIndex(m_videoPath, nullptr);
    // A video needs at least one frame and a positive size: the frame count bounds the clamp in
    // Grab.
    if (!opened->index || opened->index->frameCount() < 1 || opened->index->width <= 0
        || opened->index->height <= 0)
        return false;
    opened->size = GrabPictureSize(opened->index->width, opened->index->height);
    if (opened->size.width() < 1 || opened->size.height() < 1)
        return false;
    // Only the video is decoded; it is scaled before conversion, the cheaper way round.
    const QString description
        = QStringLiteral("uridecodebin name=decode caps=video/x-raw(ANY) ! videoscale ! "
                         "videoconvert ! video/x-raw,format=BGRx,width=%1,height=%2,"
                         "pixel-aspect-ratio=1/1 ! appsink name=frames sync=false "
                         "enable-last-sample=false max-buffers=1 wait-on-eos=false")
              .arg(opened->size.width())
              .arg(opened->size.height());
    GError *err = nullptr;
    // Any error reported counts as failure, even when an element was returned; the half-built
    // pipeline is freed with opened.
    opened->pipeline.reset(gst_parse_launch(description.toUtf8().constData(), &err));
    if (err) {
        g_clear_error(&err);
        return false;
    }
    if (!opened->pipeline)
        return false;
    // Watched before the state change, so the skipper's probes are in place when the preroll runs.
    opened->skipper.Watch(opened->pipeline.get());
    GstPtr<GstElement> decode(gst_bin_get_by_name(GST_BIN(opened->pipeline.get()), "decode"));
    opened->sink.reset(gst_bin_get_by_name(GST_BIN(opened->pipeline.get()), "frames"));
    if (!decode || !opened->sink)
        return false;
    // The path goes in as a property, so it needs no quoting inside the launch description.
    g_object_set(decode.get(), "uri", PathToUri(m_videoPath).toUtf8().constData(), nullptr);
    if (gst_element_set_state(opened->pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !WaitForState(opened->pipeline.get(), kOpenTimeout, nullptr))
        return false;
    m_pipeline = std::move(opened);
    m_failed = false;
    return true;
}

int VideoFrameGrabSession::Grab(const QString &picturePath, int frame)
{
    if (!Open())
        return 0;
    Pipeline &p = *m_pipeline;
    const FrameIndex &index = *p.index;
    const std::int64_t wanted
        = frame == -1 ? DefaultGrabFrame(index.frameCount(), AppSettings().frame.number) : frame;
    // Out-of-range frames land at the ends: with 250 frames, 300 gives 249 and -5 gives 0.
    const std::int64_t target = std::clamp<std::int64_t>(wanted, 0, index.frameCount() - 1);
    GstSamplePtr sample;
    // Frame 0, asked for before anything has been shown, can come from the preroll the pause
    // already decoded, sparing a seek.
    if (target == 0 && p.shown < 0) {
        // The preroll is frame 0 unless the decoder's first frame is a later one.
        sample.reset(gst_app_sink_try_pull_preroll(GST_APP_SINK(p.sink.get()), GST_SECOND));
        if (sample && SampleFrame(sample.get(), index) != 0)
            sample.reset();
        else if (sample)
            p.shown = 0;
    }
    if (!sample) {
        std::int64_t shown = -1;
        QString error;
        sample.reset(SeekPausedToFrame(p.pipeline.get(), p.sink.get(), index, target, p.shown, 1.0,
            -1, &shown, &error, &p.skipper));
        // A failed seek leaves the decoder's place unknown, so the next grab does not start from
        // it.
        p.shown = sample ? shown : -1;
    }
    if (!sample)
        return 0;
    // A copy: the sample's memory goes back to the pipeline.
    const QImage image = SampleToImage(sample.get()).copy();
    if (image.isNull())
        return 0;
    const int written = SaveBitmapAsJpeg(image, image.width(), image.height(), picturePath);
    // Only a failed write sets the pending message; a video that will not decode does not.
    if (!written && AppState())
        AppState()->m_nPendingMessage = IDS_CACHE_DIRECTORY;
    return written;
}
