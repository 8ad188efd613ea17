// infopanel_bench [repetitions]
//     The information panel's fill time as the user meets it, in the running program: from
//     View > Information (or from a new picture shown while the panel is open, opened cold or
//     stepped to after it was decoded ahead) to the panel's
//     rows and histogram painted, for a 24-megapixel photo and a 1080p video. Prints the median
//     and the worst wall time of each case (and when the rows and the histogram each reached the
//     screen), and the median CPU time of the whole process (every thread) over the same span. A
//     new media's time starts at the viewer's first paint of it: the decoder's time is the
//     viewer's, not the panel's. Targets: 20 ms for a photo, 100 ms for a video. Data is
//     generated once under $TOVIMERA_BENCH_DATA (default /tmp/tovimera-bench). Last, a video's
//     facts read alone beside gst-discoverer-1.0 on the same file.
#include "../../support/benchdata.h"
#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/viewer/imageprefetch.h"
#include "panes/viewer/infopanel.h"
#include "panes/viewer/mediainformation.h"
#include "panes/viewer/player.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "video/testvideo.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

double ProcessCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processor time of the children waited for (user and system).
double ChildrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Notes when the panel's contents reach the screen: the histogram painted once it is the
// picture's, and the first row painted once the details have arrived.
class PanelPaints : public QObject
{
public:
    PanelPaints(CInfoPanel *panel, CPlayer *player)
        : m_panel(panel)
        , m_player(player)
    {
        qApp->installEventFilter(this);
    }
    ~PanelPaints() override { qApp->removeEventFilter(this); }

    void Start()
    {
        histogram = rows = first = -1;
        clock.start();
        cpuStart = ProcessCpuMs();
    }
    bool Done() const { return histogram >= 0 && rows >= 0; }
    double Ms() const { return std::max(histogram, rows); }

    // The clock starts at the viewer's first paint of the media shown next.
    bool startOnViewerPaint = false;
    QElapsedTimer clock;
    double cpuStart = 0;
    double histogram = -1;
    double rows = -1; // every row
    double first = -1; // the file's own rows, before the rest has been read

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (startOnViewerPaint && watched == m_player
            && (m_player->IsImage() || (m_player->IsVideo() && !m_player->VideoFrame().isNull()))) {
            startOnViewerPaint = false;
            Start();
            // A video opened plays: the user pauses it on its first frames, whose histogram is
            // then the one to wait for (during playback the frame shown changes all the time).
            // The viewer paints the first frame before it starts playing, usually within the
            // same pass of the event loop but not always: the pause comes once play has begun.
            if (m_player->IsVideo()) {
                auto *pause = new QTimer(m_player);
                QElapsedTimer waited;
                waited.start();
                QObject::connect(pause, &QTimer::timeout, m_player, [pause, waited, player = m_player] {
                    if (!player->m_bPlaying && waited.elapsed() < 1000)
                        return;
                    if (player->m_bPlaying)
                        player->PlayPause();
                    pause->stop();
                    pause->deleteLater();
                });
                pause->start(0);
            }
            return false;
        }
        if (!clock.isValid())
            return false;
        const double ms = clock.nsecsElapsed() / 1e6;
        if (histogram < 0 && watched == m_panel->HistogramView() && m_panel->IsHistogramCurrent())
            histogram = ms;
        if (watched->objectName() == QLatin1String("File name") && qobject_cast<QLabel *>(watched)
            && m_panel->isAncestorOf(static_cast<QWidget *>(watched))) {
            if (first < 0)
                first = ms;
            if (rows < 0 && m_panel->IsFilled())
                rows = ms;
        }
        return false;
    }

private:
    CInfoPanel *m_panel;
    CPlayer *m_player;
};

struct Figures
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> rows;
    std::vector<double> first;
    std::vector<double> histogram;
    void Add(const PanelPaints &paints)
    {
        wall.push_back(paints.Ms());
        cpu.push_back(ProcessCpuMs() - paints.cpuStart);
        rows.push_back(paints.rows);
        first.push_back(paints.first);
        histogram.push_back(paints.histogram);
    }
    void Print(const char *name, double target) const
    {
        if (wall.empty()) {
            std::printf("%-40s no measurement\n", name);
            return;
        }
        std::vector<double> w = wall, c = cpu, r = rows, f = first, h = histogram;
        for (auto *v : {&w, &c, &r, &f, &h})
            std::sort(v->begin(), v->end());
        const std::size_t m = w.size() / 2;
        std::printf("%-34s median %6.1f ms (file rows %6.1f, all rows %6.1f, histogram %6.1f)  "
                    "worst %6.1f ms  cpu %6.1f ms  target %3.0f ms  %s\n",
            name, w[m], f[m], r[m], h[m], w.back(), c[m], target,
            w[m] <= target ? "within" : "OVER");
    }
};

bool RunUntil(PanelPaints &paints, int limitMs = 20000)
{
    while (!paints.Done() && paints.clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return paints.Done();
}

void Settle()
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits for a video to be open (it opens on a thread of its own, then plays) and pauses it, as
// the user who opens the panel on it; a picture is shown at once.
bool WaitOpen(CPlayer &player)
{
    QElapsedTimer wait;
    wait.start();
    while (!player.PendingVideo().isEmpty() && wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!player.PendingVideo().isEmpty())
        return false;
    if (player.IsVideo() && player.m_bPlaying)
        player.PlayPause();
    return true;
}

// A video's facts read alone, off the window, as the panel's thread reads them, beside
// `gst-discoverer-1.0` (the peer, which decodes a picture of every stream) on the same file:
// median wall and processor time (the peer's includes its own start).
void CompareFacts(const QString &video, int runs)
{
    std::vector<double> wall, cpu, peerWall, peerCpu;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        const double cpuStart = ProcessCpuMs();
        clock.start();
        const MediaInformation facts = ReadVideoInformation(video);
        wall.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(ProcessCpuMs() - cpuStart);
        if (facts.videoCodec.isEmpty()) {
            std::printf("%-34s no video codec read\n", "1080p video facts");
            return;
        }
        const double childStart = ChildrenCpuMs();
        clock.start();
        QProcess peer;
        peer.start(QStringLiteral("gst-discoverer-1.0"), {video});
        if (!peer.waitForFinished(30000) || peer.exitCode() != 0) {
            std::printf("%-34s gst-discoverer-1.0 failed\n", "1080p video facts");
            return;
        }
        peerWall.push_back(clock.nsecsElapsed() / 1e6);
        peerCpu.push_back(ChildrenCpuMs() - childStart);
    }
    for (auto *v : {&wall, &cpu, &peerWall, &peerCpu})
        std::sort(v->begin(), v->end());
    const std::size_t m = wall.size() / 2;
    std::printf("%-34s median %6.1f ms  cpu %6.1f ms;  gst-discoverer-1.0 median %6.1f ms  "
                "cpu %6.1f ms\n",
        "1080p video facts, read alone", wall[m], cpu[m], peerWall[m], peerCpu[m]);
}

// View > Information opened on media shown while the panel was closed (alternating between two
// files, so that nothing was counted or read for it before), as the user opens it.
Figures OpenPanel(CTovimeraApp &app, CPlayer &player, PanelPaints &paints, const QString &a,
    const QString &b, int runs)
{
    Figures figures;
    QAction *toggle = app.m_pMainFrame->Action(ID_VIEW_INFORMATION);
    for (int run = 0; run < runs; ++run) {
        if (toggle->isChecked())
            toggle->trigger();
        if (!app.Document()->OnOpenDocument(run % 2 ? a : b) || !WaitOpen(player))
            return {};
        Settle();
        paints.Start();
        toggle->trigger();
        if (!RunUntil(paints))
            return {};
        figures.Add(paints);
        Settle();
    }
    return figures;
}

// Alternating between two files with the panel open: from the viewer's first paint of the new
// media to the panel's contents painted.
Figures NextMedia(CTovimeraApp &app, CPlayer &player, PanelPaints &paints, const QString &a,
    const QString &b, int runs, bool readAhead = false)
{
    Figures figures;
    QAction *toggle = app.m_pMainFrame->Action(ID_VIEW_INFORMATION);
    if (!toggle->isChecked())
        toggle->trigger();
    for (int run = 0; run < runs; ++run) {
        paints.clock.invalidate();
        paints.histogram = paints.rows = paints.first = -1;
        if (readAhead) {
            // The next picture decoded while the user looks at this one, as the file list asks.
            player.PrefetchNeighbours(QString(), run % 2 ? a : b);
            player.Prefetch().WaitIdle();
        }
        paints.startOnViewerPaint = true;
        if (!app.Document()->OnOpenDocument(run % 2 ? a : b))
            break;
        QElapsedTimer wait;
        wait.start();
        while (!paints.clock.isValid() && wait.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!paints.clock.isValid() || !RunUntil(paints))
            break;
        figures.Add(paints);
        if (player.IsVideo() && player.m_bPlaying)
            player.PlayPause();
        Settle();
    }
    return figures;
}

QString PhotoFile(const QString &name, int seed)
{
    const QString path = DataRoot() + QLatin1Char('/') + name;
    if (!QFile::exists(path))
        Photo(6000, 4000, seed).save(path, "JPG", 90);
    return path;
}

QString VideoFile(const QString &name, int firstFrame)
{
    const QString path = DataRoot() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    TestVideoSpec spec;
    spec.format = TestVideoFormat::MovH264;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = 100;
    spec.busy = true;
    spec.audio = true;
    spec.firstFrame = firstFrame;
    QString error;
    if (!WriteTestVideo(path, spec, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return QString();
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // The program on an application of our own keeps its hands off the dialog seam: message
    // boxes (a missing sample folder at start) are answered, not waited on.
    QApplication application(argc, argv);
    ScriptedDialogs dialogs;
    CTovimeraApp app(argc, argv);
    QTemporaryDir profileFolder;
    app.SetProfile(std::make_unique<ProfileStore>(profileFolder.filePath(QStringLiteral("p.conf"))));
    app.SetCommandLine({QStringLiteral("-Embedding")});
    if (!app.InitInstance())
        return 1;
    CMainFrame &frame = *app.m_pMainFrame;
    frame.resize(1400, 900);
    frame.show();
    Settle();
    CPlayer &player = *app.m_pPlayer;

    const QString photoA = PhotoFile(QStringLiteral("viewer-24mp.jpg"), 7);
    const QString photoB = PhotoFile(QStringLiteral("viewer-24mp-b.jpg"), 11);
    const QString videoA = VideoFile(QStringLiteral("panel-1080p.mov"), 0);
    const QString videoB = VideoFile(QStringLiteral("panel-1080p-b.mov"), 500);
    if (videoA.isEmpty() || videoB.isEmpty())
        return 1;

    PanelPaints paints(frame.m_pInfoPanel, &player);
    const Figures photoOpen = OpenPanel(app, player, paints, photoA, photoB, runs);
    const Figures photoNext = NextMedia(app, player, paints, photoA, photoB, runs);
    const Figures photoAhead = NextMedia(app, player, paints, photoA, photoB, runs, true);

    // A video seen for the first time opens once its index is built: both are opened once first.
    for (const QString &video : {videoB, videoA}) {
        if (!app.Document()->OnOpenDocument(video))
            return 1;
        QElapsedTimer wait;
        wait.start();
        while ((!player.PendingVideo().isEmpty() || !player.IsVideo()) && wait.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (player.m_bPlaying)
            player.PlayPause();
        Settle();
    }
    const Figures videoOpen = OpenPanel(app, player, paints, videoA, videoB, runs);
    const Figures videoNext = NextMedia(app, player, paints, videoA, videoB, runs);

    photoOpen.Print("24 MP photo, View > Information", 20);
    photoNext.Print("24 MP photo, next photo shown", 20);
    photoAhead.Print("24 MP photo, next one read ahead", 20);
    videoOpen.Print("1080p video, View > Information", 100);
    videoNext.Print("1080p video, next video shown", 100);
    CompareFacts(videoA, runs);

    frame.close();
    app.ExitInstance();
    return 0;
}
