#include "base/application.h"
#include "base/strings.h"
#include "support/test_support.h"
#include "video/clips.h"
#include "video/framegrabber.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// One session serves every grab, forwards, backwards and repeated, on every container: each
// picture shows exactly its frame, at the size GrabVideoFrame writes.
TEST(VideoFrameGrabSession, EveryPictureShowsItsFrame)
{
    TempFolder folder;
    for (const Clip &clip : PlayerClips()) {
        const QString video = ClipPath(clip);
        ASSERT_FALSE(video.isEmpty()) << clip.name;
        VideoFrameGrabSession session(video);
        const int last = clip.spec.frames - 1;
        for (int frame : {5, 6, 30, 12, last, 0, 30}) {
            const QString picture
                = folder.file(QStringLiteral("%1-%2.jpg").arg(clip.name).arg(frame));
            ASSERT_NE(session.Grab(picture, frame), 0) << clip.name << " frame " << frame;
            const QImage image(picture, "JPEG");
            EXPECT_EQ(image.size(), GrabPictureSize(clip.spec.width, clip.spec.height));
            EXPECT_EQ(ReadFrameCode(image), frame) << clip.name;
        }
    }
}

TEST(VideoFrameGrabSession, DefaultFrameAndFailures)
{
    TempFolder folder;
    CApplicationState state;
    Settings settings;
    settings.frame.number = 3;
    state.m_pSettings = &settings;
    const Clip &clip = PlayerClips().front();
    VideoFrameGrabSession session(ClipPath(clip));
    const QString picture = folder.file(QStringLiteral("default.jpg"));
    ASSERT_NE(session.Grab(picture, -1), 0);
    EXPECT_EQ(ReadFrameCode(QImage(picture, "JPEG")), clip.spec.frames / 6);

    // A picture that cannot be written: 0 and the cache message pending.
    EXPECT_EQ(session.Grab(folder.path(), 3), 0);
    EXPECT_EQ(state.m_nPendingMessage, unsigned(IDS_CACHE_DIRECTORY));
    // The session still serves the next grab.
    ASSERT_NE(session.Grab(picture, 3), 0);
    EXPECT_EQ(ReadFrameCode(QImage(picture, "JPEG")), 3);

    // No video, or a file that is no video: every grab fails, nothing is written.
    const QString garbage = folder.write(QStringLiteral("garbage.avi"), QByteArray(4000, 'g'));
    for (const QString &video : {folder.file(QStringLiteral("missing.avi")), garbage}) {
        VideoFrameGrabSession broken(video);
        const QString out = folder.file(QStringLiteral("none.jpg"));
        EXPECT_EQ(broken.Grab(out, 0), 0);
        EXPECT_EQ(broken.Grab(out, 1), 0);
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
