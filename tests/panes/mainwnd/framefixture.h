#pragma once

#include "app/tovimeraapp.h"
#include "panes/mainwnd/mainframe.h"
#include "platform/dialogs.h"
#include "support/test_support.h"

#include <functional>
#include <memory>

class ProfileStore;

// The program started for real on a private profile: InitInstance with no file and no splash,
// message boxes answered by a script. The destructor closes the frame and runs ExitInstance.
class StartedApp
{
public:
    // prepare may write profile values before start-up; startFolder, when given, is stored as
    // the start folder.
    explicit StartedApp(const QString &startFolder = QString(),
        const std::function<void(ProfileStore &)> &prepare = {});
    ~StartedApp();

    bool started() const { return m_started; }
    CTovimeraApp &app() { return *m_app; }
    CMainFrame &frame() { return *m_app->m_pMainFrame; }
    QString profilePath() const { return m_profileFolder.file(QStringLiteral("profile.conf")); }
    // Sizes the frame and waits until it is the active window, as a user's window is.
    bool ShowActive(int width, int height);
    // Closes the frame and runs ExitInstance now (the destructor then does nothing more).
    void exit();

    ScriptedDialogs dialogs;

private:
    TempFolder m_profileFolder;
    std::unique_ptr<CTovimeraApp> m_app;
    bool m_started = false;
    bool m_exited = false;
};

// Pumps the event loop for a moment.
void ProcessEvents();
