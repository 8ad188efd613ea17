/*
 * Implements StartedApp. The constructor writes a private profile and then runs InitInstance. exit
 * closes the frame and runs ExitInstance at most once. The destructor calls exit before destroying
 * the app.
 */
#include "framefixture.h"

#include "platform/profile.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>

namespace {

// Kept at namespace scope, because QApplication needs argc and argv to stay valid for as long as
// the application object exists.
int g_argc = 1;
char g_name[] = "mainwnd_ui_tests";
char *g_argv[] = {g_name, nullptr};

} // namespace

StartedApp::StartedApp(
    const QString &startFolder, const std::function<void(ProfileStore &)> &prepare)
{
    m_app = std::make_unique<CTovimeraApp>(g_argc, g_argv);
    auto profile = std::make_unique<ProfileStore>(profilePath());
    // An empty startFolder writes nothing, so the profile has no stored start folder.
    if (!startFolder.isEmpty())
        profile->WriteProfileString(
            QStringLiteral("1"), QStringLiteral("environment.pathName"), startFolder);
    if (prepare)
        prepare(*profile);
    // Sync runs after prepare, so the values prepare wrote are stored with the start folder before
    // the app takes the profile.
    profile->Sync();
    m_app->SetProfile(std::move(profile));
    m_app->SetCommandLine({QStringLiteral("-Embedding")});
    m_started = m_app->InitInstance();
}

bool StartedApp::ShowActive(int width, int height)
{
    frame().resize(width, height);
    ProcessEvents();
    frame().activateWindow();
    return QTest::qWaitForWindowActive(&frame());
}

void StartedApp::exit()
{
    // A second call, including the one from the destructor, returns here.
    if (m_exited)
        return;
    m_exited = true;
    if (m_started && m_app->m_pMainFrame)
        m_app->m_pMainFrame->close();
    m_app->ExitInstance();
}

StartedApp::~StartedApp()
{
    exit();
    m_app.reset();
}

void ProcessEvents()
{
    // Three passes of up to 20 ms each, which gives events posted by earlier events a chance to
    // run.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
