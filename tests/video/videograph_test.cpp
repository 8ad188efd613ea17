#include "clips.h"
#include "support/test_support.h"
#include "video/frameindex.h"
#include "video/videograph.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class FrameExact : public ::testing::TestWithParam<Clip>
{
};

std::string ClipName(const ::testing::TestParamInfo<Clip> &info)
{
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The frame the graph shows, read from its pixels.
int Shown(const VideoGraph &graph)
{
    return ReadFrameCode(graph.GetCurrentImage());
}

// A key frame inside the clip (not the first), so that frames on both sides of it are tested.
std::int64_t InnerKeyFrame(const VideoGraph &graph)
{
    for (std::int64_t k : graph.Index().keyFrames)
        if (k > 1 && k < graph.FrameCount() - 2)
            return k;
    return graph.FrameCount() / 2;
}

bool WaitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST_P(FrameExact, OpensWithItsSizeCountAndRate)
{
    const Clip &clip = GetParam();
    const QString path = ClipPath(clip);
    ASSERT_FALSE(path.isEmpty());
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(path)) << graph.ErrorText().toStdString();
    EXPECT_EQ(graph.VideoSize(), QSize(clip.spec.width, clip.spec.height));
    EXPECT_EQ(graph.FrameCount(), clip.spec.frames);
    const TestVideoSpec &spec = clip.spec;
    EXPECT_DOUBLE_EQ(graph.FrameRate(), double(spec.fpsNumerator) / spec.fpsDenominator);
    // 100 ns units: frames × the length of one (40 ms at 25 per second).
    EXPECT_EQ(graph.Duration(),
        std::llround(1e7 * spec.frames * spec.fpsDenominator / spec.fpsNumerator));
    EXPECT_EQ(graph.GetCurrentPosition(), 0);
    EXPECT_EQ(Shown(graph), 0);
    EXPECT_FALSE(graph.IsRunning());
}

TEST_P(FrameExact, SeekShowsExactlyTheFrameAsked)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam()))) << graph.ErrorText().toStdString();
    const std::int64_t n = graph.FrameCount();
    const std::int64_t key = InnerKeyFrame(graph);
    // Out of order on purpose: backwards, forwards, across key frames and to both ends.
    for (std::int64_t f : {std::int64_t(0), std::int64_t(1), n / 2, key - 1, key, key + 1, n - 1,
             std::int64_t(2), key + 1, key - 1, std::int64_t(0)}) {
        ASSERT_TRUE(graph.SeekToFrame(f)) << graph.ErrorText().toStdString();
        EXPECT_EQ(Shown(graph), f) << "seek to " << f;
        EXPECT_EQ(graph.GetCurrentPosition(), f) << "seek to " << f;
    }
}

TEST_P(FrameExact, EndReadsAsFrameCountWithTheLastFrameShown)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    const std::int64_t n = graph.FrameCount();
    ASSERT_TRUE(graph.GoToEnd());
    EXPECT_EQ(graph.GetCurrentPosition(), n);
    EXPECT_EQ(Shown(graph), n - 1);
    // Beyond the end clamps to it.
    ASSERT_TRUE(graph.SeekToFrame(n + 10));
    EXPECT_EQ(graph.GetCurrentPosition(), n);
    ASSERT_TRUE(graph.GoToStart());
    EXPECT_EQ(graph.GetCurrentPosition(), 0);
    EXPECT_EQ(Shown(graph), 0);
}

TEST_P(FrameExact, StepsGoOneFrameAndStopAtBothEnds)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    const std::int64_t n = graph.FrameCount();
    const std::int64_t key = InnerKeyFrame(graph);

    ASSERT_TRUE(graph.StepFrame(-1));
    EXPECT_EQ(graph.GetCurrentPosition(), 0);
    EXPECT_EQ(Shown(graph), 0);

    // Forward across a key frame, then back across it.
    ASSERT_TRUE(graph.SeekToFrame(key - 2));
    for (std::int64_t f = key - 1; f <= key + 1; ++f) {
        ASSERT_TRUE(graph.StepFrame(+1));
        EXPECT_EQ(Shown(graph), f);
        EXPECT_EQ(graph.GetCurrentPosition(), f);
    }
    for (std::int64_t f = key; f >= key - 1; --f) {
        ASSERT_TRUE(graph.StepFrame(-1));
        EXPECT_EQ(Shown(graph), f);
        EXPECT_EQ(graph.GetCurrentPosition(), f);
    }

    // At the last frame a step forward reaches the end and stays there.
    ASSERT_TRUE(graph.SeekToFrame(n - 1));
    ASSERT_TRUE(graph.StepFrame(+1));
    EXPECT_EQ(graph.GetCurrentPosition(), n);
    EXPECT_EQ(Shown(graph), n - 1);
    ASSERT_TRUE(graph.StepFrame(+1));
    EXPECT_EQ(graph.GetCurrentPosition(), n);
    EXPECT_EQ(Shown(graph), n - 1);
    // And one back from the end is the last frame.
    ASSERT_TRUE(graph.StepFrame(-1));
    EXPECT_EQ(graph.GetCurrentPosition(), n - 1);
    EXPECT_EQ(Shown(graph), n - 1);
}

TEST_P(FrameExact, PlaysToTheEndThroughTheEventLoop)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    const std::int64_t n = graph.FrameCount();
    ASSERT_TRUE(graph.SeekToFrame(n - 10));
    int frames = 0;
    bool ended = false;
    std::int64_t lastFrame = -1;
    QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &image, std::int64_t f) {
        ++frames;
        lastFrame = f;
        EXPECT_EQ(ReadFrameCode(image), f);
    });
    QObject::connect(&graph, &VideoGraph::endOfStream, [&] { ended = true; });
    ASSERT_TRUE(graph.Run());
    EXPECT_TRUE(graph.IsRunning());
    // Only the event loop runs here: the bus and the frames must reach this thread by it.
    ASSERT_TRUE(WaitFor([&] { return ended; }, 10000));
    EXPECT_GT(frames, 3);
    EXPECT_EQ(lastFrame, n - 1);
    EXPECT_EQ(graph.GetCurrentPosition(), n);
    ASSERT_TRUE(graph.Pause());
    EXPECT_EQ(graph.GetCurrentPosition(), n);
}

// Played at once after opening, with no seek before: the first frames carry their own
// numbers too (Matroska gives its first pictures other times than any seek does).
TEST_P(FrameExact, PlayingRightAfterOpeningNumbersEveryFrame)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    std::vector<std::pair<std::int64_t, int>> delivered;
    QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &image, std::int64_t f) {
        delivered.emplace_back(f, ReadFrameCode(image));
    });
    ASSERT_TRUE(graph.Run());
    ASSERT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() >= 6; }, 10000));
    ASSERT_TRUE(graph.Pause());
    ASSERT_FALSE(delivered.empty());
    for (const auto &[frame, code] : delivered)
        EXPECT_EQ(code, frame);
    EXPECT_EQ(Shown(graph), graph.GetCurrentPosition());
}

TEST_P(FrameExact, PauseWhilePlayingAgreesWithThePictureAndStepsOn)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    ASSERT_TRUE(graph.SeekToFrame(3));
    ASSERT_TRUE(graph.Run());
    ASSERT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() >= 10; }, 10000));
    ASSERT_TRUE(graph.Pause());
    const std::int64_t p = graph.GetCurrentPosition();
    // While playing, the clock can run a frame ahead of the last frame delivered on a loaded
    // machine; the pause settles on the frame on screen.
    EXPECT_GE(p, 9);
    EXPECT_LT(p, graph.FrameCount());
    EXPECT_EQ(Shown(graph), p);
    ASSERT_TRUE(graph.StepFrame(+1));
    EXPECT_EQ(graph.GetCurrentPosition(), p + 1);
    EXPECT_EQ(Shown(graph), p + 1);
}

TEST_P(FrameExact, RateChangeKeepsTheFrame)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    ASSERT_TRUE(graph.SeekToFrame(17));
    ASSERT_TRUE(graph.SetRateStep(6));
    EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);
    EXPECT_EQ(graph.GetCurrentPosition(), 17);
    EXPECT_EQ(Shown(graph), 17);
    EXPECT_FALSE(graph.SetRateStep(7));
    EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);
}

// The requests of the video pane: each ends on its frame, whether it is waited for or replaced
// by the next before its frame arrives.
TEST_P(FrameExact, AsynchronousRequestsEndOnTheirFrameAlsoInQuickSuccession)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    const std::int64_t n = graph.FrameCount();
    const std::int64_t key = InnerKeyFrame(graph);
    std::vector<std::pair<std::int64_t, bool>> reached;
    QObject::connect(&graph, &VideoGraph::positionReached,
        [&](std::int64_t frame, bool ok) { reached.emplace_back(frame, ok); });

    struct Request
    {
        const char *what;
        std::int64_t seek; // −1: a step
        std::int64_t delta;
        std::int64_t frame; // shown afterwards
        std::int64_t position;
    };
    const Request waited[] = {
        {"seek to the middle", n / 2, 0, n / 2, n / 2},
        {"begin", 0, 0, 0, 0},
        {"next", -1, +1, 1, 1},
        {"next", -1, +1, 2, 2},
        {"previous", -1, -1, 1, 1},
        {"end", n, 0, n - 1, n},
        {"next at the end", -1, +1, n - 1, n},
        {"previous from the end", -1, -1, n - 1, n - 1},
        {"previous", -1, -1, n - 2, n - 2},
        {"seek", n / 2 + 3, 0, n / 2 + 3, n / 2 + 3},
        {"previous", -1, -1, n / 2 + 2, n / 2 + 2},
        {"begin", 0, 0, 0, 0},
        {"previous at the start", -1, -1, 0, 0},
        {"before the key frame", key - 1, 0, key - 1, key - 1},
        {"next onto the key frame", -1, +1, key, key},
        {"previous across it", -1, -1, key - 1, key - 1},
        {"begin", 0, 0, 0, 0},
    };
    const auto ask = [&](const Request &request) {
        if (request.seek >= 0)
            graph.SeekToFrameAsync(request.seek);
        else
            graph.StepFrameAsync(request.delta);
    };
    for (const Request &request : waited) {
        reached.clear();
        ask(request);
        ASSERT_TRUE(WaitFor([&] { return !reached.empty(); }, 15000)) << request.what;
        EXPECT_EQ(reached, (std::vector<std::pair<std::int64_t, bool>> {{request.position, true}}))
            << request.what;
        EXPECT_EQ(Shown(graph), request.frame) << request.what;
        EXPECT_EQ(graph.GetCurrentPosition(), request.position) << request.what;
    }

    // Quick presses: each request goes out while the one before is under way (the events in
    // between let some of them start); only the last one's end is reported, on its frame.
    const Request burst[] = {
        {"seek", n - 5, 0, 0, 0},
        {"previous", -1, -1, 0, 0},
        {"begin", 0, 0, 0, 0},
        {"next", -1, +1, 0, 0},
        {"seek", n / 2, 0, 0, 0},
        {"begin", 0, 0, 0, 0},
        {"next", -1, +1, 0, 0},
        {"next", -1, +1, 0, 0},
    };
    for (int pass = 0; pass < 2; ++pass) {
        reached.clear();
        for (const Request &request : burst) {
            ask(request);
            if (pass == 1)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        EXPECT_EQ(graph.RequestedPosition(), 2);
        ASSERT_TRUE(WaitFor([&] { return !graph.IsSeeking(); }, 15000));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(reached.empty());
        EXPECT_EQ(reached.back(), std::make_pair(std::int64_t(2), true)) << "pass " << pass;
        for (const auto &[frame, ok] : reached)
            EXPECT_TRUE(ok) << frame;
        EXPECT_EQ(Shown(graph), 2) << "pass " << pass;
        EXPECT_EQ(graph.GetCurrentPosition(), 2);
        // Moved away for the next pass.
        graph.SeekToFrame(n / 2);
    }
}

// Requests that need decoding leave it to the streaming threads: nothing is decoded or shown
// while the call runs, on every kind of stream, and the frame arrives through the event loop.
TEST_P(FrameExact, AsynchronousDecodingNeverHoldsTheCaller)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    const std::int64_t n = graph.FrameCount();
    const std::int64_t key = InnerKeyFrame(graph);
    ASSERT_GT(n, 8);
    int framesDuringCall = 0;
    bool inCall = false;
    QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &, std::int64_t) {
        if (inCall)
            ++framesDuringCall;
    });
    std::vector<std::pair<std::int64_t, bool>> reached;
    QObject::connect(&graph, &VideoGraph::positionReached,
        [&](std::int64_t frame, bool ok) { reached.emplace_back(frame, ok); });
    struct Request
    {
        const char *what;
        std::int64_t seek; // −1: a step
        std::int64_t delta;
        std::int64_t frame;
    };
    const Request requests[] = {
        {"seek", n / 2, 0, n / 2},
        {"next", -1, +1, n / 2 + 1},
        {"next", -1, +1, n / 2 + 2},
        {"after the key frame", key + 1, 0, key + 1},
        {"previous across the key frame", -1, -2, key - 1},
        {"seek near the end", n - 2, 0, n - 2},
        {"back to the start", 0, 0, 0},
        {"next from the start", -1, +1, 1},
    };
    for (const Request &request : requests) {
        reached.clear();
        framesDuringCall = 0;
        inCall = true;
        if (request.seek >= 0)
            graph.SeekToFrameAsync(request.seek);
        else
            graph.StepFrameAsync(request.delta);
        inCall = false;
        EXPECT_EQ(framesDuringCall, 0)
            << request.what << (graph.Index().countFrames ? " (counted)" : "");
        EXPECT_TRUE(graph.IsSeeking()) << request.what;
        EXPECT_TRUE(reached.empty()) << request.what;
        ASSERT_TRUE(WaitFor([&] { return !reached.empty(); }, 15000)) << request.what;
        EXPECT_EQ(reached, (std::vector<std::pair<std::int64_t, bool>> {{request.frame, true}}))
            << request.what;
        EXPECT_EQ(Shown(graph), request.frame) << request.what;
    }
}

// Opening without waiting: the call returns before anything is decoded, the event loop turns
// while the file is opened, and what is asked meanwhile is done once it is open.
TEST_P(FrameExact, OpensWithoutHoldingTheCallerAndKeepsWhatIsAskedMeanwhile)
{
    const QString path = ClipPath(GetParam());
    const std::int64_t n = GetParam().spec.frames;
    struct Row
    {
        const char *what;
        std::function<void(VideoGraph &)> ask;
        std::int64_t frame; // where it ends (−1: beyond frame 3, playing)
        bool running;
        bool reached; // ends with positionReached
    };
    const Row rows[] = {
        {"nothing", [](VideoGraph &) {}, 0, false, false},
        {"a seek", [&](VideoGraph &g) { g.SeekToFrameAsync(n - 5); }, n - 5, false, true},
        {"two steps",
            [](VideoGraph &g) {
                g.StepFrameAsync(+1);
                g.StepFrameAsync(+1);
            },
            2, false, true},
        {"a seek beyond the end", [&](VideoGraph &g) { g.SeekToFrameAsync(n + 40); }, n, false,
            true},
        {"play", [](VideoGraph &g) { g.Run(); }, -1, true, false},
        {"play then pause",
            [](VideoGraph &g) {
                g.Run();
                g.Pause();
            },
            0, false, false},
        {"a seek then stop",
            [&](VideoGraph &g) {
                g.SeekToFrameAsync(n / 2);
                g.Stop();
            },
            0, false, false},
    };
    for (const Row &row : rows) {
        VideoGraph graph;
        std::vector<bool> opened;
        std::vector<std::pair<std::int64_t, bool>> reached;
        int framesBeforeOpened = 0;
        QObject::connect(&graph, &VideoGraph::opened, [&](bool ok) { opened.push_back(ok); });
        QObject::connect(&graph, &VideoGraph::positionReached,
            [&](std::int64_t frame, bool ok) { reached.emplace_back(frame, ok); });
        QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &image, std::int64_t f) {
            if (opened.empty())
                ++framesBeforeOpened;
            EXPECT_EQ(ReadFrameCode(image), f) << row.what;
        });
        int turnsWhileOpening = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] { turnsWhileOpening += graph.IsOpening(); });
        turns.start();
        graph.OpenAsync(path);
        EXPECT_TRUE(graph.IsOpening()) << row.what;
        EXPECT_FALSE(graph.IsOpen()) << row.what;
        EXPECT_TRUE(graph.GetCurrentImage().isNull()) << row.what;
        row.ask(graph);
        EXPECT_TRUE(opened.empty()) << row.what;
        ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, 15000)) << row.what;
        turns.stop();
        EXPECT_GT(turnsWhileOpening, 0) << row.what;
        EXPECT_EQ(opened, std::vector<bool> {true}) << row.what;
        EXPECT_FALSE(graph.IsOpening()) << row.what;
        EXPECT_EQ(graph.FrameCount(), n) << row.what;
        EXPECT_EQ(framesBeforeOpened, 1) << row.what;
        if (row.reached) {
            ASSERT_TRUE(WaitFor([&] { return !reached.empty(); }, 15000)) << row.what;
            EXPECT_EQ(reached, (std::vector<std::pair<std::int64_t, bool>> {{row.frame, true}}))
                << row.what;
        }
        if (row.frame >= 0) {
            EXPECT_EQ(graph.GetCurrentPosition(), row.frame) << row.what;
            EXPECT_EQ(Shown(graph), std::min(row.frame, n - 1)) << row.what;
        } else {
            EXPECT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() > 3; }, 10000))
                << row.what;
        }
        EXPECT_EQ(graph.IsRunning(), row.running) << row.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, FrameExact, ::testing::ValuesIn(PlayerClips()), ClipName);

TEST(VideoGraph, SoundWarningOnlyWhenSoundCannotBePlayed)
{
    QString reason;
    const bool device = AudioOutputAvailable(&reason);
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath("gst-sound.qt")));
    // No audio device (as on the test machines): the video still plays, and says so once.
    EXPECT_EQ(graph.AudioWarning().isEmpty(), device) << graph.AudioWarning().toStdString();
    ASSERT_TRUE(graph.Run());
    EXPECT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() >= 5; }, 10000));
    ASSERT_TRUE(graph.Open(ClipPath("gst.avi")));
    EXPECT_TRUE(graph.AudioWarning().isEmpty());
}

TEST(VideoGraph, VolumeAndRateSteps)
{
    const long volumes[] = {-10000, -4000, -3000, -2000, -1500, -1000, -300};
    const double rates[] = {0.1, 0.3, 0.6, 1.0, 1.3, 1.6, 2.0};
    for (int k = 0; k < 7; ++k) {
        long v = 1;
        double r = 0;
        ASSERT_TRUE(VolumeForStep(k, &v));
        ASSERT_TRUE(RateForStep(k, &r));
        EXPECT_EQ(v, volumes[k]);
        EXPECT_DOUBLE_EQ(r, rates[k]);
    }
    long v = 1;
    double r = 0;
    EXPECT_FALSE(VolumeForStep(-1, &v));
    EXPECT_FALSE(VolumeForStep(7, &v));
    EXPECT_FALSE(RateForStep(7, &r));
    EXPECT_EQ(LinearVolume(-10000), 0.0);
    EXPECT_NEAR(LinearVolume(-2000), 0.1, 1e-12);
    EXPECT_NEAR(LinearVolume(-300), 0.70794578, 1e-6);
    EXPECT_EQ(LinearVolume(0), 1.0);

    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath("gst-sound.qt")));
    EXPECT_TRUE(graph.SetVolumeStep(0));
    EXPECT_EQ(graph.Volume(), -10000);
    EXPECT_FALSE(graph.SetVolumeStep(9));
    EXPECT_EQ(graph.Volume(), -10000);
}

TEST(VideoGraph, CallsWithoutAVideoDoNothing)
{
    VideoGraph graph;
    EXPECT_FALSE(graph.IsOpen());
    EXPECT_FALSE(graph.Run());
    EXPECT_FALSE(graph.SeekToFrame(3));
    EXPECT_FALSE(graph.StepFrame(1));
    EXPECT_EQ(graph.GetCurrentPosition(), 0);
    EXPECT_TRUE(graph.GetCurrentImage().isNull());
}

// An open given up while under way (closed, replaced by another, its graph deleted) at any
// moment of it ends cleanly: nothing of it arrives later, and the next open is whole.
TEST(VideoGraph, AnOpenGivenUpAtAnyMomentLeavesNothingBehind)
{
    const QString first = ClipPath("gst-sound.avi"); // 192 × 108
    const QString second = ClipPath("gst.avi"); // 160 × 120
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    enum class Then { Close, OpenAnother, Delete };
    for (const Then then : {Then::Close, Then::OpenAnother, Then::Delete}) {
        // From at once to well into the first frame's decoding.
        for (const int afterMs : {0, 5, 20, 60, 150}) {
            const std::string what
                = std::to_string(int(then)) + " after " + std::to_string(afterMs) + " ms";
            auto graph = std::make_unique<VideoGraph>();
            std::vector<bool> opened;
            std::vector<std::int64_t> frames;
            QObject::connect(graph.get(), &VideoGraph::opened, [&](bool ok) { opened.push_back(ok); });
            QObject::connect(graph.get(), &VideoGraph::frameChanged,
                [&](const QImage &, std::int64_t f) { frames.push_back(f); });
            graph->OpenAsync(first);
            graph->Run();
            WaitFor([] { return false; }, afterMs);
            opened.clear();
            frames.clear();
            if (then == Then::Close) {
                graph->Close();
                EXPECT_FALSE(graph->IsOpening()) << what;
                WaitFor([] { return false; }, 300);
                EXPECT_TRUE(opened.empty()) << what;
                EXPECT_TRUE(frames.empty()) << what;
                EXPECT_FALSE(graph->IsOpen()) << what;
                EXPECT_TRUE(graph->GetCurrentImage().isNull()) << what;
            } else if (then == Then::OpenAnother) {
                graph->OpenAsync(second);
                ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, 15000)) << what;
                WaitFor([] { return false; }, 200);
                EXPECT_EQ(opened, std::vector<bool> {true}) << what;
                EXPECT_EQ(graph->Path(), second) << what;
                EXPECT_EQ(graph->VideoSize(), QSize(160, 120)) << what;
                EXPECT_EQ(graph->GetCurrentImage().size(), QSize(160, 120)) << what;
                EXPECT_EQ(Shown(*graph), 0) << what;
                EXPECT_EQ(graph->GetCurrentPosition(), 0) << what;
                // Playing was asked of the first video only.
                EXPECT_FALSE(graph->IsRunning()) << what;
            } else {
                graph.reset();
                WaitFor([] { return false; }, 300);
                EXPECT_TRUE(opened.empty()) << what;
            }
        }
    }
}

// A file that cannot be opened says so through opened, with the text a waited open gives.
TEST(VideoGraph, AnOpenThatFailsSaysWhyAsTheWaitedOneDoes)
{
    TempFolder folder;
    const QString text = folder.write("words.avi", "This is not a video, just some words.\n");
    const QString missing = folder.file("missing.mov");
    for (const QString &path : {text, missing}) {
        VideoGraph waited;
        ASSERT_FALSE(waited.Open(path)) << path.toStdString();
        VideoGraph graph;
        std::vector<bool> opened;
        QObject::connect(&graph, &VideoGraph::opened, [&](bool ok) { opened.push_back(ok); });
        graph.OpenAsync(path);
        graph.SeekToFrameAsync(3);
        ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, 15000)) << path.toStdString();
        EXPECT_EQ(opened, std::vector<bool> {false}) << path.toStdString();
        EXPECT_EQ(graph.ErrorText(), waited.ErrorText()) << path.toStdString();
        EXPECT_FALSE(graph.ErrorText().isEmpty()) << path.toStdString();
        EXPECT_FALSE(graph.IsOpen());
        EXPECT_FALSE(graph.IsOpening());
        EXPECT_FALSE(graph.IsSeeking());
    }
}

// Files that are not playable videos: a clear text, no crash, no hang.
TEST(VideoGraph, BadFilesFailWithATextQuickly)
{
    TempFolder folder;
    const QString text = folder.write("notes.avi", "This is not a video, just some words.\n");
    const QString empty = folder.write("empty.mpg", QByteArray());
    QByteArray whole = ReadAll(ClipPath("gst.mov"));
    const QString truncated = folder.write("cut.mov", whole.left(whole.size() / 2));
    QByteArray avi = ReadAll(ClipPath("gst.avi"));
    const QString truncatedHeader = folder.write("cut.avi", avi.left(200));
    // Sound alone: MPEG audio in an MPEG program stream.
    const QString audioPath = folder.file("sound.mpg");
    ASSERT_TRUE(WriteTestSound(audioPath, 1));
    const QString missing = folder.file("missing.avi");

    for (const QString &path : {missing, text, empty, truncated, truncatedHeader, audioPath}) {
        VideoGraph graph;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(graph.Open(path)) << path.toStdString();
        EXPECT_FALSE(graph.ErrorText().isEmpty()) << path.toStdString();
        EXPECT_FALSE(graph.IsOpen());
        EXPECT_LT(timer.elapsed(), 5000) << path.toStdString();
        EXPECT_FALSE(graph.Run());
    }
}

} // namespace

// A file cut short while it is open (its index was read whole): the last frames cannot be
// decoded. A failed positioning leaves the position on the frame the picture shows.
TEST(VideoGraph, AFailedPositioningKeepsPositionAndPictureTogether)
{
    TempFolder folder;
    QFile source(ClipPath("gst.avi"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString path = folder.write(QStringLiteral("shrinking.avi"), bytes);

    VideoGraph graph;
    ASSERT_TRUE(graph.Open(path)) << graph.ErrorText().toStdString();
    const std::int64_t n = graph.FrameCount();
    ASSERT_TRUE(QFile::resize(path, bytes.size() / 2));
    std::vector<std::pair<std::int64_t, bool>> reached;
    QObject::connect(&graph, &VideoGraph::positionReached,
        [&](std::int64_t frame, bool ok) { reached.emplace_back(frame, ok); });
    for (const bool waited : {true, false}) {
        const std::int64_t before = waited ? 3 : 5;
        ASSERT_TRUE(graph.SeekToFrame(before));
        ASSERT_EQ(Shown(graph), before);
        reached.clear();
        bool ok = true;
        if (waited) {
            ok = graph.GoToEnd();
        } else {
            graph.SeekToFrameAsync(n);
            ASSERT_TRUE(WaitFor([&] { return !reached.empty(); }, 30000));
            ok = reached.back().second;
        }
        // The data is gone: the end cannot be reached either way.
        EXPECT_FALSE(ok) << "waited " << waited << " of " << n;
        EXPECT_EQ(graph.GetCurrentPosition(), Shown(graph)) << "waited " << waited;
        EXPECT_FALSE(graph.IsSeeking());
        // What follows starts from there.
        ASSERT_TRUE(graph.SeekToFrame(2));
        EXPECT_EQ(Shown(graph), 2);
        EXPECT_EQ(graph.GetCurrentPosition(), 2);
    }
}

// A phone's clip tagged to be turned: the graph shows it upright, at its upright size, on every
// frame it goes to.
TEST(VideoGraph, TurnedClipsAreShownUpright)
{
    struct Row
    {
        int degrees;
        QSize size;
    };
    for (const Row &row :
        {Row {90, QSize(360, 640)}, Row {180, QSize(640, 360)}, Row {270, QSize(360, 640)}}) {
        const QString path = QuarterTurnedClipPath(row.degrees);
        ASSERT_FALSE(path.isEmpty()) << row.degrees;
        VideoGraph graph;
        ASSERT_TRUE(graph.Open(path)) << graph.ErrorText().toStdString();
        EXPECT_EQ(graph.VideoSize(), row.size) << row.degrees;
        EXPECT_EQ(graph.FrameSize(), row.size) << row.degrees;
        // Turned back, the picture reads as the frame stored (ffmpeg's "rotate" tag, as ffmpeg
        // itself shows it, turns the stored picture counter-clockwise).
        const QTransform back = QTransform().rotate(row.degrees);
        for (const std::int64_t frame : {0, 7, 3}) {
            ASSERT_TRUE(graph.SeekToFrame(frame));
            const QImage shown = graph.GetCurrentImage();
            EXPECT_EQ(shown.size(), row.size) << row.degrees;
            EXPECT_EQ(ReadFrameCode(shown.transformed(back)), frame) << row.degrees;
        }
    }
}

namespace {

// A clip of one group: every frame of it is decoded from frame 0.
QString OneGroupClip(const char *name, int frames)
{
    TestVideoSpec spec;
    spec.frames = frames;
    spec.keyInterval = frames;
    const QString path = QDir(ClipFolder()).filePath(QString::fromLatin1(name));
    return WriteTestVideo(path, spec) ? path : QString();
}

// The frames an asynchronous step back paints within the call itself: 1 when it was served from
// memory, 0 when it has to decode.
int StepBackPaintsWithinTheCall(VideoGraph &graph)
{
    int painted = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &graph, &VideoGraph::frameChanged, [&painted](const QImage &, std::int64_t) { ++painted; });
    graph.StepFrameAsync(-1);
    QObject::disconnect(counting);
    return painted;
}

} // namespace

// Paused far from the key frame before it, the frames before the one shown are decoded in the
// background: the first steps back are served at once, within the call, like the later ones.
// A request in between takes the place of that work, which then never lands.
TEST(VideoGraph, WhilePausedTheFramesBeforeAreDecodedForTheFirstStepBack)
{
    const QString path = OneGroupClip("onegroup.avi", 150);
    ASSERT_FALSE(path.isEmpty());
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(path));
    ASSERT_EQ(graph.Index().keyFrames, std::vector<std::int64_t> {0});
    for (const std::int64_t at : {120, 90}) {
        // Another request before the work for 140 ends replaces it.
        graph.SeekToFrameAsync(140);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 60);
        graph.SeekToFrameAsync(at);
        ASSERT_TRUE(WaitFor([&] { return !graph.IsSeeking(); }, 15000));
        ASSERT_EQ(Shown(graph), at);
        ASSERT_TRUE(WaitFor([&] { return graph.KeptFrom() < at - 20; }, 15000))
            << "kept from " << graph.KeptFrom();
        for (std::int64_t back = 1; back <= 20; ++back) {
            EXPECT_EQ(StepBackPaintsWithinTheCall(graph), 1) << "step " << back << " from " << at;
            ASSERT_TRUE(WaitFor([&] { return !graph.IsSeeking(); }, 15000));
            EXPECT_EQ(Shown(graph), at - back);
            EXPECT_EQ(graph.GetCurrentPosition(), at - back);
        }
        // Forward again from the frames kept, then on through the pipeline.
        for (std::int64_t k = 1; k <= 22; ++k) {
            graph.StepFrameAsync(+1);
            ASSERT_TRUE(WaitFor([&] { return !graph.IsSeeking(); }, 15000));
            EXPECT_EQ(Shown(graph), at - 20 + k);
        }
    }
}

// Streams whose key pictures carry no time are known by counting their frames from the start.
// The pane's requests land on their exact frames there too, paused and while playing.
TEST(VideoGraph, CountedStreamsSeekAndStepAsynchronouslyToExactFrames)
{
    for (const char *name : {"gst.avi", "gst.mov"}) {
        SCOPED_TRACE(name);
        const QString path = ClipPath(name);
        ASSERT_FALSE(path.isEmpty());
        const std::shared_ptr<const FrameIndex> stamped = GetFrameIndex(path, nullptr);
        ASSERT_TRUE(stamped);
        auto counted = std::make_shared<FrameIndex>(*stamped);
        counted->countFrames = true;
        VideoGraph graph;
        ASSERT_TRUE(graph.Open(path, counted)) << graph.ErrorText().toStdString();
        ASSERT_TRUE(graph.Index().countFrames);
        const std::int64_t n = graph.FrameCount();
        ASSERT_GT(n, 40);
        std::vector<std::pair<std::int64_t, bool>> reached;
        QObject::connect(&graph, &VideoGraph::positionReached,
            [&](std::int64_t frame, bool ok) { reached.emplace_back(frame, ok); });
        std::vector<std::int64_t> wrong; // frames whose picture shows another number
        QObject::connect(
            &graph, &VideoGraph::frameChanged, [&](const QImage &image, std::int64_t frame) {
                if (ReadFrameCode(image) != frame)
                    wrong.push_back(frame);
            });
        struct Request
        {
            const char *what;
            std::int64_t seek; // −1: a step
            std::int64_t delta;
            std::int64_t frame;
        };
        const Request requests[] = {
            {"seek", n / 2, 0, n / 2},
            {"next", -1, +1, n / 2 + 1},
            {"next", -1, +1, n / 2 + 2},
            {"previous", -1, -1, n / 2 + 1},
            {"three back", -1, -3, n / 2 - 2},
            {"seek back", 7, 0, 7},
            {"previous", -1, -1, 6},
            {"far forward", n - 3, 0, n - 3},
            {"next", -1, +1, n - 2},
            {"back to the start", 0, 0, 0},
            {"next from the start", -1, +1, 1},
            {"previous to the start", -1, -1, 0},
        };
        for (const Request &request : requests) {
            reached.clear();
            if (request.seek >= 0)
                graph.SeekToFrameAsync(request.seek);
            else
                graph.StepFrameAsync(request.delta);
            ASSERT_TRUE(WaitFor([&] { return !reached.empty(); }, 15000)) << request.what;
            EXPECT_EQ(reached, (std::vector<std::pair<std::int64_t, bool>> {{request.frame, true}}))
                << request.what;
            EXPECT_EQ(Shown(graph), request.frame) << request.what;
            EXPECT_EQ(graph.GetCurrentPosition(), request.frame) << request.what;
        }

        // While playing, the way is counted paused and playing goes on from the frame asked.
        ASSERT_TRUE(graph.Run());
        ASSERT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() >= 3; }, 10000));
        reached.clear();
        graph.SeekToFrameAsync(n / 2);
        ASSERT_TRUE(WaitFor([&] { return !reached.empty(); }, 15000));
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_TRUE(reached.front().second);
        EXPECT_GE(reached.front().first, n / 2);
        EXPECT_TRUE(graph.IsRunning());
        ASSERT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() >= n / 2 + 5; }, 10000));
        ASSERT_TRUE(graph.Pause());
        EXPECT_EQ(Shown(graph), graph.GetCurrentPosition());
        EXPECT_EQ(wrong, std::vector<std::int64_t> {});
    }
}

// MPEG program streams as ffmpeg writes them start half a second into their time: playing from
// frame 0 (after opening, after a seek to it and after Stop) moves on at once, not after that
// half second. Counted in frames: within the time of 15 frames, several distinct ones show.
TEST(VideoGraph, ProgramStreamsPlayFromTheirFirstFrameAtOnce)
{
    for (const char *name : {"ffmpeg.mpg", "ffmpeg.dat"}) {
        SCOPED_TRACE(name);
        const QString path = ClipPath(name);
        ASSERT_FALSE(path.isEmpty());
        VideoGraph graph;
        ASSERT_TRUE(graph.Open(path)) << graph.ErrorText().toStdString();
        // The clip shows the delay only when its first frame comes late.
        ASSERT_GE(graph.Index().times.front(), 10 * graph.Index().frameDuration());
        std::vector<std::int64_t> painted;
        QObject::connect(&graph, &VideoGraph::frameChanged,
            [&](const QImage &image, std::int64_t) { painted.push_back(ReadFrameCode(image)); });
        const int frameMs = int(graph.Index().frameDuration() / 1000000);
        const std::function<void()> ways[] = {
            [] {},
            [&] {
                graph.SeekToFrameAsync(0);
                WaitFor([&] { return !graph.IsSeeking(); }, 15000);
            },
            [&] { graph.Stop(); },
        };
        const char *what[] = {"after opening", "after a seek to 0", "after Stop"};
        for (int way = 0; way < 3; ++way) {
            if (way > 0) {
                ASSERT_TRUE(graph.SeekToFrame(20));
                ways[way]();
            }
            ASSERT_EQ(Shown(graph), 0) << what[way];
            painted.clear();
            ASSERT_TRUE(graph.Run());
            WaitFor([] { return false; }, 15 * frameMs);
            ASSERT_TRUE(graph.Pause());
            std::vector<std::int64_t> distinct = painted;
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            EXPECT_GE(distinct.size(), 6u) << what[way];
            EXPECT_TRUE(std::is_sorted(distinct.begin(), distinct.end())) << what[way];
        }
    }
}

// The frames decoded on the way to a frame (by a seek far from its key frame, or by playing)
// are kept: the first steps back right after are served at once, within the call, before any
// work in the background could have decoded them.
TEST(VideoGraph, FramesDecodedOnTheWayServeTheFirstStepsBack)
{
    const QString path = OneGroupClip("kept.avi", 100);
    ASSERT_FALSE(path.isEmpty());
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(path));
    ASSERT_EQ(graph.Index().keyFrames, std::vector<std::int64_t> {0});
    struct Way
    {
        const char *what;
        std::function<void()> go;
    };
    // A busy machine skips frames while playing, and a frame never decoded cannot be kept:
    // after play only the frames painted on the way are held to be served from memory.
    std::set<std::int64_t> painted;
    bool all = true;
    const Way ways[] = {
        {"seek",
            [&] {
                graph.SeekToFrameAsync(80);
                ASSERT_TRUE(WaitFor([&] { return !graph.IsSeeking(); }, 15000));
            }},
        {"play and pause",
            [&] {
                ASSERT_TRUE(graph.SeekToFrame(40));
                all = false;
                const QMetaObject::Connection noting = QObject::connect(&graph,
                    &VideoGraph::frameChanged,
                    [&painted](const QImage &, std::int64_t f) { painted.insert(f); });
                ASSERT_TRUE(graph.Run());
                ASSERT_TRUE(WaitFor([&] { return graph.GetCurrentPosition() >= 55; }, 10000));
                ASSERT_TRUE(graph.Pause());
                QObject::disconnect(noting);
                ASSERT_GE(painted.size(), 3u);
            }},
    };
    for (const Way &way : ways) {
        way.go();
        const std::int64_t at = graph.GetCurrentPosition();
        ASSERT_EQ(Shown(graph), at) << way.what;
        for (std::int64_t back = 1; back <= 5; ++back) {
            const int served = StepBackPaintsWithinTheCall(graph);
            if (all || painted.count(at - back))
                EXPECT_EQ(served, 1) << way.what << ", step " << back;
            ASSERT_TRUE(WaitFor([&] { return !graph.IsSeeking(); }, 15000));
            EXPECT_EQ(Shown(graph), at - back) << way.what;
            EXPECT_EQ(graph.GetCurrentPosition(), at - back) << way.what;
        }
    }
}
