// The file list's costs: how long one builder tick blocks the window (12-megapixel JPEGs, video
// stills from the cache), how long a run of 100 pictures takes (decoded, and read from a warm
// shared thumbnail cache), listing 10,000 entries, and the
// memory of 2,000 cells. Peers on the same input: vipsthumbnail and ImageMagick for one picture's
// thumbnail, ls for the listing. Data is generated once under $TOVIMERA_BENCH_DATA
// (default /tmp/tovimera-bench).
#include "../../support/benchdata.h"
#include "benchwindow.h"
#include "base/application.h"
#include "base/namedtimer.h"
#include "base/settings.h"
#include "imaging/codecs/imglib.h"
#include "keyframes/keyframefile.h"
#include "panes/browser/fileview.h"
#include "thumbnails/sharedthumbs.h"
#include "thumbnails/thumbbuild.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// count copies of one picture named prefix000.jpg … in the folder.
QString PictureFolder(const QString &name, int count, int width, int height)
{
    const QString folder = DataRoot() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/p0000.jpg");
    if (!QFile::exists(first))
        Photo(width, height, 7).save(first, "JPG", 90);
    for (int i = 1; i < count; ++i) {
        const QString path = folder + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::exists(path))
            QFile::copy(first, path);
    }
    return folder;
}

struct Browser
{
    Browser()
    {
        settings = DefaultSettings(DefaultFolders {});
        settings.thumbnail.pathName = DataRoot() + QStringLiteral("/cache");
        QDir().mkpath(settings.thumbnail.pathName);
        state.m_pSettings = &settings;
        view = std::make_unique<CFileView>();
        view->resize(400, 600);
        view->OnViewThumbnails();
    }
    ~Browser()
    {
        view.reset();
        if (state.m_pFileViewTimer) {
            KillNamedTimer(state.m_pFileViewTimer);
            state.m_pFileViewTimer = nullptr;
        }
        state.m_pSettings = nullptr;
    }
    void Show(const QString &folder)
    {
        state.m_strCurrentDir = folder;
        view->OnUpdate(&folder);
        // A folder larger than the listing's grace is still being read.
        while (view->ListingRunActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Settings settings;
    CApplicationState state;
    std::unique_ptr<CFileView> view;
};

// CPU time of the calling thread in ms: what a tick costs itself, apart from waiting for a
// core on a busy machine.
double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A run driven by the real "FILEVIEW" timer; returns the run's seconds and each tick's ms.
double TimedRun(
    Browser &browser, const QString &folder, std::vector<double> &ticks, std::vector<double> &cpu)
{
    SetNamedTimerCallback(IDT_FILEVIEW, [&] {
        QElapsedTimer tick;
        const double cpuStart = ThreadCpuMs();
        tick.start();
        browser.view->OnThumbnailTimer();
        ticks.push_back(tick.nsecsElapsed() / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    });
    QElapsedTimer run;
    run.start();
    browser.Show(folder);
    // Sleeps between events as the program's own loop does (the overload with a time limit
    // polls without sleeping and would take a core from the workers).
    while (browser.state.m_pFileViewTimer)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = run.nsecsElapsed() / 1e9;
    SetNamedTimerCallback(IDT_FILEVIEW, [&] { browser.view->OnThumbnailTimer(); });
    return seconds;
}

// Milliseconds of a peer command (median of a few runs, process start included).
double PeerMs(const QString &program, const QStringList &arguments, int runs = 5)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(60000);
        if (process.exitCode() != 0)
            return -1;
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return Median(times);
}

// Arguments: workers (0 or 1) and the desktop's shared thumbnail cache: 0 cold (emptied before
// the run, so every picture is decoded and entered), 1 warm (filled by a run before).
void BM_Run100Jpeg12MP(benchmark::State &state)
{
    const QString folder = PictureFolder(QStringLiteral("jpeg12mp"), 100, 4000, 3000);
    Browser browser;
    browser.view->m_useWorkers = state.range(0) != 0;
    const bool warm = state.range(1) != 0;
    const QString shared = SharedThumbnailFolder(128);
    for (auto _ : state) {
        std::vector<double> ticks;
        std::vector<double> cpu;
        QDir(shared).removeRecursively();
        auto showAnother = [&] {
            const QString other = DataRoot();
            browser.Show(other); // so that the folder is listed anew
            browser.view->OnThumbnailTimer();
            while (browser.state.m_pFileViewTimer)
                browser.view->OnThumbnailTimer();
        };
        if (warm) {
            showAnother();
            std::vector<double> ignored;
            std::vector<double> ignoredCpu;
            TimedRun(browser, folder, ignored, ignoredCpu);
        }
        showAnother();
        const double seconds = TimedRun(browser, folder, ticks, cpu);
        state.counters["run_s"] = seconds;
        state.counters["tick_cpu_median_ms"] = Median(cpu);
        state.counters["tick_cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
        state.counters["tick_median_ms"] = Median(ticks);
        state.counters["tick_max_ms"] = *std::max_element(ticks.begin(), ticks.end());
        state.counters["ticks"] = static_cast<double>(ticks.size());
        state.counters["cells"] = browser.view->ThumbList().GetImageCount();
        state.counters["shared_entries"]
            = static_cast<double>(QDir(shared).entryList(QDir::Files).size());
    }
}
BENCHMARK(BM_Run100Jpeg12MP)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->ArgNames({"workers", "warm"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One picture's whole cell (decode at the reduced scale, shrink, card, shared-cache entry)
// against the peers making a 70-pixel thumbnail of the same file.
void BM_OneCell12MP(benchmark::State &state)
{
    const QString folder = PictureFolder(QStringLiteral("jpeg12mp"), 100, 4000, 3000);
    const QString path = folder + QStringLiteral("/p0000.jpg");
    Settings settings = DefaultSettings(DefaultFolders {});
    const CellStyle style = CurrentCellStyle(settings);
    ThumbnailJob job;
    job.index = 0;
    job.picturePath = path;
    job.extension = QStringLiteral(".jpg");
    job.kind = MediaKindImage;
    // Each cell is decoded and entered in the shared cache, as in a cold run.
    const QString entry
        = SharedThumbnailPath(path, SharedThumbnailSize(style.thumbWidth, style.thumbHeight));
    std::vector<double> ours;
    for (auto _ : state) {
        QFile::remove(entry);
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(BuildThumbnailCell(job, style));
        ours.push_back(clock.nsecsElapsed() / 1e6);
    }
    const QString out = DataRoot() + QStringLiteral("/peer.jpg");
    const double vips = PeerMs(QStringLiteral("vipsthumbnail"),
        {path, QStringLiteral("--size"), QStringLiteral("70x70"), QStringLiteral("-o"), out});
    const double magick = PeerMs(QStringLiteral("convert"),
        {QStringLiteral("-define"), QStringLiteral("jpeg:size=140x140"), path,
            QStringLiteral("-thumbnail"), QStringLiteral("70x70"), out});
    const double median = Median(ours);
    state.counters["ours_ms"] = median;
    state.counters["vipsthumbnail_ms"] = vips;
    state.counters["convert_ms"] = magick;
    if (vips > 0)
        state.counters["ratio_vips"] = median / vips;
    if (magick > 0)
        state.counters["ratio_convert"] = median / magick;
}
BENCHMARK(BM_OneCell12MP)->Iterations(20)->Unit(benchmark::kMillisecond);

// Ticks of entries whose video still is in the cache: the video itself is never opened.
void BM_VideoStillTick(benchmark::State &state)
{
    const QString folder = DataRoot() + QStringLiteral("/videos");
    QDir().mkpath(folder);
    Browser browser;
    browser.view->m_useWorkers = state.range(0) != 0;
    const int videos = 20;
    for (int i = 0; i < videos; ++i) {
        const QString name = QStringLiteral("clip%1.avi").arg(i, 2, 10, QLatin1Char('0'));
        QFile video(folder + QLatin1Char('/') + name);
        if (!video.exists() && video.open(QIODevice::WriteOnly))
            video.write("RIFF");
        const QString still = GetVideoStillPath(
            browser.settings.thumbnail.pathName, KeyFrameStoreName(folder, name));
        if (!QFile::exists(still))
            Photo(200, 150, i).save(still, "JPG", 75);
    }
    std::vector<double> ticks;
    std::vector<double> cpu;
    for (auto _ : state) {
        browser.Show(DataRoot());
        while (browser.state.m_pFileViewTimer)
            browser.view->OnThumbnailTimer();
        browser.Show(folder);
        while (browser.state.m_pFileViewTimer) {
            QThread::msleep(100); // the timer's period: the workers' head start
            QElapsedTimer clock;
            const double cpuStart = ThreadCpuMs();
            clock.start();
            browser.view->OnThumbnailTimer();
            ticks.push_back(clock.nsecsElapsed() / 1e6);
            cpu.push_back(ThreadCpuMs() - cpuStart);
        }
    }
    state.counters["tick_median_ms"] = Median(ticks);
    state.counters["tick_cpu_median_ms"] = Median(cpu);
    state.counters["tick_max_ms"] = *std::max_element(ticks.begin(), ticks.end());
    state.counters["videos"] = browser.view->m_videoCount;
}
BENCHMARK(BM_VideoStillTick)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("workers")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Listing 10,000 entries, a third of them images (the content test reads each image's head).
void BM_List10000(benchmark::State &state)
{
    const QString folder = DataRoot() + QStringLiteral("/list10000");
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/i00000.jpg");
    if (!QFile::exists(first))
        Photo(64, 48, 3).save(first, "JPG", 80);
    for (int i = 0; i < 10000; ++i) {
        QString name;
        if (i % 3 == 0)
            name = QStringLiteral("i%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        else if (i % 3 == 1)
            name = QStringLiteral("v%1.avi").arg(i, 5, 10, QLatin1Char('0'));
        else
            name = QStringLiteral("o%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        const QString path = folder + QLatin1Char('/') + name;
        if (QFile::exists(path))
            continue;
        if (i % 3 == 0) {
            QFile::copy(first, path);
        } else {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    }
    Browser browser;
    std::vector<double> times;
    std::vector<double> cpu;
    for (auto _ : state) {
        browser.Show(DataRoot());
        QElapsedTimer clock;
        const double cpuStart = ThreadCpuMs();
        clock.start();
        browser.Show(folder);
        times.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
        state.counters["entries"] = browser.view->GetItemCount();
        if (browser.state.m_pFileViewTimer) {
            KillNamedTimer(browser.state.m_pFileViewTimer);
            browser.state.m_pFileViewTimer = nullptr;
        }
    }
    const double ls = PeerMs(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
    state.counters["list_median_ms"] = Median(times);
    state.counters["list_cpu_median_ms"] = Median(cpu);
    state.counters["ls_l_ms"] = ls;
    if (ls > 0)
        state.counters["ratio_ls"] = Median(times) / ls;
}
BENCHMARK(BM_List10000)->Iterations(5)->Unit(benchmark::kMillisecond);

long ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4096 : 0;
}

// Memory held for the cells of 2,000 entries.
void BM_Memory2000(benchmark::State &state)
{
    const QString folder = PictureFolder(QStringLiteral("small2000"), 2000, 640, 480);
    for (auto _ : state) {
        const long before = ResidentBytes();
        Browser browser;
        browser.Show(folder);
        while (browser.state.m_pFileViewTimer)
            browser.view->OnThumbnailTimer();
        state.counters["cells"] = browser.view->ThumbList().GetImageCount();
        state.counters["cells_MB"] = browser.view->ThumbList().MemoryBytes() / 1e6;
        state.counters["rss_growth_MB"] = (ResidentBytes() - before) / 1e6;
    }
}
BENCHMARK(BM_Memory2000)->Iterations(1)->Unit(benchmark::kSecond);

// The cell of the one file the viewer's Save As wrote, a 24-megapixel JPEG: the window's thread's
// CPU time and the wall time until the cell is placed, made on the workers as the viewer now has
// it made, and (old_*) decoded on the window's thread.
void BM_SavedCell24MP(benchmark::State &state)
{
    const QString folder = PictureFolder(QStringLiteral("jpeg24mp"), 1, 6000, 4000);
    const QString path = folder + QStringLiteral("/p0000.jpg");
    Browser browser;
    browser.Show(folder);
    const int index = browser.view->FindItemByName(QStringLiteral("p0000.jpg"));
    std::vector<double> cpu, wall, oldCpu, oldWall;
    QDateTime written = QDateTime::currentDateTime();
    for (auto _ : state) {
        // Written again: the shared thumbnail of the last time no longer serves.
        written = written.addSecs(2);
        {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(written, QFileDevice::FileModificationTime);
        }
        QElapsedTimer clock;
        clock.start();
        double before = ThreadCpuMs();
        browser.view->RefreshSavedImage(path, index);
        while (browser.view->CellRefreshActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cpu.push_back(ThreadCpuMs() - before);
        wall.push_back(clock.nsecsElapsed() / 1e6);
        written = written.addSecs(2);
        {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(written, QFileDevice::FileModificationTime);
        }
        clock.restart();
        before = ThreadCpuMs();
        benchmark::DoNotOptimize(browser.view->RefreshThumbnail(path, index, MediaKindImage));
        oldCpu.push_back(ThreadCpuMs() - before);
        oldWall.push_back(clock.nsecsElapsed() / 1e6);
    }
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["wall_ms"] = Median(wall);
    state.counters["old_cpu_ms"] = Median(oldCpu);
    state.counters["old_wall_ms"] = Median(oldWall);
}
BENCHMARK(BM_SavedCell24MP)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchwindow::RunBenchmarks(argc, argv);
}
