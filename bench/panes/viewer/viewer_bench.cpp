// The viewer's costs on photographs: a 12-megapixel JPEG opened and painted fitted (peer: djpeg
// decoding the same file in full, in the same run), a repaint of a fitted 24-megapixel picture
// (expose, pan step and resize), a zoom step and the histogram of one, stepping to a neighbour that was decoded ahead, and the peak
// memory of a 24-megapixel picture with one edit done (--memory). Data is generated once under
// $TOVIMERA_BENCH_DATA (default /tmp/tovimera-bench).
#include "../../support/benchdata.h"
#include "base/settings.h"
#include "imaging/histogram.h"
#include "panes/viewer/imageprefetch.h"
#include "panes/viewer/player.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QString PhotoFile(const QString &name, int width, int height, int seed = 7)
{
    const QString path = DataRoot() + QLatin1Char('/') + name;
    if (!QFile::exists(path))
        Photo(width, height, seed).save(path, "JPG", 90);
    return path;
}

QString Photo12()
{
    return PhotoFile(QStringLiteral("viewer-12mp.jpg"), 4000, 3000);
}
QString Photo24()
{
    return PhotoFile(QStringLiteral("viewer-24mp.jpg"), 6000, 4000);
}

// A viewer pane of a usual size, painted into an image as the screen would be.
struct Pane
{
    Pane()
    {
        AppSettings().player.autoResize = 1;
        player.resize(1200, 800);
        canvas = QImage(player.size(), QImage::Format_RGB32);
    }
    void Paint()
    {
        QPainter painter(&canvas);
        player.OnDraw(painter);
    }
    CPlayer player;
    QImage canvas;
};

void BM_Open12MpFittedAndPainted(benchmark::State &state)
{
    const QString path = Photo12();
    Pane pane;
    for (auto _ : state) {
        pane.player.LoadImage(path);
        pane.Paint();
    }
    state.counters["display_w"] = pane.player.DisplayRect().width();
}
BENCHMARK(BM_Open12MpFittedAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Djpeg12MpFullDecode(benchmark::State &state)
{
    const QString path = Photo12();
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError("djpeg failed");
    }
}
BENCHMARK(BM_Djpeg12MpFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 0 expose (same size), 1 pan step, 2 resize (alternating sizes).
void BM_Repaint24MpFitted(benchmark::State &state)
{
    Pane pane;
    const int kind = static_cast<int>(state.range(0));
    if (kind == 1)
        AppSettings().player.autoResize = 0;
    pane.player.LoadImage(Photo24());
    pane.Paint();
    bool flip = false;
    for (auto _ : state) {
        if (kind == 2) {
            flip = !flip;
            pane.player.resize(flip ? QSize(1190, 790) : QSize(1200, 800));
        }
        pane.Paint();
    }
    AppSettings().player.autoResize = 1;
}
BENCHMARK(BM_Repaint24MpFitted)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Stepping between two 12-megapixel photographs; range(0) = 1 reads the next one ahead while
// the user looks at the current one (outside the timing), as the file list does.
void BM_StepToNeighbour12Mp(benchmark::State &state)
{
    const QString a = Photo12();
    const QString b = PhotoFile(QStringLiteral("viewer-12mp-b.jpg"), 4000, 3000, 11);
    const bool ahead = state.range(0) != 0;
    Pane pane;
    pane.player.LoadImage(a);
    bool onA = true;
    for (auto _ : state) {
        state.PauseTiming();
        const QString next = onA ? b : a;
        if (ahead) {
            pane.player.PrefetchNeighbours(QString(), next);
            pane.player.Prefetch().WaitIdle();
        }
        state.ResumeTiming();
        pane.player.LoadImage(next);
        pane.Paint();
        onA = !onA;
    }
}
BENCHMARK(BM_StepToNeighbour12Mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoom step on a 24-megapixel picture, to the pane painted: range(0) 0 steps about the middle
// between the fitted size and above it (area-averaged reductions), 1 between 100 % and 200 %
// (enlarged pixel for pixel). Target: 16 ms.
void BM_ZoomStep24MpPainted(benchmark::State &state)
{
    Pane pane;
    pane.player.LoadImage(Photo24());
    pane.Paint();
    if (state.range(0) == 1)
        pane.player.ZoomActualSize();
    else
        pane.player.ZoomToFit();
    pane.Paint();
    int direction = +1;
    for (auto _ : state) {
        pane.player.ZoomStep(direction);
        pane.Paint();
        direction = -direction;
    }
}
BENCHMARK(BM_ZoomStep24MpPainted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The histogram of a 24-megapixel picture, as the information panel counts it after an edit.
// Target: 10 ms. The CPU column is every thread's: with a busy machine, the wall time says more
// about the other processes than about the count.
void BM_Histogram24Mp(benchmark::State &state)
{
    Pane pane;
    pane.player.LoadImage(Photo24());
    const QImage shown = pane.player.ShownImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeHistogram(shown).pixels);
    state.counters["megapixels"] = double(shown.width()) * shown.height() / 1e6;
}
BENCHMARK(BM_Histogram24Mp)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

long PeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A 24-megapixel picture opened, fitted and painted, one edit done and painted: the process's
// peak resident size above what it held before opening, against 4 × the RGB size + 80 MB.
int MeasureMemory(EditOperation operation, const char *name)
{
    const QString path = Photo24();
    Pane pane;
    pane.Paint();
    const long before = PeakKilobytes();
    pane.player.LoadImage(path);
    pane.Paint();
    pane.player.RunEdit(operation);
    pane.Paint();
    const long after = PeakKilobytes();
    const double rgbMb = 6000.0 * 4000.0 * 3.0 / (1024.0 * 1024.0);
    const double usedMb = (after - before) / 1024.0;
    std::printf("%-10s peak above start %.0f MB; limit 4 x %.0f + 80 = %.0f MB; %s\n", name, usedMb,
        rgbMb, 4 * rgbMb + 80, usedMb <= 4 * rgbMb + 80 ? "within" : "OVER");
    return usedMb <= 4 * rgbMb + 80 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory") == 0) {
            // One operation per process: the peak is the process's.
            const QString which = i + 1 < argc ? QString::fromLatin1(argv[i + 1]) : QString();
            if (which == QLatin1String("rotate"))
                return MeasureMemory(EditOperation::RotateCw, "rotate");
            if (which == QLatin1String("blur"))
                return MeasureMemory(EditOperation::Blur, "blur");
            return MeasureMemory(EditOperation::Sharpen, "sharpen");
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
