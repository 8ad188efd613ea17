#pragma once

// The program's main window as the browser benchmarks drive it, and the meter of the event
// loop's longest stall.
#include "../../support/benchdata.h"
#include "app/tovimeraapp.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/mainframe.h"
#include "platform/profile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace benchwindow {

inline int g_argc = 1;
inline char g_name[] = "tovimera";
inline char *g_argv[] = {g_name, nullptr};

// The program started on a private profile, as the user starts it.
struct Window
{
    explicit Window(const QString &startFolder)
    {
        app = std::make_unique<CTovimeraApp>(g_argc, g_argv);
        auto profile
            = std::make_unique<ProfileStore>(profileFolder.filePath(QStringLiteral("p.conf")));
        profile->WriteProfileString(
            QStringLiteral("1"), QStringLiteral("environment.pathName"), startFolder);
        profile->Sync();
        app->SetProfile(std::move(profile));
        app->SetCommandLine({QStringLiteral("-Embedding")});
        started = app->InitInstance();
        if (started)
            app->m_pMainFrame->resize(1000, 700);
        QApplication::processEvents();
    }
    ~Window()
    {
        if (started && app->m_pMainFrame)
            app->m_pMainFrame->close();
        app->ExitInstance();
        app.reset();
    }
    CFileView &list() { return *app->m_pFileView; }
    void Show(const QString &folder)
    {
        app->m_strCurrentDir = folder;
        list().OnUpdate(&folder);
    }
    void WaitWhile(const std::function<bool()> &busy)
    {
        while (busy())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void WaitForThumbnails()
    {
        WaitWhile([this] { return list().ListingRunActive() || app->m_pFileViewTimer; });
    }

    QTemporaryDir profileFolder;
    std::unique_ptr<CTovimeraApp> app;
    bool started = false;
};

// The longest time the event loop went without turning: a 5 ms timer's largest gap.
struct StallMeter
{
    StallMeter()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worstMs = std::max(worstMs, (now - last) / 1e6);
            last = now;
        });
        clock.start();
        last = 0;
        timer.start(5);
    }
    // The longest gap, the one still open included: a stall that ends the run counts too.
    double WorstSoFar() const { return std::max(worstMs, (clock.nsecsElapsed() - last) / 1e6); }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double worstMs = 0;
};

// The benchmarks' main: the offscreen platform unless one is named, and the desktop's shared
// thumbnails of the runs beside the data, not in the user's cache.
inline int RunBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(DataRoot() + QStringLiteral("/xdg-cache")));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchwindow
