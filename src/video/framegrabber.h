#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

class QImage;
class VideoGraph;

// The frame a grab takes for frame −1: the middle of the first of frameNumber equal parts of N
// frames, trunc(N / (2 × frameNumber)). frameNumber is held to 1 … kMaxDefaultKeyFrames, as for
// the default key frames.
std::int64_t DefaultGrabFrame(std::int64_t frameCount, int frameNumber);

// The size a grabbed frame is written at: its own, or 150 pixels high with the width
// trunc(w / h × 150) when it is taller.
QSize GrabPictureSize(int width, int height);

// Writes frame `frame` of the video (−1: DefaultGrabFrame with `frame.number`) as a JPEG of
// quality 75 at most 150 pixels high at picturePath, replacing any file there. Nonzero on
// success. When only the writing fails, the application's pending message becomes 61206. The
// video gets a pipeline of its own; a video playing in `loaded` is paused meanwhile and runs
// again afterwards. Bounded in time: a video that does not answer within seconds fails.
int GrabVideoFrame(
    const QString &videoPath, const QString &picturePath, int frame, VideoGraph *loaded = nullptr);

// Writes a frame decoded already (the one on screen) as GrabVideoFrame writes its grab: at most
// 150 pixels high at the frame's aspect, the same pending message when writing fails.
int WriteGrabbedPicture(const QImage &frame, const QString &picturePath);

// The same on any thread (the grab has a pipeline of its own): frame −1 takes DefaultGrabFrame
// with frameNumber parts; touches no application state. True when the picture was written.
bool WriteVideoStill(
    const QString &videoPath, const QString &picturePath, int frame, int frameNumber);

// Grabs many frames of one video through one opened pipeline: the video is opened at the
// first grab and stays open, and each grab goes on from the frame before (a short way forward
// is decoded, not sought). Each grab writes and answers what GrabVideoFrame would for that
// frame; GrabVideoFrame is a session of one grab.
class VideoFrameGrabSession
{
public:
    explicit VideoFrameGrabSession(const QString &videoPath);
    ~VideoFrameGrabSession();
    VideoFrameGrabSession(const VideoFrameGrabSession &) = delete;
    VideoFrameGrabSession &operator=(const VideoFrameGrabSession &) = delete;

    // Frame `frame` (−1: the default frame) at the picture size; null when it cannot be had.
    QImage Capture(int frame);
    // Writes it as a JPEG at picturePath; nonzero on success, pending message 61206 when only
    // the write fails.
    int Grab(const QString &picturePath, int frame);

private:
    struct Pipeline;
    bool Open();

    QString m_videoPath;
    std::unique_ptr<Pipeline> m_pipeline;
    bool m_failed = false;
};
