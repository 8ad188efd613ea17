// The browser over a slow mount: every file-system call under the benchmark's folder waits
// 20 ms, as through a pass-through file system over a slow link. The mount is simulated by
// slowfs_shim (tests/support), preloaded into this benchmark (it starts itself again with the shim
// when run without it), so that a call from any thread, the interface thread's included, is slow.
// In the real main window (offscreen), it lists a folder and makes the thumbnails of a folder of
// photos, opens a level of the folder tree holding hundreds of folders, walks to a typed path
// through that level, and reports the longest stall of the event loop and that the run
// completed.
#include "../../support/benchdata.h"
#include "base/settings.h"
#include "benchwindow.h"
#include "listing/filelisting.h"
#include "panes/mainwnd/shellview.h"
#include "thumbnails/sharedthumbs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <cstdlib>
#include <unistd.h>

namespace {

using benchwindow::StallMeter;
using benchwindow::Window;

constexpr int kListed = 150;
constexpr int kPhotos = 16;
// A level of the tree; every third folder holds one of its own.
constexpr int kTreeLevel = 300;

QString SlowRoot()
{
    return DataRoot() + QStringLiteral("/slowmount");
}

// Made before the shim is preloaded, so that making them is not slow.
void MakeData()
{
    const QString list = SlowRoot() + QStringLiteral("/list");
    QDir().mkpath(list);
    for (int i = 0; i < kListed; ++i) {
        QFile clip(list + QStringLiteral("/c%1.avi").arg(i, 3, 10, QLatin1Char('0')));
        if (!clip.exists() && clip.open(QIODevice::WriteOnly))
            clip.write("x");
    }
    for (int i = 0; i < kTreeLevel; ++i) {
        const QString level
            = SlowRoot() + QStringLiteral("/tree/f%1").arg(i, 3, 10, QLatin1Char('0'));
        QDir().mkpath(i % 3 == 0 ? level + QStringLiteral("/inner") : level);
    }
    const QString photos = SlowRoot() + QStringLiteral("/photos");
    QDir().mkpath(photos);
    QByteArray bytes;
    for (int i = 0; i < kPhotos; ++i) {
        QFile file(photos + QStringLiteral("/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (file.exists())
            continue;
        if (bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            Photo(2000, 1500, 5).save(&buffer, "JPEG", 90);
        }
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
}

void BM_SlowMountList(benchmark::State &state)
{
    const QString folder = SlowRoot() + QStringLiteral("/list");
    Window window(DataRoot());
    AppSettings().thumbnail.generate = false;
    for (auto _ : state) {
        StallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        window.Show(folder);
        window.WaitWhile([&] { return window.list().ListingRunActive(); });
        state.counters["wall_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["longest_stall_ms"] = stalls.worstMs;
        state.counters["entries"] = window.list().GetItemCount();
        state.counters["expected"] = kListed + 1; // and ".."
    }
}
BENCHMARK(BM_SlowMountList)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SlowMountThumbnails(benchmark::State &state)
{
    const QString folder = SlowRoot() + QStringLiteral("/photos");
    Window window(DataRoot());
    AppSettings().thumbnail.generate = true;
    for (auto _ : state) {
        QDir(SharedThumbnailFolder(128)).removeRecursively();
        StallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        window.Show(folder);
        window.WaitForThumbnails();
        state.counters["wall_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["longest_stall_ms"] = stalls.worstMs;
        int cells = 0;
        for (int i = 0; i < window.list().GetItemCount(); ++i) {
            const FileItem *item = window.list().GetFileItem(i);
            cells += item && !item->isDir && item->thumbIndex >= 2;
        }
        state.counters["cells"] = cells;
        state.counters["expected"] = kPhotos;
    }
}
BENCHMARK(BM_SlowMountThumbnails)->Iterations(1)->Unit(benchmark::kSecond);

// The user opens a tree level of 300 folders on the mount: the level is read, and whether each
// folder holds folders of its own (its plus sign) is found while the window goes on answering.
void BM_SlowMountTreeLevel(benchmark::State &state)
{
    Window window(DataRoot());
    AppSettings().thumbnail.generate = false;
    CShellView &tree = *window.app->m_pShellView;
    for (auto _ : state) {
        state.PauseTiming();
        // The walk to the mount ends through the event loop: its reads are slow.
        tree.SelectFolder(SlowRoot());
        window.WaitWhile([&] {
            return CShellView::ItemPath(tree.currentItem()) != SlowRoot()
                || window.list().ListingRunActive();
        });
        QTreeWidgetItem *level = nullptr;
        for (int i = 0; tree.currentItem() && i < tree.currentItem()->childCount(); ++i) {
            if (tree.currentItem()->child(i)->text(0) == QLatin1String("tree"))
                level = tree.currentItem()->child(i);
        }
        if (!level) {
            state.SkipWithError("no tree folder on the mount");
            return;
        }
        state.ResumeTiming();
        auto signsGone = [level] {
            int count = 0;
            for (int i = 0; i < level->childCount(); ++i)
                count += level->child(i)->childIndicatorPolicy()
                    == QTreeWidgetItem::DontShowIndicatorWhenChildless;
            return count;
        };
        const int leaves = kTreeLevel - (kTreeLevel + 2) / 3;
        StallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        // Opened from the event loop, as a click on its sign opens it.
        QTimer::singleShot(0, &tree, [level] { level->setExpanded(true); });
        window.WaitWhile([&] { return level->childCount() < kTreeLevel || signsGone() < leaves; });
        state.counters["wall_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["longest_stall_ms"] = stalls.WorstSoFar();
        state.counters["folders"] = level->childCount();
        state.counters["without_sign"] = signsGone();
        state.counters["expected_without_sign"] = leaves;
    }
}
BENCHMARK(BM_SlowMountTreeLevel)->Iterations(1)->Unit(benchmark::kSecond);

// The user types a path on the mount into the path box and presses Enter: the tree reads the
// levels on the way (one of them the level of 300 folders) and selects the folder, and the file
// list shows it, while the window goes on answering.
void BM_SlowMountTypedPath(benchmark::State &state)
{
    Window window(DataRoot());
    AppSettings().thumbnail.generate = false;
    CShellView &tree = *window.app->m_pShellView;
    const QString target = SlowRoot() + QStringLiteral("/tree/f000/inner");
    for (auto _ : state) {
        StallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        // From the event loop, as the path box's Enter does.
        QTimer::singleShot(0, &tree, [&tree, target] { tree.SelectFolder(target); });
        window.WaitWhile([&] {
            return CShellView::ItemPath(tree.currentItem()) != target
                || window.list().ListingRunActive();
        });
        state.counters["wall_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["longest_stall_ms"] = stalls.WorstSoFar();
        state.counters["reached"] = CShellView::ItemPath(tree.currentItem()) == target;
    }
}
BENCHMARK(BM_SlowMountTypedPath)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("TOVIMERA_SLOW_ROOT")) {
        MakeData();
        qputenv("TOVIMERA_SLOW_ROOT", QFile::encodeName(SlowRoot()));
        qputenv("LD_PRELOAD", TOVIMERA_SLOW_SHIM);
        ::execv("/proc/self/exe", argv);
        return 1;
    }
    return benchwindow::RunBenchmarks(argc, argv);
}
