// player_bench generate <folder>          the three benchmark clips
// player_bench grab <video> <jpeg> <frame> [<warm-up video>]
//                                         one GrabVideoFrame, its time in seconds
// player_bench step <video> <frame>       paused frame steps forward and back from a frame
// player_bench play <video> <seconds>     playback: frames delivered against frames expected
// player_bench code <picture>             the frame number a picture shows
// player_bench long <folder> [<name>...]  the long clips (20 and 60 minutes, MPG, DAT, AVI;
//                                         2 and 60 minutes, MP4, MKV, MTS)
// player_bench index <video>             builds the frame index: time and what it holds
// player_bench first <video>             the first picture, read without the index
// player_bench seeks <video> <minute>...  open, seeks, 30 back steps at the middle, grabs
// player_bench async <video> <minute>...  the same seeks and steps without waiting, as the video
//                                         pane makes them: time to the frame and the longest
//                                         time the event loop was held (BENCH_EACH=1: every
//                                         step on stderr)
#include "video/firstpicture.h"
#include "video/framegrabber.h"
#include "video/frameindex.h"
#include "video/gsthelpers.h"
#include "video/testvideo.h"
#include "video/videograph.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Generate(const QString &folder)
{
    struct Clip
    {
        const char *name;
        TestVideoFormat format;
        int width, height, frames, gop;
        TestVideoEncoder encoder;
    };
    const Clip clips[] = {
        {"hd.mov", TestVideoFormat::MovH264, 1920, 1080, 500, 250, TestVideoEncoder::GStreamer},
        {"vga.avi", TestVideoFormat::AviMpeg4, 640, 480, 250, 12, TestVideoEncoder::GStreamer},
        {"cif.mpg", TestVideoFormat::MpgMpeg1, 352, 288, 250, 12, TestVideoEncoder::Ffmpeg},
    };
    for (const Clip &clip : clips) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(clip.name));
        if (QFileInfo::exists(path))
            continue;
        TestVideoSpec spec;
        spec.format = clip.format;
        spec.width = clip.width;
        spec.height = clip.height;
        spec.frames = clip.frames;
        spec.keyInterval = clip.gop;
        spec.audio = true;
        spec.busy = true;
        spec.encoder = TestVideoEncoderAvailable(clip.format, clip.encoder)
            ? clip.encoder
            : TestVideoEncoder::GStreamer;
        QString error;
        if (!WriteTestVideo(path, spec, &error)) {
            std::fprintf(stderr, "%s: %s\n", clip.name, qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// An hour of H.264 made quickly: 4096 frames (the code's whole range, so every frame still
// shows its number modulo 4096) written once and joined 22 times by ffmpeg without coding
// them again, its times running on.
bool WriteRepeated(const QString &path, TestVideoFormat format)
{
    const QString part = path + QStringLiteral(".part") + TestVideoExtension(format);
    TestVideoSpec spec;
    spec.format = format;
    spec.width = 160;
    spec.height = 120;
    spec.busy = true;
    spec.frames = 4096;
    spec.keyInterval = 12;
    spec.audio = true;
    spec.encoder = TestVideoEncoder::Ffmpeg;
    QString error;
    if (!WriteTestVideo(part, spec, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    const QString list = path + QStringLiteral(".parts.txt");
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (int i = 0; i < 22; ++i)
            file.write(QStringLiteral("file '%1'\n").arg(part).toUtf8());
    }
    QStringList args = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
        QStringLiteral("0"), QStringLiteral("-i"), list, QStringLiteral("-c"),
        QStringLiteral("copy")};
    if (format == TestVideoFormat::MkvH264)
        args << QStringLiteral("-live") << QStringLiteral("1");
    if (format == TestVideoFormat::MtsH264)
        args << QStringLiteral("-mpegts_m2ts_mode") << QStringLiteral("1");
    const char *muxer = format == TestVideoFormat::MtsH264 ? "mpegts"
        : format == TestVideoFormat::Mp4H264               ? "mp4"
                                                           : "matroska";
    args << QStringLiteral("-f") << QString::fromLatin1(muxer) << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    const bool ok = ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), ffmpeg.readAllStandardError().constData());
    QFile::remove(part);
    QFile::remove(list);
    return ok;
}

int GenerateLong(const QString &folder, const QStringList &only)
{
    struct Clip
    {
        const char *name;
        TestVideoFormat format;
        int minutes;
    };
    const Clip clips[] = {
        {"2min.mpg", TestVideoFormat::MpgMpeg1, 2},
        {"2min.dat", TestVideoFormat::DatMpeg1, 2},
        {"20min.mpg", TestVideoFormat::MpgMpeg1, 20},
        {"20min.dat", TestVideoFormat::DatMpeg1, 20},
        {"20min.avi", TestVideoFormat::AviMpeg4, 20},
        {"60min.mpg", TestVideoFormat::MpgMpeg1, 60},
        {"60min.dat", TestVideoFormat::DatMpeg1, 60},
        {"60min.avi", TestVideoFormat::AviMpeg4, 60},
        // As phones and camcorders write them: H.264 with B-frames.
        {"2min.mp4", TestVideoFormat::Mp4H264, 2},
        {"2min.mkv", TestVideoFormat::MkvH264, 2},
        {"2min.mts", TestVideoFormat::MtsH264, 2},
        {"60min.mp4", TestVideoFormat::Mp4H264, 60},
        {"60min.mkv", TestVideoFormat::MkvH264, 60},
        {"60min-cues.mkv", TestVideoFormat::MkvCuesH264, 60},
        {"60min.mts", TestVideoFormat::MtsH264, 60},
    };
    for (const Clip &clip : clips) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(clip.name));
        if (QFileInfo::exists(path) || (!only.isEmpty() && !only.contains(clip.name)))
            continue;
        if (clip.minutes == 60 && clip.format >= TestVideoFormat::Mp4H264) {
            if (!WriteRepeated(path, clip.format))
                return 1;
            continue;
        }
        TestVideoSpec spec;
        spec.format = clip.format;
        spec.width = 160;
        spec.height = 120;
        spec.busy = true;
        spec.frames = clip.minutes * 60 * 25;
        spec.keyInterval = 12;
        spec.audio = true;
        spec.encoder = TestVideoEncoder::Ffmpeg;
        QString error;
        if (!WriteTestVideo(path, spec, &error)) {
            std::fprintf(stderr, "%s: %s\n", clip.name, qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// The code holds 12 bits: frames count modulo 4096, which still catches any frame off by less.
bool ShowsFrame(const QImage &image, std::int64_t frame)
{
    return ReadFrameCode(image) == int(frame % 4096);
}

// Seeks, steps and grabs of one long video, each timed and checked; one line per measure:
// "<what> <minute> <seconds> <exact 0|1>".
int Seeks(const QString &video, const QStringList &minutes)
{
    QElapsedTimer timer;
    timer.start();
    VideoGraph graph;
    if (!graph.Open(video)) {
        std::fprintf(stderr, "%s\n", qPrintable(graph.ErrorText()));
        return 1;
    }
    std::printf("open - %.3f %d\n", timer.nsecsElapsed() / 1e9,
        int(ShowsFrame(graph.GetCurrentImage(), 0)));
    timer.restart();
    VideoGraph again;
    again.Open(video);
    std::printf("reopen - %.3f %d\n", timer.nsecsElapsed() / 1e9,
        int(ShowsFrame(again.GetCurrentImage(), 0)));
    again.Close();
    int wrong = 0;
    for (const QString &m : minutes) {
        const std::int64_t frame = std::int64_t(m.toDouble() * 60 * graph.FrameRate()) + 7;
        timer.restart();
        graph.SeekToFrame(frame);
        const bool exact = ShowsFrame(graph.GetCurrentImage(), frame);
        wrong += !exact;
        std::printf("seek %s %.3f %d\n", qPrintable(m), timer.nsecsElapsed() / 1e9, int(exact));
    }
    const QString middle = minutes.value(minutes.size() / 2);
    const std::int64_t from = std::int64_t(middle.toDouble() * 60 * graph.FrameRate()) + 200;
    graph.SeekToFrame(from);
    std::vector<double> back, forward;
    for (int i = 1; i <= 30; ++i) {
        timer.restart();
        graph.StepFrame(-1);
        back.push_back(timer.nsecsElapsed() / 1e9);
        wrong += !ShowsFrame(graph.GetCurrentImage(), from - i);
    }
    for (int i = 1; i <= 30; ++i) {
        timer.restart();
        graph.StepFrame(+1);
        forward.push_back(timer.nsecsElapsed() / 1e9);
        wrong += !ShowsFrame(graph.GetCurrentImage(), from - 30 + i);
    }
    std::printf("firstback %s %.3f %d\n", qPrintable(middle), back.front(), int(wrong == 0));
    std::printf("back %s %.3f %d\n", qPrintable(middle), Median(back), int(wrong == 0));
    std::printf("forward %s %.3f %d\n", qPrintable(middle), Median(forward), int(wrong == 0));
    const QString picture = QDir::temp().filePath(QStringLiteral("player_bench_grab.jpg"));
    for (const QString &m : minutes) {
        const std::int64_t frame = std::int64_t(m.toDouble() * 60 * graph.FrameRate()) + 7;
        timer.restart();
        GrabVideoFrame(video, picture, int(frame));
        const bool exact = ShowsFrame(QImage(picture), frame);
        wrong += !exact;
        std::printf("grab %s %.3f %d\n", qPrintable(m), timer.nsecsElapsed() / 1e9, int(exact));
    }
    QFile::remove(picture);
    return wrong == 0 ? 0 : 1;
}

// Asynchronous seeks and steps served by the event loop; one line per measure:
// "<what> <minute> <seconds to the frame> <longest event-loop hold, s> <exact 0|1>".
int AsyncSeeks(const QString &video, const QStringList &minutes)
{
    VideoGraph graph;
    if (!graph.Open(video)) {
        std::fprintf(stderr, "%s\n", qPrintable(graph.ErrorText()));
        return 1;
    }
    // A timer that fires on every turn of the event loop: the longest gap between two turns is
    // the longest time the interface would not have answered.
    QElapsedTimer sinceTurn;
    qint64 longestHold = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestHold = std::max(longestHold, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
    });
    bool reached = false;
    QObject::connect(&graph, &VideoGraph::positionReached, [&](std::int64_t, bool) { reached = true; });
    QElapsedTimer timer;
    // One request as the pane makes it: the call, then the event loop until its frame.
    const auto request = [&](const std::function<void()> &ask, double *seconds, double *hold) {
        reached = false;
        turns.start();
        timer.start();
        sinceTurn.start();
        longestHold = 0;
        ask();
        while (!reached && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        *seconds = timer.nsecsElapsed() / 1e9;
        turns.stop();
        *hold = longestHold / 1e9;
    };
    int wrong = 0;
    for (const QString &m : minutes) {
        const std::int64_t frame = std::int64_t(m.toDouble() * 60 * graph.FrameRate()) + 7;
        double seconds = 0, hold = 0;
        request([&] { graph.SeekToFrameAsync(frame); }, &seconds, &hold);
        const bool exact = ShowsFrame(graph.GetCurrentImage(), frame);
        wrong += !exact;
        std::printf("aseek %s %.3f %.3f %d\n", qPrintable(m), seconds, hold, int(exact));
    }
    const QString middle = minutes.value(minutes.size() / 2);
    const std::int64_t from = std::int64_t(middle.toDouble() * 60 * graph.FrameRate()) + 200;
    graph.SeekToFrame(from);
    for (int direction : {-1, +1}) {
        std::vector<double> times;
        double longest = 0;
        bool exact = true;
        for (int i = 1; i <= 30; ++i) {
            double seconds = 0, hold = 0;
            request([&] { graph.StepFrameAsync(direction); }, &seconds, &hold);
            times.push_back(seconds);
            longest = std::max(longest, hold);
            if (qEnvironmentVariableIsSet("BENCH_EACH"))
                std::fprintf(stderr, "step %d %+d %.3f %.3f pos %lld\n", i, direction, seconds, hold, (long long)graph.GetCurrentPosition());
            const std::int64_t want = direction < 0 ? from - i : from - 30 + i;
            exact = exact && ShowsFrame(graph.GetCurrentImage(), want);
        }
        wrong += !exact;
        std::printf("%s %s %.3f %.3f %d\n", direction < 0 ? "aback" : "aforward",
            qPrintable(middle), Median(times), longest, int(exact));
    }
    return wrong == 0 ? 0 : 1;
}

int Index(const QString &video)
{
    EnsureGStreamer();
    QElapsedTimer timer;
    timer.start();
    FrameIndex index;
    QString error;
    const bool ok = BuildFrameIndex(video, &index, &error, std::chrono::minutes(10));
    std::printf("%s: %.3f s, %lld frames, %zu key frames, %s%s\n", ok ? "built" : "failed",
        timer.nsecsElapsed() / 1e9, (long long)index.frameCount(), index.keyFrames.size(),
        index.restamped()       ? "positioned from key frames"
            : index.countFrames ? "counted from the first frame"
                                : "stamped",
        ok ? "" : qPrintable(QStringLiteral(" (%1)").arg(error)));
    return ok ? 0 : 1;
}

// What a first open shows at once: the decoder's first picture, read without the index.
int First(const QString &video)
{
    EnsureGStreamer();
    QElapsedTimer timer;
    timer.start();
    const QImage picture = GrabFirstPicture(video);
    std::printf("first picture: %.3f s, %dx%d, frame %d\n", timer.nsecsElapsed() / 1e9,
        picture.width(), picture.height(), picture.isNull() ? -1 : ReadFrameCode(picture));
    return picture.isNull() ? 1 : 0;
}

int Grab(const QString &video, const QString &picture, int frame, const QString &warmUp)
{
    // As in the program: GStreamer started and its plug-ins loaded by an earlier grab of
    // another video; this video's frame index is still to be built.
    if (!warmUp.isEmpty())
        GrabVideoFrame(warmUp, picture, 0);
    QElapsedTimer timer;
    timer.start();
    const int ok = GrabVideoFrame(video, picture, frame);
    std::printf("%.3f\n", timer.nsecsElapsed() / 1e9);
    return ok ? 0 : 1;
}

int Step(const QString &video, std::int64_t from)
{
    VideoGraph graph;
    if (!graph.Open(video)) {
        std::fprintf(stderr, "%s\n", qPrintable(graph.ErrorText()));
        return 1;
    }
    graph.SeekToFrame(from);
    std::vector<double> forward, backward;
    int wrong = 0;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        graph.StepFrame(+1);
        forward.push_back(timer.nsecsElapsed() / 1e6);
        wrong += ReadFrameCode(graph.GetCurrentImage()) != from + i + 1;
    }
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        graph.StepFrame(-1);
        backward.push_back(timer.nsecsElapsed() / 1e6);
        wrong += ReadFrameCode(graph.GetCurrentImage()) != from + 29 - i;
    }
    std::printf("forward median %.1f ms (max %.1f), backward median %.1f ms (max %.1f), "
                "wrong frames %d\n",
        Median(forward), *std::max_element(forward.begin(), forward.end()), Median(backward),
        *std::max_element(backward.begin(), backward.end()), wrong);
    return wrong == 0 ? 0 : 1;
}

int Play(const QString &video, int seconds)
{
    VideoGraph graph;
    if (!graph.Open(video)) {
        std::fprintf(stderr, "%s\n", qPrintable(graph.ErrorText()));
        return 1;
    }
    const std::int64_t expected
        = std::min<std::int64_t>(graph.FrameCount(), std::int64_t(graph.FrameRate() * seconds));
    // The event loop sleeps between frames as the program's does: a polling loop would take a
    // core from the decoder and count its own CPU as playback's.
    QEventLoop loop;
    std::set<std::int64_t> frames;
    QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &, std::int64_t frame) {
        frames.insert(frame);
        if (graph.GetCurrentPosition() >= expected)
            loop.quit();
    });
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    graph.Run();
    loop.exec();
    // The frames shown while playing, the first (already on screen) left out.
    frames.erase(0);
    const std::int64_t shown = std::int64_t(frames.size());
    const std::int64_t wanted = std::max<std::int64_t>(1, expected - 1);
    std::printf("%lld of %lld frames delivered in %.2f s, %.2f %% dropped", (long long)shown,
        (long long)wanted, timer.elapsed() / 1000.0,
        100.0 * double(std::max<std::int64_t>(0, wanted - shown)) / double(wanted));
    // Where they were dropped: the start (decoder warming up) or all along.
    std::int64_t previous = 0;
    for (std::int64_t frame : frames) {
        if (frame > previous + 1)
            std::printf(" [%lld-%lld missing]", (long long)(previous + 1), (long long)(frame - 1));
        previous = frame;
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "code") {
        // The frame number a picture shows.
        std::printf("%d\n", ReadFrameCode(QImage(args[2])));
        return 0;
    }
    if (args.size() >= 3 && args[1] == "generate")
        return Generate(args[2]);
    if (args.size() >= 5 && args[1] == "grab")
        return Grab(args[2], args[3], args[4].toInt(), args.value(5));
    if (args.size() >= 4 && args[1] == "step")
        return Step(args[2], args[3].toLongLong());
    if (args.size() >= 3 && args[1] == "index")
        return Index(args[2]);
    if (args.size() >= 3 && args[1] == "first")
        return First(args[2]);
    if (args.size() >= 3 && args[1] == "long")
        return GenerateLong(args[2], args.mid(3));
    if (args.size() >= 4 && args[1] == "async")
        return AsyncSeeks(args[2], args.mid(3));
    if (args.size() >= 4 && args[1] == "seeks")
        return Seeks(args[2], args.mid(3));
    if (args.size() >= 4 && args[1] == "play")
        return Play(args[2], args[3].toInt());
    std::fprintf(stderr, "usage: player_bench generate|grab|step|play ...\n");
    return 2;
}
