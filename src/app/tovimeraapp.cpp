#include "app/tovimeraapp.h"

#include "app/commandrouter.h"
#include "app/splashwindow.h"
#include "app/tovimeradoc.h"
#include "base/installfolders.h"
#include "base/mediakind.h"
#include "base/namedtimer.h"
#include "base/resource.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/shellview.h"
#include "panes/viewer/imageprefetch.h"
#include "panes/viewer/player.h"
#include "platform/displayprofile.h"
#include "platform/profile.h"
#include "platform/qtdialogs.h"
#include "platform/quitsignals.h"
#include "video/gsthelpers.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>


namespace {

CTovimeraApp *g_app = nullptr;

const QString kRecentSection = QStringLiteral("Recent File List");
// Long enough for the window's first paint, short of anything a user does with a video.
constexpr int kGStreamerStartDelayMs = 300;

bool isSplashSwitch(const QString &argument)
{
    // The desktop entry's own switch: a photo opened from the file manager shows at once.
    if (argument == QLatin1String("--no-splash"))
        return true;
    // The framework's embedding and automation switches: no splash with them.
    for (const char *name : {"Embedding", "Automation"}) {
        const QString option = QString::fromLatin1(name);
        if (argument.compare(QLatin1Char('-') + option, Qt::CaseInsensitive) == 0
            || argument.compare(QLatin1Char('/') + option, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

CTovimeraApp *theApp()
{
    return g_app;
}

CMainFrame *TheMainFrame()
{
    return g_app ? g_app->m_pMainFrame : nullptr;
}

CTovimeraApp::CTovimeraApp(int &argc, char **argv)
{
    g_app = this;
    if (!QCoreApplication::instance()) {
        // The picture is read while the framework and the window are made, from the process's
        // own arguments: the framework's are known only once it is up.
        for (int i = 1; i < argc; ++i)
            m_arguments << QString::fromLocal8Bit(argv[i]);
        StartEarlyDecode();
        m_ownApplication = std::make_unique<QApplication>(argc, argv);
    }
    Q_INIT_RESOURCE(resources);
    if (m_ownApplication) {
        // The desktop entry and the icon the desktop shows for the window.
        QGuiApplication::setDesktopFileName(QStringLiteral("tovimera"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/tovimera.svg")));
    }
    m_arguments = QCoreApplication::arguments().mid(1);
}

CTovimeraApp::~CTovimeraApp()
{
    m_earlyDecode.reset();
    if (m_gstreamerStart.joinable())
        m_gstreamerStart.join();
    m_mainFrame.reset();
    if (g_app == this)
        g_app = nullptr;
    SetDialogProvider(nullptr);
}

void CTovimeraApp::SetCommandLine(const QStringList &arguments)
{
    m_arguments = arguments;
    StartEarlyDecode();
}

void CTovimeraApp::StartEarlyDecode()
{
    m_earlyDecode.reset();
    // The file start-up opens: the first argument that is no switch and no folder.
    for (const QString &argument : std::as_const(m_arguments)) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo given(argument);
        if (given.isDir())
            continue;
        // Only a regular file is read ahead, and only a picture: a video waits for its player.
        if (given.isFile() && GetMediaKind(argument) == MediaKindImage) {
            m_earlyDecode = std::make_unique<ImagePrefetch>();
            PrefetchArea area;
            area.autoResize = false; // the window's size is not known yet
            m_earlyDecode->Request({given.absoluteFilePath()}, area);
        }
        return;
    }
}

void CTovimeraApp::SetProfile(std::unique_ptr<ProfileStore> profile)
{
    m_profile = std::move(profile);
}

bool CTovimeraApp::InitInstance()
{
    if (m_ownApplication) {
        m_dialogs = std::make_unique<QtDialogs>();
        SetDialogProvider(m_dialogs.get());
    }
    // Pictures are shown in the screen's colours.
    UseDisplayProfile();
    m_defaultFolders = ComputeDefaultFolders(QCoreApplication::applicationFilePath());
    // An installed program has no cache or samples beside it.
    const bool installed = IsInstalledProgramFolder(m_defaultFolders.programFolder);
    if (installed)
        m_defaultFolders = InstalledDefaultFolders(m_defaultFolders.programFolder);
    if (!m_profile)
        m_profile = std::make_unique<ProfileStore>();
    m_settings
        = std::make_unique<Settings>(LoadSettings(*m_profile, m_defaultFolders, m_strCurrentDir));
    m_pSettings = m_settings.get();
    // The default cache folder is made when it is the one in use (a stored folder still wins):
    // a first start must not fail to keep its first still or key-frame file.
    if (m_pSettings->thumbnail.pathName == m_defaultFolders.cache
        || m_pSettings->frame.pathName == m_defaultFolders.cache)
        QDir().mkpath(m_defaultFolders.cache);

    m_nMaxRecentFiles = m_pSettings->file.most_recent;
    for (int i = 1; i <= m_nMaxRecentFiles && i <= 64; ++i) {
        const QString file = m_profile->GetProfileString(
            kRecentSection, QStringLiteral("File%1").arg(i), QString());
        if (!file.isEmpty())
            m_recentFiles << file;
    }

    m_pDocument = std::make_unique<CTovimeraDoc>();

    QString fileName;
    for (const QString &argument : std::as_const(m_arguments)) {
        if (isSplashSwitch(argument))
            CSplashWindow::c_bShowSplashWnd = false;
        else if (!argument.startsWith(QLatin1Char('-')) && fileName.isEmpty()) {
            // Relative to the folder the program was started in; the document keeps it whole.
            const QFileInfo given(argument);
            // A folder is browsed, as one dropped on the window is.
            if (given.isDir())
                m_strCurrentDir = given.absoluteFilePath();
            else
                fileName = given.absoluteFilePath();
        }
    }
    m_fileToOpen = fileName;
    if (!ProcessShellCommand())
        return false;

    if (!m_pMainFrame->RestoreWindowPlacement())
        m_pMainFrame->show();
    m_pMainFrame->repaint();
    m_pMainFrame->UpdateTitle();
    m_pMainFrame->activateWindow();
    m_pMainFrame->raise();

    m_pMainFrame->m_commandRouter = RouteCommand;

    if (m_pPlayer)
        m_pPlayer->setAcceptDrops(true);
    if (m_pFileView)
        m_pFileView->setAcceptDrops(true);

    // The stored start folder is taken before the tree is filled: filling selects "/" first.
    if (m_pShellView) {
        const QString startFolder = m_strCurrentDir;
        m_pShellView->setUpdatesEnabled(false);
        m_pShellView->FillRoot();
        if (!m_pShellView->SelectFolder(startFolder))
            m_pShellView->SelectFolder(QStringLiteral("/"));
        m_pShellView->setUpdatesEnabled(true);
    }
    if (m_pFileView && m_pFileView->m_thumbnailMode)
        m_pFileView->AttachThumbnailList();

    if (CColorStatusBar *status = m_pMainFrame->m_wndStatusBar)
        status->SetPaneText(status->CommandToIndex(ID_INDICATOR_POSITION), QString());

    m_pFrameToolTip = new CToolTip;
    m_pFrameToolTip->Create(m_pMainFrame);
    m_pFileToolTip = new CToolTip;
    m_pFileToolTip->Create(m_pFileView ? static_cast<QWidget *>(m_pFileView) : m_pMainFrame);
    m_frameToolTip = m_pFrameToolTip;
    m_fileToolTip = m_pFileToolTip;
    CToolTip::InstallTimerCallbacks();

    // Idle processing runs whenever the event loop is about to wait.
    m_idlePoll = new QTimer(m_pMainFrame);
    m_idlePoll->setSingleShot(true);
    m_idlePoll->setInterval(100);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_pMainFrame,
            [this] { RunIdlePasses(); });
    // GStreamer is started on a thread once the first picture is on screen, so that a photo
    // opened from the desktop does not wait for it; whatever needs it first starts it itself.
    QTimer::singleShot(kGStreamerStartDelayMs, m_pMainFrame, [this] {
        if (!m_gstreamerStart.joinable())
            m_gstreamerStart = std::thread([] { EnsureGStreamer(); });
    });
    // Ended by the session or a terminal: closed as by its window's close button.
    if (m_ownApplication)
        QuitOnTerminationSignals(m_pMainFrame, [this] {
            if (m_pMainFrame)
                m_pMainFrame->close();
        });
    return true;
}

bool CTovimeraApp::ProcessShellCommand()
{
    m_mainFrame = std::make_unique<CMainFrame>(*m_profile);
    m_pMainFrame = m_mainFrame.get();
    if (!m_pMainFrame->IsCreated()) {
        m_mainFrame.reset();
        m_pMainFrame = nullptr;
        return false;
    }
    // The viewer takes over the picture read meanwhile.
    if (m_pPlayer && m_earlyDecode)
        m_pPlayer->UsePrefetch(std::move(m_earlyDecode));
    m_earlyDecode.reset();
    CSplashWindow::ShowSplashScreen(m_pMainFrame);
    if (m_fileToOpen.isEmpty())
        return m_pDocument->OnNewDocument();
    if (m_pDocument->OnOpenDocument(m_fileToOpen))
        return true;
    // Start-up ends with no window, and nothing is written.
    delete CSplashWindow::c_pSplashWnd;
    m_mainFrame.reset();
    m_pMainFrame = nullptr;
    return false;
}

void CTovimeraApp::AddToRecentFileList(const QString &path)
{
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > std::max(0, m_nMaxRecentFiles))
        m_recentFiles.removeLast();
}

void CTovimeraApp::RunIdlePasses()
{
    // The queue is empty: the passes follow one another as long as it stays so, the first
    // updating the commands, the later ones hiding tool-tips the mouse has left.
    OnIdle(1);
    OnIdle(2);
    const bool toolTipUp = (m_pFrameToolTip && m_pFrameToolTip->IsActive())
        || (m_pFileToolTip && m_pFileToolTip->IsActive());
    if (toolTipUp && m_idlePoll && !m_idlePoll->isActive())
        m_idlePoll->start();
}

bool CTovimeraApp::OnIdle(long count)
{
    if (count == 1 && m_pMainFrame)
        m_pMainFrame->UpdateCommandUI();
    if (count < 2)
        return true;
    // A tool-tip whose item the mouse has left goes, even when no mouse message says so.
    if (m_pFrameToolTip && m_pFrameToolTip->IsActive() && m_pFrameView
        && m_pFrameView->HitTest(m_pFrameView->viewport()->mapFromGlobal(QCursor::pos())) < 0) {
        m_pFrameToolTip->Hide();
    } else if (m_pFileToolTip && m_pFileToolTip->IsActive() && m_pFileView
        && m_pFileView->HitTest(m_pFileView->viewport()->mapFromGlobal(QCursor::pos())) < 0) {
        m_pFileToolTip->Hide();
    }
    return true;
}

int CTovimeraApp::Run()
{
    return QApplication::exec();
}

int CTovimeraApp::ExitInstance(int exitCode)
{
    if (m_pStripTimer) {
        KillNamedTimer(m_pStripTimer);
        m_pStripTimer = nullptr;
    }
    if (m_pFileViewTimer) {
        KillNamedTimer(m_pFileViewTimer);
        m_pFileViewTimer = nullptr;
    }
    if (m_pSettings && m_pMainFrame) {
        SaveSettings(*m_profile, *m_pSettings, m_strCurrentDir);
        for (int i = 0; i < m_recentFiles.size(); ++i)
            m_profile->WriteProfileString(
                kRecentSection, QStringLiteral("File%1").arg(i + 1), m_recentFiles.at(i));
        m_profile->Sync();
    }
    m_pSettings = nullptr;
    m_settings.reset();
    // The tool-tip windows go; one whose parent has already gone went with it.
    delete m_frameToolTip.data();
    delete m_fileToolTip.data();
    m_pFrameToolTip = nullptr;
    m_pFileToolTip = nullptr;
    return exitCode;
}
