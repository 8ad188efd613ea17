// backstep_bench [<folder>]  a 1080p H.264 clip with 250-frame groups (written on first use):
// the first step back after a pause of 0.5 s far from a key frame, the steps back after it, and
// the longest time the event loop stood still during open (the first of the process and later
// ones, without waiting), seek, step, play and close. The same first step back with the frames
// before decoded on demand (no pause) is the reference.
//
// Prints "<what> <ms>" lines; the targets: first step back ≤ 40 ms, later ones ≤ 5 ms, every
// event-loop stall < 100 ms; playing from frame 0 of an MPG or DAT shows its second picture
// within 100 ms. BENCH_START_ONLY=1 measures only the MPG and DAT; BENCH_STACKS=1 prints where
// the event loop's thread is whenever it stands still for 60 ms (after the opening);
// BENCH_BACKLOG=1 times the background decoding alone.

#include "video/framebacklog.h"
#include "video/frameindex.h"
#include "video/gsthelpers.h"
#include "video/testvideo.h"
#include "video/videograph.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

// BENCH_STACKS=1: a watchdog prints where the event loop's thread is whenever it has not turned
// for 60 ms, to find what holds it.
std::atomic<qint64> g_lastTurn {0};
pthread_t g_loopThread;
QElapsedTimer g_clock;

void PrintStack(int)
{
    void *frames[40];
    const int count = backtrace(frames, 40);
    const char line[] = "--- event loop held:\n";
    (void)!write(2, line, sizeof line - 1);
    backtrace_symbols_fd(frames, count, 2);
}

void StartWatchdog()
{
    g_loopThread = pthread_self();
    g_clock.start();
    struct sigaction action = {};
    action.sa_handler = PrintStack;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const qint64 now = g_clock.elapsed();
            if (now - g_lastTurn > 60) {
                pthread_kill(g_loopThread, SIGUSR1);
                g_lastTurn = now; // once per stall
            }
        }
    }).detach();
}

// The longest gap between two turns of the event loop while it lives.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_turn.nsecsElapsed());
            m_turn.restart();
            if (g_clock.isValid())
                g_lastTurn = g_clock.elapsed();
        });
        m_turn.start();
        m_timer.start();
    }
    // Counts a call that holds the event loop (the waiting ones) as a stall as well.
    void Held(qint64 nanoseconds) { m_longest = std::max(m_longest, nanoseconds); }
    // The bench's own work between two turns (reading a frame's code) is no stall.
    void Restart() { m_turn.restart(); }
    double Take()
    {
        const double ms = m_longest / 1e6;
        m_longest = 0;
        m_turn.restart();
        return ms;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_turn;
    qint64 m_longest = 0;
};

bool RunUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // One pass at a time: given a time, the pass goes on that long while the watch's
        // zero timer is due, and an answer is seen a whole pass late.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void RunFor(int milliseconds)
{
    RunUntil([] { return false; }, milliseconds);
}

// CPU time of the calling thread, in ms.
double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Asks, then runs the event loop until the request has ended: its time in ms, −1 on failure.
// callCpu: the CPU time the asking call itself took on this thread (a step served from memory
// is done within it), which the machine's load does not lengthen as it does the wall time.
double Timed(VideoGraph &graph, StallWatch &stalls, const std::function<void()> &ask,
    std::int64_t expected, double *callCpu = nullptr, double *shownMs = nullptr)
{
    bool reached = false;
    bool right = false;
    QElapsedTimer timer;
    double shown = -1;
    const auto showing = QObject::connect(&graph, &VideoGraph::frameChanged,
        [&](const QImage &, std::int64_t frame) {
            if (frame == expected && shown < 0)
                shown = timer.nsecsElapsed() / 1e6;
        });
    const auto connection
        = QObject::connect(&graph, &VideoGraph::positionReached, [&](std::int64_t frame, bool ok) {
              reached = true;
              right = ok && frame == expected;
          });
    timer.start();
    const double cpu = ThreadCpuMs();
    ask();
    if (callCpu)
        *callCpu = ThreadCpuMs() - cpu;
    const bool ended = RunUntil([&] { return reached; }, 30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    QObject::disconnect(showing);
    if (shownMs)
        *shownMs = shown;
    const bool exact = ReadFrameCode(graph.GetCurrentImage()) == expected;
    stalls.Restart();
    return ended && right && exact ? ms : -1;
}

// Opens without waiting while the event loop runs: the time to the first frame in ms (−1 on
// failure), and the longest stall meanwhile (closing the video open before included).
double OpenTimed(VideoGraph &graph, StallWatch &stalls, const QString &path, double *stall)
{
    bool done = false;
    bool ok = false;
    const auto connection = QObject::connect(&graph, &VideoGraph::opened, [&](bool opened) {
        done = true;
        ok = opened;
    });
    stalls.Take();
    QElapsedTimer timer;
    timer.start();
    graph.OpenAsync(path);
    RunUntil([&] { return done; }, 30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    RunFor(50);
    *stall = stalls.Take();
    QObject::disconnect(connection);
    return ok ? ms : -1;
}

// Time from Run to the second distinct frame on screen, in ms (−1 when it never came).
double SecondPicture(VideoGraph &graph)
{
    std::int64_t first = -1;
    bool moved = false;
    const auto connection
        = QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &, std::int64_t f) {
              if (first < 0)
                  first = f;
              else if (f != first)
                  moved = true;
          });
    QElapsedTimer timer;
    timer.start();
    graph.Run();
    const bool ok = RunUntil([&] { return moved; }, 5000);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    graph.Pause();
    return ok ? ms : -1;
}

// Playing from frame 0 of MPEG-1 program streams (.mpg with sound, .dat without) as ffmpeg
// writes them: after Open, after a seek to 0 and after Stop.
void PlayFromStart(const QString &folder)
{
    for (const TestVideoFormat format : {TestVideoFormat::MpgMpeg1, TestVideoFormat::DatMpeg1}) {
        const bool mpg = format == TestVideoFormat::MpgMpeg1;
        const QString path
            = QDir(folder).filePath(QStringLiteral("start") + TestVideoExtension(format));
        TestVideoSpec spec;
        spec.format = format;
        spec.encoder = TestVideoEncoder::Ffmpeg;
        spec.width = 352;
        spec.height = 288;
        spec.frames = 250;
        spec.audio = mpg;
        spec.busy = true;
        if (!TestVideoEncoderAvailable(format, spec.encoder)
            || (!QFileInfo::exists(path) && !WriteTestVideo(path, spec, nullptr))) {
            std::printf("%s: cannot be written here\n", mpg ? "mpg" : "dat");
            continue;
        }
        const char *kind = mpg ? "mpg" : "dat";
        VideoGraph graph;
        QElapsedTimer open;
        open.start();
        if (!graph.Open(path)) {
            std::fprintf(stderr, "%s\n", qPrintable(graph.ErrorText()));
            continue;
        }
        std::printf("%s-open %.1f\n", kind, open.nsecsElapsed() / 1e6);
        RunFor(100);
        std::printf("%s-second-picture-after-open %.1f\n", kind, SecondPicture(graph));
        graph.SeekToFrame(0);
        RunFor(100);
        std::printf("%s-second-picture-after-seek-to-0 %.1f\n", kind, SecondPicture(graph));
        graph.Stop();
        RunFor(100);
        std::printf("%s-second-picture-after-stop %.1f\n", kind, SecondPicture(graph));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const QString path = QDir(folder).filePath(QStringLiteral("backstep-1080p.mov"));
    if (!QFileInfo::exists(path)) {
        TestVideoSpec spec;
        spec.format = TestVideoFormat::MovH264;
        spec.width = 1920;
        spec.height = 1080;
        spec.frames = 500;
        spec.keyInterval = 250;
        spec.busy = true;
        QString error;
        if (!WriteTestVideo(path, spec, &error)) {
            std::fprintf(stderr, "cannot write the clip: %s\n", qPrintable(error));
            return 1;
        }
    }

    if (qEnvironmentVariableIsSet("BENCH_BACKLOG")) {
        // What the background work costs alone: the 36 frames before frame 450.
        std::atomic<bool> cancelled {false};
        QElapsedTimer decode;
        decode.start();
        const FrameBacklog::Frames frames
            = FrameBacklog::Decode(path, GetFrameIndex(path, nullptr), 414, 449, cancelled);
        std::printf(
            "backlog %.1f ms, %zu frames\n", decode.nsecsElapsed() / 1e6, frames.images.size());
    }

    if (qEnvironmentVariableIsSet("BENCH_START_ONLY")) {
        PlayFromStart(folder);
        return 0;
    }

    if (qEnvironmentVariableIsSet("BENCH_OPEN_PARTS")) {
        // Where a waited open's time goes, in a fresh process: starting GStreamer (its plugin
        // registry), the frame index (built or read back), then the pipeline up to its first
        // frame, the first time and again.
        QElapsedTimer part;
        part.start();
        EnsureGStreamer();
        std::printf("open-part-gstreamer %.1f\n", part.nsecsElapsed() / 1e6);
        part.restart();
        const std::shared_ptr<const FrameIndex> index = GetFrameIndex(path, nullptr);
        std::printf("open-part-index %.1f\n", part.nsecsElapsed() / 1e6);
        for (const char *which : {"first", "second", "third"}) {
            VideoGraph waited;
            part.restart();
            const bool ok = waited.Open(path, index);
            std::printf("open-part-pipeline-%s %.1f%s\n", which, part.nsecsElapsed() / 1e6,
                ok ? "" : " (failed)");
        }
        return 0;
    }

    StallWatch stalls;
    VideoGraph graph;
    // The first open of the process loads GStreamer's plugins; the later ones (each closing
    // the one before) do not.
    if (qEnvironmentVariableIsSet("BENCH_STACKS"))
        StartWatchdog();
    double stall = 0;
    const double first = OpenTimed(graph, stalls, path, &stall);
    if (first < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(graph.ErrorText()));
        return 1;
    }
    std::printf("open-first %.1f\n", first);
    std::printf("stall-open-first %.1f\n", stall);
    double later = 0;
    double laterStall = 0;
    for (int k = 0; k < 3; ++k) {
        later = std::max(later, OpenTimed(graph, stalls, path, &stall));
        laterStall = std::max(laterStall, stall);
    }
    std::printf("open-later-max %.1f\n", later);
    std::printf("stall-open-later-max %.1f\n", laterStall);

    // Far into the second group: 200 frames after its key frame.
    const std::int64_t at = 450;
    std::printf("seek %.1f\n",
        Timed(
            graph, stalls, [&] { graph.SeekToFrameAsync(at); }, at));
    std::printf("stall-seek %.1f\n", stalls.Take());
    RunFor(500);
    std::printf("first-step-back-after-0.5s %.1f\n",
        Timed(
            graph, stalls, [&] { graph.StepFrameAsync(-1); }, at - 1));
    later = 0;
    double laterCpu = 0;
    double laterShown = 0;
    for (std::int64_t k = 2; k <= 20; ++k) {
        double cpu = 0;
        double shown = 0;
        later = std::max(later,
            Timed(
                graph, stalls, [&] { graph.StepFrameAsync(-1); }, at - k, &cpu, &shown));
        laterCpu = std::max(laterCpu, cpu);
        // A frame never handed over counts as the whole request.
        laterShown = std::max(laterShown, shown < 0 ? later : shown);
    }
    std::printf("later-steps-back-max %.1f\n", later);
    std::printf("later-steps-back-frame-shown-max %.2f\n", laterShown);
    std::printf("later-steps-back-call-cpu-max %.2f\n", laterCpu);
    double forward = 0;
    for (std::int64_t k = 1; k <= 30; ++k)
        forward = std::max(forward,
            Timed(
                graph, stalls, [&] { graph.StepFrameAsync(+1); }, at - 20 + k));
    std::printf("steps-forward-max %.1f\n", forward);
    std::printf("stall-step %.1f\n", stalls.Take());

    // The reference: a step back at once, before anything was decoded in the background.
    Timed(
        graph, stalls, [&] { graph.SeekToFrameAsync(at - 60); }, at - 60);
    std::printf("first-step-back-at-once %.1f\n",
        Timed(
            graph, stalls, [&] { graph.StepFrameAsync(-1); }, at - 61));
    stalls.Take();

    graph.SeekToFrame(0);
    stalls.Take();
    graph.Run();
    RunFor(2000);
    graph.Pause();
    RunFor(100);
    std::printf("stall-play %.1f\n", stalls.Take());
    QElapsedTimer close;
    close.start();
    graph.Close();
    stalls.Held(close.nsecsElapsed());
    RunFor(50);
    std::printf("stall-close %.1f\n", stalls.Take());
    PlayFromStart(folder);
    return 0;
}
