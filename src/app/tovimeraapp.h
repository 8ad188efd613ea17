#pragma once

#include "base/application.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <thread>

class QApplication;
class QTimer;
class CPositionStrip;
class CFileView;
class CFrameView;
class CMainFrame;
class CPathView;
class CPlayer;
class CShellView;
class CToolTip;
class CTovimeraDoc;
class DialogProvider;
class ImagePrefetch;
class ProfileStore;

// The application object: start-up, shutdown and the pane table through which every pane
// reaches every other.
class CTovimeraApp : public CApplicationState
{
public:
    // Creates the QApplication unless one exists (tests make their own).
    CTovimeraApp(int &argc, char **argv);
    ~CTovimeraApp() override;

    // Start-up; false ends the program.
    bool InitInstance();
    // Shutdown; returns the exit code it was given.
    int ExitInstance(int exitCode = 0);
    int Run();
    // Idle processing: hides tool-tips whose item the mouse has left. Always asks for more.
    bool OnIdle(long count);

    // The arguments after the program name (default: the process's own).
    void SetCommandLine(const QStringList &arguments);
    // The command line's picture being read ahead until the viewer takes it; null otherwise.
    ImagePrefetch *EarlyDecode() { return m_earlyDecode.get(); }
    // A different profile file (tests).
    void SetProfile(std::unique_ptr<ProfileStore> profile);
    ProfileStore &Profile() { return *m_profile; }

    CTovimeraDoc *Document() { return m_pDocument.get(); }
    void AddToRecentFileList(const QString &path);
    void RemoveFromRecentFileList(const QString &path) { m_recentFiles.removeAll(path); }
    const QStringList &RecentFiles() const { return m_recentFiles; }
    int m_nMaxRecentFiles = 6;

    CPlayer *m_pPlayer = nullptr;
    CFileView *m_pFileView = nullptr;
    CFrameView *m_pFrameView = nullptr;
    CShellView *m_pShellView = nullptr;
    CMainFrame *m_pMainFrame = nullptr;
    CPathView *m_pPathView = nullptr;
    CPositionStrip *m_pPositionStrip = nullptr;
    CToolTip *m_pFrameToolTip = nullptr;
    CToolTip *m_pFileToolTip = nullptr;

private:
    bool ProcessShellCommand();
    // Starts reading the picture named on the command line while the window is made.
    void StartEarlyDecode();
    // What the event loop does each time it runs out of work.
    void RunIdlePasses();

    std::unique_ptr<QApplication> m_ownApplication;
    std::unique_ptr<DialogProvider> m_dialogs;
    std::unique_ptr<ProfileStore> m_profile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<CTovimeraDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_mainFrame;
    QStringList m_arguments;
    QStringList m_recentFiles;
    QString m_fileToOpen;
    // The command line's picture, decoded on a worker from the first moment; the viewer takes
    // it over when it is made.
    std::unique_ptr<ImagePrefetch> m_earlyDecode;
    std::thread m_gstreamerStart;
    // Keeps idle processing going while a tool-tip is up, as nothing else may wake the loop.
    QTimer *m_idlePoll = nullptr;
    // Guards for the tool-tip windows, whose parents may delete them first.
    QPointer<CToolTip> m_frameToolTip;
    QPointer<CToolTip> m_fileToolTip;
};

// The one application object.
CTovimeraApp *theApp();
// Its main window; null before it is made or without an application.
CMainFrame *TheMainFrame();
