#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

// Takes the pictures of many frames of one video through one opened pipeline: the video is
// opened at the first grab and stays open, and each grab goes on from the frame before (a
// short way forward is decoded, not sought). What each grab writes and answers is what
// GrabVideoFrame writes and answers for that frame.
class VideoFrameGrabSession
{
public:
    explicit VideoFrameGrabSession(const QString &videoPath);
    ~VideoFrameGrabSession();
    VideoFrameGrabSession(const VideoFrameGrabSession &) = delete;
    VideoFrameGrabSession &operator=(const VideoFrameGrabSession &) = delete;

    // Writes frame `frame` (−1: the default frame) as a JPEG at most 150 pixels high at
    // picturePath. Nonzero on success; a failed write leaves the pending message 61206.
    int Grab(const QString &picturePath, int frame);

    QString VideoPath() const { return m_videoPath; }

private:
    struct Pipeline;
    bool Open();

    QString m_videoPath;
    std::unique_ptr<Pipeline> m_pipeline;
    bool m_failed = false;
};
