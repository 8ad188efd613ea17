/*
 * Captures one frame of a video as a JPEG still through a one-off GStreamer pipeline. CaptureStill
 * picks the frame and an output no taller than 150 pixels from the video's frame index.
 * CaptureFrame builds the decode-scale-convert pipeline, pauses it, and either takes the preroll
 * or seeks to the frame. The two public entry points save the image with SaveBitmapAsJpeg, and
 * GrabVideoFrame also pauses a running VideoGraph for the grab and runs it again afterwards.
 */
#include "player/framegrabber.h"

#include "app/application.h"
#include "app/strings.h"
#include "player/frameindex.h"
#include "player/frameseek.h"
#include "player/frameskip.h"
#include "player/framestamp.h"
#include "player/gsthelpers.h"
#include "player/videograph.h"
#include "viewer/bitmapsave.h"

#include <QImage>

#include <gst/app/gstappsink.h>

#include <algorithm>

namespace {

constexpr auto kGrabTimeout = std::chrono::seconds(5);

// The frame as an image of the given size, or a null image.
QImage CaptureFrame(const QString &videoPath, std::int64_t frame, QSize size)
{
    std::shared_ptr<const FrameIndex> index = GetFrameIndex(videoPath, nullptr);
    if (!index || index->frameCount() < 1)
        return {};
    // Only the video is decoded; it is scaled before conversion, the cheaper way round.
    const QString description = QStringLiteral(
        "uridecodebin name=decode caps=video/x-raw(ANY) ! videoscale add-borders=false ! "
        "videoconvert ! video/x-raw,format=BGRx,width=%1,height=%2,"
        "pixel-aspect-ratio=1/1 ! appsink name=frames sync=false "
        "enable-last-sample=false max-buffers=1 wait-on-eos=false")
                                    .arg(size.width())
                                    .arg(size.height());
    // Declared before the pipeline: its probes run until the pipeline has stopped.
    UnreferencedPictureSkipper skipper;
    FrameStamper stamper;
    stamper.SetIndex(index);
    GError *err = nullptr;
    GstPipelinePtr pipeline(gst_parse_launch(description.toUtf8().constData(), &err));
    if (err) {
        g_clear_error(&err);
        return {};
    }
    skipper.Watch(pipeline.get());
    stamper.Watch(pipeline.get());
    GstPtr<GstElement> decode(gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode"));
    GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frames"));
    g_object_set(decode.get(), "uri", PathToUri(videoPath).toUtf8().constData(), nullptr);
    // Pausing prerolls the pipeline. A failed state change, or no paused state within five
    // seconds, gives a null image.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !WaitForState(pipeline.get(), kGrabTimeout, nullptr))
        return {};
    std::int64_t shown = -1;
    QString error;
    // Clamps the request into the index's range, so a frame past the end grabs the last one and a
    // negative frame grabs frame 0.
    const std::int64_t target = std::clamp<std::int64_t>(frame, 0, index->frameCount() - 1);
    GstSamplePtr sample;
    if (target == 0) {
        // The preroll is frame 0 unless the decoder's first frame is a later one.
        sample.reset(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), GST_SECOND));
        // A preroll whose frame is not 0 is discarded, and the code falls through to the seek
        // below.
        if (sample && SampleFrame(sample.get(), *index) != 0)
            sample.reset();
    }
    if (!sample)
        sample.reset(SeekPausedToFrame(
            pipeline.get(), sink.get(), *index, target, -1, 1.0, -1, &shown, &error, &skipper));
    if (!sample)
        return {};
    // A copy: the sample's memory goes with the pipeline.
    return SampleToImage(sample.get()).copy();
}

} // namespace

std::int64_t DefaultGrabFrame(std::int64_t frameCount, int frameNumber)
{
    // Frame count over twice frameNumber, with frameNumber below 1 treated as 1. For example, 1000
    // frames with frameNumber 1 give frame 500, and frameNumber 2 gives frame 250.
    return frameCount / (2 * std::int64_t(std::max(frameNumber, 1)));
}

QSize GrabPictureSize(int width, int height)
{
    // Scales to 150 pixels high, keeping the proportions and truncating the width. For example,
    // 1920 × 1080 gives 266 × 150, while pictures up to 150 high keep their size.
    if (height > 150)
        return QSize(int(double(width) / height * 150), 150);
    return QSize(width, height);
}

namespace {

// The still of a video at its picture size, or a null image.
QImage CaptureStill(const QString &videoPath, int frame, int frameNumber)
{
    std::shared_ptr<const FrameIndex> index = GetFrameIndex(videoPath, nullptr);
    if (!index || index->width < 1 || index->height < 1)
        return {};
    // At the display aspect: non-square pixels are stretched, never banded.
    const QSize size = GrabPictureSize(index->displayWidth(), index->height);
    // A frame of -1 asks for the default frame. Any other value is passed on as given and clamped
    // inside CaptureFrame.
    const std::int64_t target
        = frame == -1 ? DefaultGrabFrame(index->frameCount(), frameNumber) : frame;
    if (size.width() < 1 || size.height() < 1)
        return {};
    return CaptureFrame(videoPath, target, size);
}

} // namespace

bool WriteVideoStill(
    const QString &videoPath, const QString &picturePath, int frame, int frameNumber)
{
    if (!EnsureGStreamer())
        return false;
    const QImage image = CaptureStill(videoPath, frame, frameNumber);
    return !image.isNull()
        && SaveBitmapAsJpeg(image, image.width(), image.height(), picturePath) != 0;
}

int GrabVideoFrame(
    const QString &videoPath, const QString &picturePath, int frame, VideoGraph *loaded)
{
    if (!EnsureGStreamer())
        return 0;
    // The loaded graph is paused only if it is open and running, and only in that case is it run
    // again after the grab.
    const bool resume = loaded && loaded->IsOpen() && loaded->IsRunning();
    if (resume)
        loaded->Pause();
    const QImage image = CaptureStill(videoPath, frame, AppSettings().frame.number);
    if (resume)
        loaded->Run();
    if (image.isNull())
        return 0;
    const int written = SaveBitmapAsJpeg(image, image.width(), image.height(), picturePath);
    // A failed save leaves a pending message for the application, when an application state
    // exists.
    if (!written && AppState())
        AppState()->m_nPendingMessage = IDS_CACHE_DIRECTORY;
    return written;
}
