// The browser at the scale of a photo library, in the real main window (status bar, progress
// bar, offscreen platform), measured as the user waits for it, with the plain tools on the same
// data in the same run: listing 100,000 entries against `ls -l` (CPU) with the longest stall of
// the event loop, the scan of 50,000 files in 2,000 folders against `find -name` (wall time),
// and thumbnails of 12-megapixel JPEGs cold, warm (shared cache) and from their EXIF thumbnails
// against two `vipsthumbnail` processes. TOVIMERA_BENCH_PHOTOS sets the number of photos
// (default 100; 1000 for the full size). Data is made once under $TOVIMERA_BENCH_DATA.
#include "../../support/benchdata.h"
#include "app/tovimeraapp.h"
#include "base/settings.h"
#include "benchwindow.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/mainframe.h"
#include "platform/profile.h"
#include "thumbnails/sharedthumbs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

using benchwindow::StallMeter;
using benchwindow::Window;

double CpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A peer's wall and CPU milliseconds (processes run side by side, all waited for).
void RunPeers(
    const QString &program, const QList<QStringList> &argumentLists, double &wallMs, double &cpuMs)
{
    const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &arguments : argumentLists) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setStandardOutputFile(QProcess::nullDevice());
        processes.back()->start(program, arguments);
    }
    for (auto &process : processes)
        process->waitForFinished(600000);
    wallMs = clock.nsecsElapsed() / 1e6;
    cpuMs = CpuMs(RUSAGE_CHILDREN) - cpuBefore;
}

void Touch(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
        ::close(fd);
}

int PhotoCount()
{
    const int count = qEnvironmentVariableIntValue("TOVIMERA_BENCH_PHOTOS");
    return count > 0 ? count : 100;
}

QByteArray Jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// The main picture with a 160 × 120 EXIF thumbnail, as cameras write it.
QByteArray WithExifThumbnail(const QByteArray &main, const QImage &picture)
{
    const QByteArray small = Jpeg(picture.scaled(160, 120), 85);
    QByteArray tiff(56, '\0');
    auto *p = reinterpret_cast<uchar *>(tiff.data());
    p[0] = p[1] = 'I';
    qToLittleEndian<quint16>(42, p + 2);
    qToLittleEndian<quint32>(8, p + 4);
    qToLittleEndian<quint16>(1, p + 8);
    qToLittleEndian<quint16>(0x0112, p + 10);
    qToLittleEndian<quint16>(3, p + 12);
    qToLittleEndian<quint32>(1, p + 14);
    qToLittleEndian<quint16>(1, p + 18);
    qToLittleEndian<quint32>(26, p + 22);
    qToLittleEndian<quint16>(2, p + 26);
    const quint16 tags[2] = {0x0201, 0x0202};
    const quint32 values[2] = {56, quint32(small.size())};
    for (int i = 0; i < 2; ++i) {
        qToLittleEndian<quint16>(tags[i], p + 28 + i * 12);
        qToLittleEndian<quint16>(4, p + 30 + i * 12);
        qToLittleEndian<quint32>(1, p + 32 + i * 12);
        qToLittleEndian<quint32>(values[i], p + 36 + i * 12);
    }
    tiff += small;
    const quint16 length = quint16(8 + tiff.size());
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg = main;
    jpeg.insert(2, app1);
    return jpeg;
}

// count copies of one 12-megapixel photo (with an EXIF thumbnail or without).
QString PhotoFolder(int count, bool exif)
{
    const QString folder
        = DataRoot() + QStringLiteral("/photos12mp-%1%2").arg(count).arg(exif ? "-exif" : "");
    QDir().mkpath(folder);
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (QFile::exists(path))
            continue;
        if (bytes.isEmpty()) {
            const QImage photo = Photo(4000, 3000, 11);
            bytes = Jpeg(photo, 90);
            if (exif)
                bytes = WithExifThumbnail(bytes, photo);
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    return folder;
}

void BM_List100000(benchmark::State &state)
{
    const QString folder = DataRoot() + QStringLiteral("/list100000");
    if (!QFile::exists(folder + QStringLiteral("/e99999.txt"))) {
        QDir().mkpath(folder);
        for (int i = 0; i < 100000; ++i)
            Touch(folder
                + QStringLiteral("/e%1.%2")
                      .arg(i, 5, 10, QLatin1Char('0'))
                      .arg(i % 2 ? "txt" : "avi"));
    }
    Window window(DataRoot());
    AppSettings().thumbnail.generate = false;
    for (auto _ : state) {
        window.Show(DataRoot());
        window.WaitWhile([&] { return window.list().ListingRunActive(); });
        StallMeter stalls;
        const double cpuBefore = CpuMs(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        window.Show(folder);
        window.WaitWhile([&] { return window.list().ListingRunActive(); });
        state.counters["wall_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["cpu_ms"] = CpuMs(RUSAGE_SELF) - cpuBefore;
        state.counters["longest_stall_ms"] = stalls.worstMs;
        state.counters["entries"] = window.list().GetItemCount();
    }
    double wall = 0, cpu = 0;
    RunPeers(QStringLiteral("ls"), {{QStringLiteral("-l"), folder}}, wall, cpu);
    state.counters["ls_l_cpu_ms"] = cpu;
    state.counters["ratio_cpu"] = state.counters["cpu_ms"] / std::max(cpu, 1.0);
}
BENCHMARK(BM_List100000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Scan50000(benchmark::State &state)
{
    const QString tree = DataRoot() + QStringLiteral("/scan50000");
    if (!QFile::exists(tree + QStringLiteral("/d1999/s24.avi"))) {
        for (int d = 0; d < 2000; ++d) {
            const QString folder = tree + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(folder);
            for (int i = 0; i < 25; ++i)
                Touch(folder + QStringLiteral("/s%1.avi").arg(i));
        }
    }
    Window window(DataRoot());
    AppSettings().thumbnail.generate = false;
    // Both walks find the tree in the file-system cache: the peer, run after the scan, would
    // otherwise meet it warm where the scan read it from the disk (the cache is emptied by
    // other work on the machine between runs).
    double warmWall = 0, warmCpu = 0;
    RunPeers(QStringLiteral("find"), {{tree, QStringLiteral("-name"), QStringLiteral("*.avi")}},
        warmWall, warmCpu);
    state.counters["find_first_wall_ms"] = warmWall;
    for (auto _ : state) {
        window.app->m_strCurrentDir = tree;
        StallMeter stalls;
        const double cpuBefore = CpuMs(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        window.list().Scan(QStringLiteral("*.avi"));
        window.WaitWhile([&] { return window.list().ListingRunActive(); });
        state.counters["wall_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["cpu_ms"] = CpuMs(RUSAGE_SELF) - cpuBefore;
        state.counters["longest_stall_ms"] = stalls.worstMs;
        state.counters["found"] = window.list().GetItemCount();
    }
    double wall = 0, cpu = 0;
    RunPeers(QStringLiteral("find"), {{tree, QStringLiteral("-name"), QStringLiteral("*.avi")}},
        wall, cpu);
    state.counters["find_wall_ms"] = wall;
    state.counters["find_cpu_ms"] = cpu;
    state.counters["ratio_wall"] = state.counters["wall_ms"] / std::max(wall, 1.0);
}
BENCHMARK(BM_Scan50000)->Iterations(1)->Unit(benchmark::kSecond);

// Argument: 0 plain photos, 1 photos with EXIF thumbnails.
void BM_Thumbnails12MP(benchmark::State &state)
{
    const bool exif = state.range(0) != 0;
    const int count = PhotoCount();
    const QString folder = PhotoFolder(count, exif);
    Window window(DataRoot());
    AppSettings().thumbnail.generate = true;
    const QString shared = SharedThumbnailFolder(128);
    // The photos read once untimed: the program, timed first, would otherwise read them from
    // disk where the peer, timed after it, finds them in memory.
    for (const QFileInfo &photo : QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files)) {
        QFile file(photo.filePath());
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) { }
    }
    for (auto _ : state) {
        window.Show(DataRoot());
        window.WaitForThumbnails();
        QDir(shared).removeRecursively();
        StallMeter stalls;
        const double cpuBefore = CpuMs(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        window.Show(folder);
        window.WaitForThumbnails();
        state.counters["cold_s"] = clock.nsecsElapsed() / 1e9;
        state.counters["cold_cpu_s"] = (CpuMs(RUSAGE_SELF) - cpuBefore) / 1e3;
        state.counters["cold_longest_stall_ms"] = stalls.worstMs;
        window.Show(DataRoot());
        window.WaitForThumbnails();
        clock.restart();
        window.Show(folder);
        window.WaitForThumbnails();
        state.counters["warm_s"] = clock.nsecsElapsed() / 1e9;
        state.counters["photos"] = count;
    }
    if (!exif) {
        QTemporaryDir out;
        QStringList files = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        QList<QStringList> halves {{}, {}};
        for (int i = 0; i < files.size(); ++i)
            halves[i % 2] << folder + QLatin1Char('/') + files.at(i);
        for (QStringList &half : halves)
            half << QStringLiteral("-s") << QStringLiteral("128") << QStringLiteral("-o")
                 << out.path() + QStringLiteral("/%s.png");
        double wall = 0, cpu = 0;
        RunPeers(QStringLiteral("vipsthumbnail"), halves, wall, cpu);
        state.counters["vips_two_s"] = wall / 1e3;
        state.counters["vips_two_cpu_s"] = cpu / 1e3;
        state.counters["ratio_cold_vips"] = state.counters["cold_s"] / std::max(wall / 1e3, 1e-3);
    }
}
BENCHMARK(BM_Thumbnails12MP)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("exif")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return benchwindow::RunBenchmarks(argc, argv);
}
