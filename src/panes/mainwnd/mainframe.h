#pragma once

#include "panes/mainwnd/commandstate.h"
#include "panes/mainwnd/placement.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class CColorStatusBar;
class CPositionStrip;
class CFileView;
class CFlagToolBar;
class CFrameView;
class CMainToolBar;
class CPathView;
class CPlayer;
class CShellView;
class CToolBar;
class CVideoToolBar;
class LimitSplitter;
class ProfileStore;
class CInfoPanel;
class QAction;
class QDockWidget;
class QActionGroup;
class QMenu;
class QProgressBar;
class RigidSplitter;

// The program's only top-level window: six panes in nested splitters, five tool bars, the
// colour status bar, the context menus, the title, the window placement and the update rules
// of the commands.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(ProfileStore &profile, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // False when a bar, the status bar, the search box, a splitter or a pane could not be made.
    bool IsCreated() const { return m_bCreated; }

    // "Tovimera 1.1.1 " and, with a file open, " - [name]".
    void UpdateTitle();
    // The text of the status bar's first pane, repainted at once.
    void SetStatusMessage(const QString &text);

    void SaveWindowPlacement();
    // False when no complete placement is stored; the caller then shows the window normally.
    bool RestoreWindowPlacement();
    // The placement the window has now (normal rectangle, show command).
    WindowPlacement CurrentPlacement() const;

    // A command from a menu, a bar, a key or a context menu. The frame's own (bar toggles, the
    // path box's edit commands) are handled here; the rest go to the command router.
    void OnCommand(int id);
    // The application's command table; returns whether it handled the id.
    std::function<bool(int)> m_commandRouter;
    // The one action of a command id (menu bar, tool bars, keys); null for an unknown id.
    QAction *Action(int id) const;
    // The update rules applied to every action and embedded control.
    void UpdateCommandUI();
    CommandContext GatherCommandContext() const;

    // The bar toggles: inverts the bar's visibility and stores it in environment.check…Bar.
    void ToggleBar(int commandId);
    QToolBar *BarOfToggle(int commandId) const;

    // The right-button menu over a pane; null where no menu is shown.
    std::unique_ptr<QMenu> BuildContextMenu(QWidget *pane);
    void ShowContextMenu(QWidget *pane, const QPoint &globalPos);

    // F11: the window fills the screen (a video opens its own full-screen window); again, or
    // Esc, gives the window back as it was.
    void ToggleFullScreen();
    // View > Information: the side panel with the shown media's details and histogram.
    void ToggleInformation();
    QDockWidget *m_wndInfoDock = nullptr;
    CInfoPanel *m_pInfoPanel = nullptr;

    // The pane that holds the focus (the viewer until another takes it).
    QWidget *GetActiveView() const;

    // The Exit command's way out: the viewer has already asked about saving.
    void CloseFromExit();
    // The document's close (Ctrl+Q): the window goes without its closing steps (the caller
    // has asked about saving).
    void CloseFromDocument();

    // Geometry other panes read: the path box and file list column, the browsing area.
    int FileColumnWidth() const;
    int BrowseAreaHeight() const;

    RigidSplitter *m_wndSplitMain = nullptr;
    LimitSplitter *m_wndSplitBrowse = nullptr;
    LimitSplitter *m_wndSplitView = nullptr;
    RigidSplitter *m_wndSplitList = nullptr;
    RigidSplitter *m_wndSplitStrip = nullptr;

    CMainToolBar *m_wndMainBar = nullptr;
    CVideoToolBar *m_wndVideoBar = nullptr;
    CFlagToolBar *m_wndFlagBar = nullptr;
    CToolBar *m_wndImageBar = nullptr;
    CToolBar *m_wndListBar = nullptr;

    QProgressBar *m_wndProgress = nullptr;
    CColorStatusBar *m_wndStatusBar = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Files or a folder dropped anywhere on the window that takes no drop of its own.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void CreateMenus();
    bool CreateToolBars();
    bool CreateStatusBar();
    bool OnCreateClient();
    void CreateInformationPanel();
    void WatchContextMenus(QWidget *pane);
    // The File menu's recent-file entries, inserted before the given action.
    void UpdateRecentFileMenu(QMenu *menu, QAction *before);
    void OnFocusChanged(QWidget *now);
    void OnSliderMoved(int commandId, int position);

    ProfileStore &m_profile;
    bool m_bCreated = false;
    bool m_bClosingFromExit = false;
    bool m_bClosingFromDocument = false;
    bool m_bClipboardHasImage = false;
    bool m_bFullWindowForScreen = false; // full screen put the picture in full window
    bool m_bWasMaximized = false;
    QHash<int, QAction *> m_actions;
    QList<QAction *> m_recentActions;
    QActionGroup *m_viewModes = nullptr;
    QActionGroup *m_sortCriteria = nullptr;
    QPointer<QWidget> m_pActiveView;

    CPlayer *m_pPlayer = nullptr;
    CFileView *m_pFileView = nullptr;
    CFrameView *m_pFrameView = nullptr;
    CShellView *m_pShellView = nullptr;
    CPathView *m_pPathView = nullptr;
    CPositionStrip *m_pPositionStrip = nullptr;
};

// The title of the main window for the given open file name (empty when none).
QString MainFrameTitle(const QString &docName);
