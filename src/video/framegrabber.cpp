#include "video/framegrabber.h"

#include "base/application.h"
#include "base/strings.h"
#include "imaging/bitmapsave.h"
#include "keyframes/keyframefile.h"
#include "video/frameindex.h"
#include "video/frameseek.h"
#include "video/frameskip.h"
#include "video/framestamp.h"
#include "video/gsthelpers.h"
#include "video/videograph.h"

#include <QImage>

#include <gst/app/gstappsink.h>

#include <algorithm>

namespace {

constexpr auto kGrabTimeout = std::chrono::seconds(5);

// Writes a captured frame as the grabber's JPEG; 0 when there is none or it cannot be written
// (then the cache message is pending).
int WritePicture(const QImage &image, const QString &picturePath)
{
    if (image.isNull())
        return 0;
    const int written = SaveBitmapAsJpeg(image, image.width(), image.height(), picturePath);
    if (!written && AppState())
        AppState()->m_nPendingMessage = IDS_CACHE_DIRECTORY;
    return written;
}

} // namespace

struct VideoFrameGrabSession::Pipeline
{
    // Declared before the pipeline: their probes run until the pipeline has stopped.
    UnreferencedPictureSkipper skipper;
    FrameStamper stamper;
    std::shared_ptr<const FrameIndex> index;
    GstPipelinePtr pipeline;
    GstPtr<GstElement> sink;
    std::int64_t shown = -1; // the frame the sink holds, -1 before the first grab
};

VideoFrameGrabSession::VideoFrameGrabSession(const QString &videoPath)
    : m_videoPath(videoPath)
{ }

VideoFrameGrabSession::~VideoFrameGrabSession()
{
    if (m_pipeline) {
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
    // One attempt: a video that cannot be opened fails every grab at once.
    m_failed = true;
    auto opened = std::make_unique<Pipeline>();
    opened->index = GetFrameIndex(m_videoPath, nullptr);
    const FrameIndex *index = opened->index.get();
    if (!index || index->frameCount() < 1 || index->width <= 0 || index->height <= 0)
        return false;
    // At the display aspect: non-square pixels are stretched, never banded.
    const QSize size = GrabPictureSize(index->displayWidth(), index->height);
    if (size.width() < 1 || size.height() < 1)
        return false;
    // Only the video is decoded; it is scaled before conversion, the cheaper way round, and
    // the small picture turned upright by the orientation tag.
    const QString description = QStringLiteral(
        "uridecodebin name=decode caps=video/x-raw(ANY) ! videoscale add-borders=false ! "
        "videoconvert ! video/x-raw,format=BGRx,width=%1,height=%2,"
        "pixel-aspect-ratio=1/1 ! videoflip video-direction=auto ! appsink name=frames "
        "sync=false enable-last-sample=false max-buffers=1 wait-on-eos=false")
                                    .arg(size.width())
                                    .arg(size.height());
    opened->stamper.SetIndex(opened->index);
    GError *err = nullptr;
    opened->pipeline.reset(gst_parse_launch(description.toUtf8().constData(), &err));
    if (err) {
        g_clear_error(&err);
        return false;
    }
    if (!opened->pipeline)
        return false;
    opened->skipper.Watch(opened->pipeline.get());
    opened->stamper.Watch(opened->pipeline.get());
    GstPtr<GstElement> decode(gst_bin_get_by_name(GST_BIN(opened->pipeline.get()), "decode"));
    opened->sink.reset(gst_bin_get_by_name(GST_BIN(opened->pipeline.get()), "frames"));
    if (!decode || !opened->sink)
        return false;
    g_object_set(decode.get(), "uri", PathToUri(m_videoPath).toUtf8().constData(), nullptr);
    if (gst_element_set_state(opened->pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !WaitForState(opened->pipeline.get(), kGrabTimeout, nullptr))
        return false;
    m_pipeline = std::move(opened);
    m_failed = false;
    return true;
}

QImage VideoFrameGrabSession::Capture(int frame)
{
    if (!Open())
        return {};
    Pipeline &p = *m_pipeline;
    const FrameIndex &index = *p.index;
    const std::int64_t wanted
        = frame == -1 ? DefaultGrabFrame(index.frameCount(), AppSettings().frame.number) : frame;
    const std::int64_t target = std::clamp<std::int64_t>(wanted, 0, index.frameCount() - 1);
    GstSamplePtr sample;
    if (target == 0 && p.shown < 0) {
        // The preroll is frame 0 unless the decoder's first frame is a later one.
        sample.reset(gst_app_sink_try_pull_preroll(GST_APP_SINK(p.sink.get()), GST_SECOND));
        if (sample && SampleFrame(sample.get(), index) != 0)
            sample.reset();
    }
    std::int64_t shown = 0;
    QString error;
    if (!sample && !index.countFrames && p.shown >= 0 && target > p.shown
        && index.KeyFrameAtOrBefore(target) <= p.shown) {
        // No key frame on the way: decoding on from the frame held is less work than a seek,
        // which would decode from the key frame again.
        sample.reset(StepPaused(p.pipeline.get(), p.sink.get(), target - p.shown, &error));
        shown = sample ? SampleFrame(sample.get(), index) : -1;
        if (shown != target)
            sample.reset();
    }
    if (!sample)
        sample.reset(SeekPausedToFrame(p.pipeline.get(), p.sink.get(), index, target, p.shown,
            1.0, -1, &shown, &error, &p.skipper));
    p.shown = sample ? shown : -1;
    if (!sample)
        return {};
    const QImage image = SampleToImage(sample.get());
    // Turned upright a quarter, the picture may stand taller than a grab is.
    const QSize upright = GrabPictureSize(image.width(), image.height());
    if (!image.isNull() && upright != image.size())
        return image.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A copy: the sample's memory goes back to the pipeline.
    return image.copy();
}

int VideoFrameGrabSession::Grab(const QString &picturePath, int frame)
{
    return WritePicture(Capture(frame), picturePath);
}


std::int64_t DefaultGrabFrame(std::int64_t frameCount, int frameNumber)
{
    return frameCount / (2 * std::int64_t(std::clamp(frameNumber, 1, kMaxDefaultKeyFrames)));
}

QSize GrabPictureSize(int width, int height)
{
    if (height > 150)
        return QSize(int(double(width) / height * 150), 150);
    return QSize(width, height);
}

int GrabVideoFrame(
    const QString &videoPath, const QString &picturePath, int frame, VideoGraph *loaded)
{
    if (!EnsureGStreamer())
        return 0;
    const bool resume = loaded && loaded->IsOpen() && loaded->IsRunning();
    if (resume)
        loaded->Pause();
    const QImage image = VideoFrameGrabSession(videoPath).Capture(frame);
    if (resume)
        loaded->Run();
    return WritePicture(image, picturePath);
}

int WriteGrabbedPicture(const QImage &frame, const QString &picturePath)
{
    if (frame.isNull())
        return 0;
    const QSize size = GrabPictureSize(frame.width(), frame.height());
    if (size.width() < 1 || size.height() < 1)
        return 0;
    return WritePicture(size == frame.size()
            ? frame
            : frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        picturePath);
}

bool WriteVideoStill(
    const QString &videoPath, const QString &picturePath, int frame, int frameNumber)
{
    if (!EnsureGStreamer())
        return false;
    if (frame == -1) {
        std::shared_ptr<const FrameIndex> index = GetFrameIndex(videoPath, nullptr);
        if (!index)
            return false;
        frame = int(DefaultGrabFrame(index->frameCount(), frameNumber));
    }
    const QImage image = VideoFrameGrabSession(videoPath).Capture(frame);
    return !image.isNull()
        && SaveBitmapAsJpeg(image, image.width(), image.height(), picturePath) != 0;
}
