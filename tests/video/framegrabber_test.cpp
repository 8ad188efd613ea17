#include "base/application.h"
#include "base/strings.h"
#include "clips.h"
#include "support/test_support.h"
#include "video/firstpicture.h"
#include "video/framegrabber.h"
#include "video/videograph.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <gtest/gtest.h>

#include <string_view>

namespace {

QImage Picture(const QString &path)
{
    return QImage(path, "JPEG");
}

TEST(GrabVideoFrame, DefaultFrameAndPictureSize)
{
    EXPECT_EQ(DefaultGrabFrame(1000, 2), 250);
    EXPECT_EQ(DefaultGrabFrame(1000, 3), 166);
    EXPECT_EQ(DefaultGrabFrame(1, 2), 0);
    // No division by zero or by a negative count: they count as one part.
    EXPECT_EQ(DefaultGrabFrame(100, 0), 50);
    EXPECT_EQ(DefaultGrabFrame(100, -4), 50);
    // More parts than a new video's key frames count as that many, as the defaults do: the still
    // is the default cover.
    EXPECT_EQ(DefaultGrabFrame(100000, 100000), 500);

    EXPECT_EQ(GrabPictureSize(640, 480), QSize(200, 150));
    EXPECT_EQ(GrabPictureSize(160, 120), QSize(160, 120));
    EXPECT_EQ(GrabPictureSize(1920, 1080), QSize(266, 150));
    EXPECT_EQ(GrabPictureSize(200, 150), QSize(200, 150));
    EXPECT_EQ(GrabPictureSize(300, 151), QSize(298, 150));
}

// Every container: the picture holds exactly the frame asked for.
TEST(GrabVideoFrame, WritesExactlyTheFrameAsked)
{
    TempFolder folder;
    for (const Clip &clip : PlayerClips()) {
        const QString video = ClipPath(clip);
        ASSERT_FALSE(video.isEmpty()) << clip.name;
        for (int frame : {0, 37, clip.spec.frames - 1}) {
            const QString picture
                = folder.file(QStringLiteral("%1-%2.jpg").arg(clip.name).arg(frame));
            ASSERT_NE(GrabVideoFrame(video, picture, frame), 0) << clip.name << " frame " << frame;
            const QImage image = Picture(picture);
            EXPECT_EQ(image.size(), QSize(clip.spec.width, clip.spec.height)) << clip.name;
            EXPECT_EQ(ReadFrameCode(image), frame) << clip.name;
        }
    }
}

// What a long video shows while its index is built: the decoder's first picture, at the display
// aspect. That is frame 0, except on some program streams, where the decoder's first picture
// comes a few frames in (still within the first second).
TEST(GrabFirstPicture, IsAPictureOfTheFirstSecondAtTheDisplayAspectOrNothing)
{
    for (const Clip &clip : PlayerClips()) {
        const QImage picture = GrabFirstPicture(ClipPath(clip));
        EXPECT_EQ(picture.size(), QSize(clip.spec.width, clip.spec.height)) << clip.name;
        const int code = ReadFrameCode(picture);
        EXPECT_GE(code, 0) << clip.name;
        EXPECT_LT(code, 25) << clip.name;
        const std::string_view name(clip.name);
        if (!name.ends_with(".mpg") && !name.ends_with(".dat")) {
            EXPECT_EQ(code, 0) << clip.name;
        }
    }
    const QImage wide = GrabFirstPicture(ClipPath("anamorphic.mpg"));
    EXPECT_EQ(wide.size(), QSize(1024, 576));
    EXPECT_EQ(ReadFrameCode(wide), 0);
    TempFolder folder;
    EXPECT_TRUE(GrabFirstPicture(folder.write(QStringLiteral("x.avi"), QByteArray(4096, 'x'))).isNull());
    EXPECT_TRUE(GrabFirstPicture(folder.file(QStringLiteral("missing.avi"))).isNull());
}

// A phone's clip tagged to be turned: the browser's still, the key-frame pictures (grabbed
// through a session as the strip does) and the first picture all stand upright, the grabs at
// most 150 pixels high.
TEST(GrabVideoFrame, TurnedClipsAreGrabbedUpright)
{
    struct Row
    {
        int degrees;
        QSize grab; // 640 × 360 upright, at most 150 high
        QSize first;
    };
    TempFolder folder;
    for (const Row &row :
        {Row {90, QSize(84, 150), QSize(360, 640)}, Row {180, QSize(266, 150), QSize(640, 360)},
            Row {270, QSize(84, 150), QSize(360, 640)}}) {
        const QString video = QuarterTurnedClipPath(row.degrees);
        ASSERT_FALSE(video.isEmpty()) << row.degrees;
        // ffmpeg's "rotate" tag turns the stored picture counter-clockwise: turned back here.
        const QTransform back = QTransform().rotate(row.degrees);
        const QImage first = GrabFirstPicture(video);
        EXPECT_EQ(first.size(), row.first) << row.degrees;
        EXPECT_EQ(ReadFrameCode(first.transformed(back)), 0) << row.degrees;
        const QString still = folder.file(QStringLiteral("still%1.jpg").arg(row.degrees));
        ASSERT_NE(GrabVideoFrame(video, still, 6), 0) << row.degrees;
        EXPECT_EQ(Picture(still).size(), row.grab) << row.degrees;
        EXPECT_EQ(ReadFrameCode(Picture(still).transformed(back)), 6) << row.degrees;
        VideoFrameGrabSession session(video);
        for (const int frame : {2, 8, 5}) {
            const QImage picture = session.Capture(frame);
            EXPECT_EQ(picture.size(), row.grab) << row.degrees;
            EXPECT_EQ(ReadFrameCode(picture.transformed(back)), frame) << row.degrees;
        }
    }
}

TEST(GrabVideoFrame, MinusOneTakesTheDefaultFrame)
{
    TempFolder folder;
    CApplicationState state;
    Settings settings;
    state.m_pSettings = &settings;
    const QString video = ClipPath("gst.avi"); // 60 frames
    for (const auto &[parts, expected] :
        {std::pair {2, 15}, std::pair {3, 10}, std::pair {0, 30}}) {
        settings.frame.number = parts;
        const QString picture = folder.file(QStringLiteral("default%1.jpg").arg(parts));
        ASSERT_NE(GrabVideoFrame(video, picture, -1), 0);
        EXPECT_EQ(ReadFrameCode(Picture(picture)), expected) << "frame.number " << parts;
    }
}

TEST(GrabVideoFrame, ScalesTallFramesTo150PixelsHigh)
{
    TempFolder folder;
    const struct
    {
        const char *clip;
        QSize size;
    } cases[] = {{"vga.avi", {200, 150}}, {"wide.mov", {266, 150}}, {"short.avi", {160, 120}}};
    for (const auto &c : cases) {
        const QString picture = folder.file(QStringLiteral("%1.jpg").arg(c.clip));
        ASSERT_NE(GrabVideoFrame(ClipPath(c.clip), picture, 7), 0) << c.clip;
        const QImage image = Picture(picture);
        EXPECT_EQ(image.size(), c.size) << c.clip;
        EXPECT_EQ(ReadFrameCode(image), 7) << c.clip;
    }
}

// 16:9 PAL MPEG-2 (720 × 576, pixels 64:45 wide): shown and grabbed at 16:9, without bands.
TEST(GrabVideoFrame, NonSquarePixelsAreStretchedToTheDisplayAspect)
{
    const QString video = ClipPath("anamorphic.mpg");
    ASSERT_FALSE(video.isEmpty());
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(video)) << graph.ErrorText().toStdString();
    EXPECT_EQ(graph.VideoSize(), QSize(1024, 576));
    EXPECT_EQ(graph.FrameSize(), QSize(720, 576));

    TempFolder folder;
    const QString picture = folder.file(QStringLiteral("wide.jpg"));
    ASSERT_NE(GrabVideoFrame(video, picture, 5), 0);
    const QImage image = Picture(picture);
    EXPECT_EQ(image.size(), QSize(266, 150));
    EXPECT_EQ(ReadFrameCode(image), 5);
    // The code's blocks reach both edges: a band would leave a column with no light pixel.
    for (int x : {0, 1, image.width() - 2, image.width() - 1}) {
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
        EXPECT_GT(brightest, 128) << "column " << x;
    }
}

TEST(GrabVideoFrame, ReplacesAnExistingPictureAndClampsBeyondTheEnd)
{
    TempFolder folder;
    const QString picture = folder.write("still.jpg", "old contents");
    ASSERT_NE(GrabVideoFrame(ClipPath("short.avi"), picture, 1000), 0);
    EXPECT_EQ(ReadFrameCode(Picture(picture)), 14);
}

TEST(GrabVideoFrame, OnlyAFailedWriteLeavesTheCacheMessage)
{
    TempFolder folder;
    CApplicationState state;
    const QString video = ClipPath("short.avi");

    EXPECT_EQ(GrabVideoFrame(video, folder.file("no/such/folder/still.jpg"), 3), 0);
    EXPECT_EQ(state.m_nPendingMessage, unsigned(IDS_CACHE_DIRECTORY));

    state.m_nPendingMessage = 0;
    const QString bad = folder.write("bad.avi", "not a video");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(GrabVideoFrame(bad, folder.file("bad.jpg"), 3), 0);
    EXPECT_EQ(GrabVideoFrame(folder.file("missing.avi"), folder.file("missing.jpg"), -1), 0);
    EXPECT_EQ(GrabVideoFrame(folder.write("empty.avi", {}), folder.file("empty.jpg"), 0), 0);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(state.m_nPendingMessage, 0u);
    EXPECT_FALSE(QFile::exists(folder.file("bad.jpg")));
}

// A frame on screen written as a grab: the same size rule and the same failure message.
TEST(WriteGrabbedPicture, WritesAtMost150PixelsHighAtTheFramesAspect)
{
    TempFolder folder;
    CApplicationState state;
    const struct
    {
        QSize frame;
        QSize written;
    } cases[] = {{{1920, 1080}, {266, 150}}, {{160, 120}, {160, 120}}, {{1024, 576}, {266, 150}},
        {{100, 400}, {37, 150}}};
    for (const auto &c : cases) {
        QImage frame(c.frame, QImage::Format_RGB32);
        frame.fill(Qt::darkCyan);
        const QString picture = folder.file(QStringLiteral("still.jpg"));
        ASSERT_NE(WriteGrabbedPicture(frame, picture), 0) << c.frame.width();
        EXPECT_EQ(Picture(picture).size(), c.written) << c.frame.width();
    }
    EXPECT_EQ(WriteGrabbedPicture(QImage(), folder.file(QStringLiteral("none.jpg"))), 0);
    EXPECT_EQ(state.m_nPendingMessage, 0u);
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    EXPECT_EQ(WriteGrabbedPicture(frame, folder.file(QStringLiteral("no/such/folder/still.jpg"))), 0);
    EXPECT_EQ(state.m_nPendingMessage, unsigned(IDS_CACHE_DIRECTORY));
}

TEST(GrabVideoFrame, LoadedVideoKeepsPlayingOrStaysPaused)
{
    TempFolder folder;
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath("gst.mov")));
    ASSERT_TRUE(graph.SeekToFrame(20));

    // Paused: stays paused on its frame.
    ASSERT_NE(GrabVideoFrame(ClipPath("short.avi"), folder.file("a.jpg"), 5, &graph), 0);
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_EQ(graph.GetCurrentPosition(), 20);
    EXPECT_EQ(ReadFrameCode(graph.GetCurrentImage()), 20);

    // Playing: runs again afterwards, also when the grab fails.
    ASSERT_TRUE(graph.Run());
    ASSERT_NE(GrabVideoFrame(ClipPath("short.avi"), folder.file("b.jpg"), 5, &graph), 0);
    EXPECT_TRUE(graph.IsRunning());
    EXPECT_EQ(GrabVideoFrame(folder.file("missing.avi"), folder.file("c.jpg"), 5, &graph), 0);
    EXPECT_TRUE(graph.IsRunning());
}

} // namespace
