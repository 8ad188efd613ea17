#include "keyframes/keyframepictures.h"

#include "imaging/bitmapsave.h"
#include "imaging/codecs/imglib.h"
#include "video/framegrabber.h"

#include <QImage>

#include <algorithm>

KeyFramePictureTaker::KeyFramePictureTaker(
    const QString &videoPath, std::vector<Job> jobs, JobDone jobDone, AllDone allDone)
    : m_videoPath(videoPath)
    , m_jobs(std::move(jobs))
    , m_jobDone(std::move(jobDone))
    , m_allDone(std::move(allDone))
{
    m_thread = std::thread([this] { Run(); });
}

KeyFramePictureTaker::~KeyFramePictureTaker()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// What the strip's cell will read: a JPEG with a size that decodes.
bool PictureReadable(const QString &path)
{
    int width = 0;
    int height = 0;
    return ImgJpegSize(path, &width, &height) != 0 && width > 0 && height > 0
        && !ImgLoadJpegBitmap(path).isNull();
}

} // namespace

void KeyFramePictureTaker::Run()
{
    // Opened at the first picture missing: a strip whose pictures are all there opens nothing.
    VideoFrameGrabSession session(m_videoPath);
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_cancelled)
            return;
        const Job &job = m_jobs[i];
        bool writeFailed = false;
        if (!PictureReadable(job.picturePath)) {
            // −1 would ask for the default frame of the settings, which belong to the window's
            // thread; a frame before the first is the first.
            const QImage image
                = session.Capture(static_cast<std::int32_t>(std::max<std::int64_t>(job.frame, 0)));
            if (m_cancelled)
                return;
            writeFailed = !image.isNull()
                && SaveBitmapAsJpeg(image, image.width(), image.height(), job.picturePath) == 0;
        }
        m_jobDone(static_cast<int>(i), writeFailed);
    }
    if (!m_cancelled)
        m_allDone();
}
