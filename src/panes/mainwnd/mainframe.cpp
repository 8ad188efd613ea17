/*
 * Builds the program's main window: the actions from static tables, the menus and tool bars that
 * show them, the splitter tree of panes, the colour status bar and the docked information panel.
 * Each menu item, bar button and key goes through one QAction per command id kept in m_actions.
 * Triggering an action calls OnCommand, which handles the frame's own view toggles and passes
 * other ids to m_commandRouter. UpdateCommandUI gathers a CommandContext from the panes and
 * applies UpdateCommand to every action and embedded bar control; it runs whenever a menu opens
 * and after each toggle. The frame also tracks the pane that last held focus, routes the panes'
 * context menus, saves and restores its placement, and opens dropped local files.
 */
#include "panes/mainwnd/mainframe.h"

#include "app/commandrules.h"
#include "app/tovimeraapp.h"
#include "base/application.h"
#include "base/resource.h"
#include "base/settings.h"
#include "base/strings.h"
#include "panes/browser/fileviewlinks.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/framerules.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbarart.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/viewer/infopanel.h"
#include "platform/profile.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace {

// The style's large-icon size as a square, handed to ClampPlacement when a saved placement is
// restored.
QSize systemIconSize(const QWidget *widget)
{
    const int size = widget->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, widget);
    return QSize(size, size);
}

// One row of a menu table. CreateActions makes an action for each positive id, and CreateMenus
// walks the same rows to lay out separators and one level of sub-menu.
struct MenuEntry
{
    int id; // 0: separator; -1: start of a sub-menu (its title); -2: its end
    const char *text;
};

// The menus: "&File", "&Edit", "Vie&w", "&Video", "&Image", "&Help".
const MenuEntry kFileMenu[] = {
    {ID_FILE_OPENMEDIA, "&Open..."},
    {ID_IMAGE_RELOAD, "&Reload"},
    {ID_FILE_CLOSEMEDIA, "&Close"},
    {0, nullptr},
    {ID_FILE_SAVEIMAGE, "&Save Image"},
    {ID_FILE_SAVEIMAGEAS, "Save Image &As..."},
    {ID_FILE_SAVEKEYFRAMESAS, "Save &Key Frames As..."},
    {0, nullptr},
    // Work on every file selected in the list.
    {-1, "Selected &Files"},
    {ID_FILES_ROTATEACW, "Rotate 90° acw"},
    {ID_FILES_ROTATECW, "Rotate 90° cw"},
    {ID_FILES_SAVEAS, "Save As..."},
    {0, nullptr},
    {ID_FILES_DELETE, "Move to Trash"},
    {-2, nullptr},
    {0, nullptr},
    {ID_FILE_PREFERENCES, "&Preferences..."},
    {0, nullptr},
    {ID_FILE_PREVIOUS, "Previous \tShift+Tab"},
    {ID_FILE_NEXT, "Next \tTab"},
    {ID_FILE_FIRST, "First\tHome"},
    {ID_FILE_LAST, "Last\tEnd"},
    {0, nullptr},
    {ID_APP_EXIT, "E&xit"},
};
// The text after a tab only shows a key in the menu. The keys themselves come from kAccelerators
// and kViewerKeys, so Ctrl+Z works through the accelerator table, not through this text.
const MenuEntry kEditMenu[] = {
    {ID_EDIT_UNDOIMAGE, "&Undo\tCtrl+Z"},
    {ID_EDIT_REDOIMAGE, "&Redo\tCtrl+Y"},
    {0, nullptr},
    {ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {0, nullptr},
    {ID_EDIT_COPYIMAGE, "Copy image\tCtrl+Shift+C"},
    {ID_EDIT_PASTEIMAGE, "Paste image\tCtrl+Shift+V"},
};
// The "Controls..." sub-menu lists the four file-list modes, which CreateActions puts in one
// exclusive group through kListBar; the sort ids below form a second group.
const MenuEntry kViewMenu[] = {
    {ID_VIEW_FIT, "Fit media to view"},
    {ID_VIEW_ZOOMIN, "Zoom in\t+"},
    {ID_VIEW_ZOOMOUT, "Zoom out\t-"},
    {ID_VIEW_ZOOMFIT, "Zoom to fit\t0"},
    {ID_VIEW_ZOOMACTUAL, "Actual size\t1"},
    {ID_VIEW_FULLSCREEN, "Full screen\tF11"},
    {-1, "Controls..."},
    {ID_VIEW_THUMBNAILS, "Thumbnails"},
    {ID_VIEW_LARGEICONS, "Large Icons"},
    {ID_VIEW_SMALLICONS, "Small Icons"},
    {ID_VIEW_DETAIL, "Detail"},
    {-2, nullptr},
    // The file list's order, in every display mode.
    {-1, "&Sort By"},
    {ID_SORT_BYNAME, "Name"},
    {ID_SORT_BYSIZE, "Size"},
    {ID_SORT_BYMODIFIED, "Modified"},
    {ID_SORT_BYTYPE, "Type"},
    {ID_SORT_BYDATETAKEN, "Date Taken"},
    {0, nullptr},
    {ID_SORT_DESCENDING, "Descending"},
    {-2, nullptr},
    {0, nullptr},
    {ID_VIEW_MAINBAR, "Main Bar"},
    {ID_VIEW_LISTBAR, "&List Bar"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
    {ID_VIEW_IMAGEBAR, "Image Bar"},
    {ID_VIEW_VIDEOBAR, "Video Bar"},
    {ID_VIEW_FLAGBAR, "Flag Bar"},
    {0, nullptr},
    {ID_VIEW_INFORMATION, "&Information"},
};
// Every id here except ID_KEYFRAME_REMOVE is enabled only while a video is loaded; removal follows
// the key-frame strip's selection.
const MenuEntry kVideoMenu[] = {
    {ID_VIDEO_FULLSCREEN, "Full screen"},
    {ID_VIDEO_PLAYPAUSE, "Play/Pause\tCtrl+Space"},
    {0, nullptr},
    {ID_VIDEO_PREVIOUSFRAME, "Previous frame\tCtrl+Left"},
    {ID_VIDEO_NEXTFRAME, "Next frame\tCtrl+Right"},
    {ID_VIDEO_PREVIOUSKEYFRAME, "Previous key frame\tCtrl+Up"},
    {ID_VIDEO_NEXTKEYFRAME, "Next key frame\tCtrl+Down"},
    {0, nullptr},
    {ID_KEYFRAME_ADD, "Add key frame \tCtrl+Ins."},
    {ID_KEYFRAME_REMOVE, "Remove key frame(s)... \tDel."},
};
// ID_IMAGE_RELOAD is also in the File menu. One action serves both, and it keeps the File menu's
// text because the first table wins in CreateActions.
const MenuEntry kImageMenu[] = {
    {ID_IMAGE_FULLWINDOW, "Full window"},
    {ID_IMAGE_RELOAD, "Reload"},
    {0, nullptr},
    {ID_IMAGE_ROTATEACW, "90° acw \tCtrl+R"},
    {ID_IMAGE_ROTATE180, "180°"},
    {ID_IMAGE_ROTATECW, "90° cw"},
    {0, nullptr},
    {ID_IMAGE_CROP, "Crop"},
    {ID_IMAGE_RESIZE, "Resize"},
    {ID_IMAGE_RESIZETO, "Resize to..."},
    {0, nullptr},
    {ID_IMAGE_SHARPEN, "Sharpen"},
    {ID_IMAGE_BLUR, "Blur"},
    {ID_IMAGE_BRIGHTER, "Brighter"},
    {ID_IMAGE_DARKER, "Darker"},
    {ID_IMAGE_MORECONTRAST, "More contrast"},
    {ID_IMAGE_LESSCONTRAST, "Less contrast"},
    {ID_IMAGE_GREYSCALE, "Grey scale"},
};
const MenuEntry kHelpMenu[] = {
    {ID_HELP_FINDER, "&Help Topics..."},
    {0, nullptr},
    {ID_APP_ABOUT, "&About Tovimera..."},
    {ID_HELP_CREDITS, "Credits..."},
};

// Commands found only on tool bars or keys, with the text their action shows.
const MenuEntry kBarAndKeyCommands[] = {
    {ID_UP_ONE_LEVEL, "Up one level"},
    {ID_WALLPAPER, "Desktop wallpaper"},
    {ID_SCAN, "Scan"},
    {ID_SEARCH_TEXT, "String to search"},
    {ID_SLIDESHOW, "Slide Show"},
    {ID_VIDEO_BEGIN, "Begin"},
    {ID_VIDEO_END, "End"},
    {ID_VIDEO_PREVIOUSKEYFRAME_BAR, "Previous key frame"},
    {ID_VIDEO_NEXTKEYFRAME_BAR, "Next key frame"},
    {ID_VIDEO_LOOP, "Loop"},
    {ID_VIDEO_VOLUME, "Sound volume"},
    {ID_VIDEO_RATE, "Video rate"},
    {ID_KEYFRAME_COVER, "Cover image"},
    {ID_KEYFRAME_COUNT, "Number of key frames"},
    {ID_REMOVE_ITEM, "Remove item"},
    {ID_FIT_KEY, "Fit to view"},
    {ID_FILE_SAVE, "Save"},
    {ID_FILE_OPEN, "Open"},
    {ID_FILE_CLOSE, "Close"},
    {ID_EDIT_PASTE, "Paste"},
    {ID_CTRL_ENTER, "Enter"},
    {ID_HELP, "Help"},
    {ID_NEXT_PANE, "Next pane"},
    {ID_VIEW_LEAVEFULLSCREEN, "Leave full screen"},
};

// Accelerator table 128; where a key is listed twice the first entry holds.
const struct
{
    // An entry is applied only to an action that has no shortcut yet, and before kViewerKeys adds
    // its keys, so these become each command's primary key.
    int id;
    const char *key;
} kAccelerators[] = {
    {ID_EDIT_COPY, "Ctrl+C"},
    {ID_EDIT_COPYIMAGE, "Ctrl+Shift+C"},
    {ID_VIDEO_LOOP, "Ctrl+L"},
    {ID_FILE_OPEN, "Ctrl+O"},
    {ID_FILE_CLOSE, "Ctrl+Q"},
    {ID_IMAGE_ROTATEACW, "Ctrl+R"},
    {ID_FILE_SAVE, "Ctrl+S"},
    {ID_EDIT_PASTE, "Ctrl+V"},
    {ID_EDIT_PASTEIMAGE, "Ctrl+Shift+V"},
    {ID_REMOVE_ITEM, "Del"},
    {ID_VIDEO_NEXTKEYFRAME, "Ctrl+Down"},
    {ID_VIDEO_END, "Ctrl+End"},
    {ID_VIDEO_BEGIN, "Ctrl+Home"},
    {ID_KEYFRAME_ADD, "Ctrl+Ins"},
    {ID_VIDEO_PREVIOUSFRAME, "Ctrl+Left"},
    {ID_CTRL_ENTER, "Ctrl+Return"},
    {ID_VIDEO_NEXTFRAME, "Ctrl+Right"},
    {ID_VIDEO_PLAYPAUSE, "Ctrl+Space"},
    {ID_FILE_NEXT, "Tab"},
    {ID_FILE_PREVIOUS, "Shift+Tab"},
    {ID_VIDEO_PREVIOUSKEYFRAME, "Ctrl+Up"},
    {ID_EDIT_CUT, "Ctrl+X"},
    {ID_EDIT_REDOIMAGE, "Ctrl+Y"},
    {ID_EDIT_UNDOIMAGE, "Ctrl+Z"},
    {ID_VIDEO_FULLSCREEN, "Esc"},
    {ID_HELP, "F1"},
    {ID_NEXT_PANE, "Ctrl+F6"},
};

// The keys every viewer shares, beside the table above: each adds to its command's keys.
// Esc leaves full screen through its own command, enabled only while the window is full
// screen without a video, so it never competes with the video's Esc.
const struct
{
    // These keys are appended to the command's existing shortcuts. The keypad rows are needed
    // because a key with KeypadModifier is a different sequence from the main-keyboard one.
    int id;
    QKeyCombination key;
} kViewerKeys[] = {
    {ID_FILE_NEXT, QKeyCombination(Qt::Key_Space)},
    {ID_FILE_NEXT, QKeyCombination(Qt::Key_PageDown)},
    {ID_FILE_PREVIOUS, QKeyCombination(Qt::Key_Backspace)},
    {ID_FILE_PREVIOUS, QKeyCombination(Qt::Key_PageUp)},
    {ID_FILE_FIRST, QKeyCombination(Qt::Key_Home)},
    {ID_FILE_LAST, QKeyCombination(Qt::Key_End)},
    {ID_VIEW_FULLSCREEN, QKeyCombination(Qt::Key_F11)},
    {ID_VIEW_LEAVEFULLSCREEN, QKeyCombination(Qt::Key_Escape)},
    {ID_VIEW_ZOOMIN, QKeyCombination(Qt::Key_Plus)},
    {ID_VIEW_ZOOMIN, QKeyCombination(Qt::Key_Equal)},
    {ID_VIEW_ZOOMIN, QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)},
    {ID_VIEW_ZOOMOUT, QKeyCombination(Qt::Key_Minus)},
    {ID_VIEW_ZOOMOUT, QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus)},
    {ID_VIEW_ZOOMFIT, QKeyCombination(Qt::Key_0)},
    {ID_VIEW_ZOOMFIT, QKeyCombination(Qt::KeypadModifier, Qt::Key_0)},
    {ID_VIEW_ZOOMACTUAL, QKeyCombination(Qt::Key_1)},
    {ID_VIEW_ZOOMACTUAL, QKeyCombination(Qt::KeypadModifier, Qt::Key_1)},
};

// The tool bars' buttons in order (0 = separator).
const std::vector<int> kMainBar = {ID_UP_ONE_LEVEL, ID_FILE_OPENMEDIA, ID_FILE_SAVEIMAGE,
    ID_FILE_PREFERENCES, ID_EDIT_COPYIMAGE, ID_EDIT_PASTEIMAGE, ID_WALLPAPER, ID_SCAN,
    ID_SEARCH_TEXT, ID_FILE_PREVIOUS, ID_FILE_NEXT, ID_SLIDESHOW, ID_HELP_FINDER};
// These ids also form the exclusive view-mode group. They are the values kept in
// settings.environment.itemsType, which the constructor hands to the file view.
const std::vector<int> kListBar
    = {ID_VIEW_THUMBNAILS, ID_VIEW_LARGEICONS, ID_VIEW_SMALLICONS, ID_VIEW_DETAIL};
// The sort criteria in the order of SortCriterion.
const std::vector<int> kSortCommands
    = {ID_SORT_BYNAME, ID_SORT_BYSIZE, ID_SORT_BYMODIFIED, ID_SORT_BYTYPE, ID_SORT_BYDATETAKEN};
const std::vector<int> kImageBar = {ID_IMAGE_ROTATEACW, ID_IMAGE_ROTATE180, ID_IMAGE_ROTATECW, 0,
    ID_IMAGE_CROP, ID_IMAGE_RESIZE, 0, ID_IMAGE_SHARPEN, ID_IMAGE_BLUR, 0, ID_IMAGE_BRIGHTER,
    ID_IMAGE_DARKER, 0, ID_IMAGE_MORECONTRAST, ID_IMAGE_LESSCONTRAST, ID_IMAGE_GREYSCALE, 0,
    ID_EDIT_UNDOIMAGE, ID_EDIT_REDOIMAGE};
// CreateToolBars replaces indices 7 and 8 (volume and rate) with slider hosts, so the order here
// fixes those indices.
const std::vector<int> kVideoBar
    = {ID_VIDEO_BEGIN, ID_VIDEO_PREVIOUSKEYFRAME_BAR, ID_VIDEO_PLAYPAUSE, ID_VIDEO_NEXTKEYFRAME_BAR,
        ID_VIDEO_END, ID_VIDEO_LOOP, ID_VIDEO_FULLSCREEN, ID_VIDEO_VOLUME, ID_VIDEO_RATE};
// CreateToolBars replaces index 3, ID_KEYFRAME_COUNT, with the key-frame count label.
const std::vector<int> kFlagBar
    = {ID_KEYFRAME_COVER, ID_KEYFRAME_ADD, ID_KEYFRAME_REMOVE, ID_KEYFRAME_COUNT};

// The prompt and the short tip of a command's string-table entry.
void splitPrompt(int id, QString &prompt, QString &tip)
{
    // A string-table entry holds the status-bar prompt, a newline, then the short tip. Without a
    // newline the whole entry is the prompt and the tip is empty. For example, "Opens a
    // file\nOpen" gives the prompt "Opens a file" and the tip "Open".
    const QString entry = LoadString(static_cast<unsigned>(id));
    const qsizetype newline = entry.indexOf(QLatin1Char('\n'));
    prompt = newline < 0 ? entry : entry.left(newline);
    tip = newline < 0 ? QString() : entry.mid(newline + 1);
}

int commandOf(const QAction *action)
{
    // The result is 0 for a null action, as from a dismissed menu, or for data that is not an
    // integer; ShowContextMenu takes 0 as nothing chosen.
    bool ok = false;
    const int id = action ? action->data().toInt(&ok) : 0;
    return ok ? id : 0;
}

bool inside(const QWidget *widget, const QWidget *pane)
{
    // True for the pane itself or any widget nested in it. Either pointer null gives false, so
    // callers need not check panes that were never made.
    return widget && pane && (widget == pane || pane->isAncestorOf(widget));
}

} // namespace

QString MainFrameTitle(const QString &docName)
{
    QString title = QStringLiteral("Tovimera ") + QStringLiteral("1.1.1") + QStringLiteral(" ");
    // When there is a document name it follows in brackets; an empty name leaves only the program
    // name and its trailing space.
    if (!docName.isEmpty())
        title += QStringLiteral(" - [") + docName + QStringLiteral("]");
    return title;
}

CMainFrame::CMainFrame(ProfileStore &profile, QWidget *parent)
    : QMainWindow(parent)
    , m_profile(profile)
{
    setMinimumSize(kMinFrameWidth, kMinFrameHeight);
    resize(800, 600);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    // Actions come first, because the menus and tool bars fetch them from m_actions. A failed
    // client, bar or status-bar step skips the steps after it and leaves m_bCreated false, but the
    // information panel is still made.
    CreateActions();
    CreateMenus();
    bool created = OnCreateClient();
    created = created && CreateToolBars();
    created = created && CreateStatusBar();
    CreateInformationPanel();
    // From here on, code that reaches the frame through the application object finds it, including
    // the file tool-tip's placement.
    if (CTovimeraApp *app = theApp())
        app->m_pMainFrame = this;
    // The player counts as the active pane until focus first lands in one of the panes.
    m_pActiveView = m_pPlayer;

    const Settings &settings = AppSettings();
    if (m_pFileView)
        m_pFileView->SetViewMode(settings.environment.itemsType);

    // Centred on the desktop.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        // Moves the frame's centre to the centre of the usable screen area. With the 800 x 600
        // size on a 1920 x 1040 area at 0, 0, the centre is 959, 519 and the top-left lands at
        // 559, 219.
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }

    // Tab and Shift+Tab step through the media, except in the two text boxes, where they move
    // the focus as usual.
    if (m_pPathView)
        m_pPathView->Edit().installEventFilter(this);
    // The filter catches Tab's ShortcutOverride in these two boxes; see eventFilter.
    if (m_wndMainBar && m_wndMainBar->m_wndSearch && m_wndMainBar->m_wndSearch->lineEdit())
        m_wndMainBar->m_wndSearch->lineEdit()->installEventFilter(this);

    // Every focus change in the application updates the active pane.
    connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget *, QWidget *now) { OnFocusChanged(now); });
    // Asking the clipboard can wait on another program: its content is looked at only when it
    // changes, not on every update.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        auto look = [this, clipboard] {
            const QMimeData *data = clipboard->mimeData();
            // The result is cached for the ID_EDIT_PASTEIMAGE rule. The lambda also runs once
            // right away, so the first update sees the current clipboard.
            m_bClipboardHasImage = data && data->hasImage();
        };
        connect(clipboard, &QClipboard::dataChanged, this, look);
        look();
    }
    // The placement is kept when the session ends.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager &) { SaveWindowPlacement(); });
    // The whole frame takes drops; see dragEnterEvent and dropEvent.
    setAcceptDrops(true);
    m_bCreated = created;
    UpdateTitle();
    UpdateCommandUI();
}

CMainFrame::~CMainFrame()
{
    // Focus moves while the children go: nothing may reach a frame that is half gone.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        QObject::disconnect(clipboard, nullptr, this, nullptr);
}

void CMainFrame::CreateActions()
{
    // Makes the one action of a command id. An id already present keeps its first action and text,
    // so ids listed in more than one table share that action. The action's trigger goes to
    // OnCommand with its id.
    auto add = [this](int id, const char *text) {
        if (m_actions.contains(id))
            return;
        auto *action = new QAction(QString::fromUtf8(text), this);
        action->setData(id);
        QString prompt;
        QString tip;
        splitPrompt(id, prompt, tip);
        action->setStatusTip(prompt);
        // The tool-tip is the tip from the string table, or else the menu text cut at the tab:
        // "Next \tTab" gives "Next ".
        action->setToolTip(tip.isEmpty() ? action->text().section(QLatin1Char('\t'), 0, 0) : tip);
        action->setIcon(ToolBarIcon(id));
        action->setIconVisibleInMenu(false);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        // Keys work whether or not a menu or bar shows the action.
        addAction(action);
        m_actions.insert(id, action);
    };
    auto addAll = [&add](const MenuEntry *begin, const MenuEntry *end) {
        for (const MenuEntry *entry = begin; entry != end; ++entry) {
            // Separators (0) and sub-menu markers (-1, -2) make no action.
            if (entry->id > 0)
                add(entry->id, entry->text);
        }
    };
    addAll(std::begin(kFileMenu), std::end(kFileMenu));
    addAll(std::begin(kEditMenu), std::end(kEditMenu));
    addAll(std::begin(kViewMenu), std::end(kViewMenu));
    addAll(std::begin(kVideoMenu), std::end(kVideoMenu));
    addAll(std::begin(kImageMenu), std::end(kImageMenu));
    addAll(std::begin(kHelpMenu), std::end(kHelpMenu));
    addAll(std::begin(kBarAndKeyCommands), std::end(kBarAndKeyCommands));

    for (const auto &accelerator : kAccelerators) {
        QAction *action = m_actions.value(accelerator.id);
        if (action && action->shortcut().isEmpty())
            action->setShortcut(QKeySequence(QString::fromLatin1(accelerator.key)));
    }
    for (const auto &key : kViewerKeys) {
        if (QAction *action = m_actions.value(key.id)) {
            QList<QKeySequence> keys = action->shortcuts();
            // Each row adds one more key; for example, ID_FILE_NEXT ends up with Tab, Space and
            // PageDown.
            keys << QKeySequence(key.key);
            action->setShortcuts(keys);
        }
    }

    // The four view modes form a check group; Loop and Slide Show are check boxes.
    m_viewModes = new QActionGroup(this);
    m_viewModes->setExclusive(true);
    for (int id : kListBar) {
        QAction *action = m_actions.value(id);
        // Every id in kListBar and kSortCommands, and ID_SORT_DESCENDING, has an action from
        // kViewMenu; these loops rely on that.
        action->setCheckable(true);
        m_viewModes->addAction(action);
    }
    // The sort criteria form a check group too; Descending is a check box.
    m_sortCriteria = new QActionGroup(this);
    m_sortCriteria->setExclusive(true);
    for (int id : kSortCommands) {
        QAction *action = m_actions.value(id);
        action->setCheckable(true);
        m_sortCriteria->addAction(action);
    }
    m_actions.value(ID_SORT_DESCENDING)->setCheckable(true);
    // UpdateCommandUI sets the check of these check boxes from the rules. It changes the check
    // only of actions made checkable here or in the two groups.
    for (int id : {ID_VIDEO_LOOP, ID_SLIDESHOW, ID_VIEW_FIT, ID_VIEW_MAINBAR, ID_VIEW_LISTBAR,
             ID_VIEW_STATUS_BAR, ID_VIEW_IMAGEBAR, ID_VIEW_VIDEOBAR, ID_VIEW_FLAGBAR,
             ID_IMAGE_FULLWINDOW, ID_VIEW_FULLSCREEN, ID_VIEW_INFORMATION})
        m_actions.value(id)->setCheckable(true);
}

void CMainFrame::CreateMenus()
{
    // Builds one top-level menu from a table. An id of -1 opens a sub-menu under the top menu and
    // -2 returns to the top menu, so sub-menus never nest. Opening the menu first refreshes every
    // command's state.
    auto build = [this](const QString &title, const MenuEntry *begin, const MenuEntry *end) {
        QMenu *menu = menuBar()->addMenu(title);
        QMenu *target = menu;
        for (const MenuEntry *entry = begin; entry != end; ++entry) {
            if (entry->id == 0)
                target->addSeparator();
            else if (entry->id == -1)
                target = menu->addMenu(QString::fromUtf8(entry->text));
            else if (entry->id == -2)
                target = menu;
            else
                target->addAction(m_actions.value(entry->id));
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        return menu;
    };
    build(QStringLiteral("&File"), std::begin(kFileMenu), std::end(kFileMenu));
    // The recent-file entries sit above Exit and follow the list each time the menu opens.
    if (QMenu *fileMenu = menuBar()->actions().constLast()->menu()) {
        QAction *exitAction = m_actions.value(ID_APP_EXIT);
        // This is connected after build's own aboutToShow, so the command states refresh before
        // the recent list is rebuilt.
        connect(fileMenu, &QMenu::aboutToShow, this,
            [this, fileMenu, exitAction] { UpdateRecentFileMenu(fileMenu, exitAction); });
        UpdateRecentFileMenu(fileMenu, exitAction);
    }
    build(QStringLiteral("&Edit"), std::begin(kEditMenu), std::end(kEditMenu));
    build(QStringLiteral("Vie&w"), std::begin(kViewMenu), std::end(kViewMenu));
    build(QStringLiteral("&Video"), std::begin(kVideoMenu), std::end(kVideoMenu));
    build(QStringLiteral("&Image"), std::begin(kImageMenu), std::end(kImageMenu));
    build(QStringLiteral("&Help"), std::begin(kHelpMenu), std::end(kHelpMenu));
}

bool CMainFrame::CreateToolBars()
{
    // The bars look up their buttons' actions through this, so a button and its menu item share
    // one action and one state.
    const ActionForId actionFor = [this](int id) { return Action(id); };
    const Settings &settings = AppSettings();

    m_wndMainBar = new CMainToolBar(QStringLiteral("Standard"), this);
    m_wndVideoBar = new CVideoToolBar(QStringLiteral("Video"), this);
    m_wndFlagBar = new CFlagToolBar(QStringLiteral("Key frames"), this);
    m_wndImageBar = new CToolBar(QStringLiteral("Image"), this);
    m_wndListBar = new CToolBar(QStringLiteral("List"), this);
    // If any bar fails to load, the whole step stops and the frame reports itself not created.
    if (!m_wndMainBar->LoadToolBar(kMainBar, actionFor)
        || !m_wndVideoBar->LoadToolBar(kVideoBar, actionFor)
        || !m_wndFlagBar->LoadToolBar(kFlagBar, actionFor)
        || !m_wndImageBar->LoadToolBar(kImageBar, actionFor)
        || !m_wndListBar->LoadToolBar(kListBar, actionFor))
        return false;
    m_wndMainBar->setObjectName(QStringLiteral("MainBar"));
    m_wndVideoBar->setObjectName(QStringLiteral("VideoBar"));
    m_wndFlagBar->setObjectName(QStringLiteral("FlagBar"));
    m_wndImageBar->setObjectName(QStringLiteral("ImageBar"));
    m_wndListBar->setObjectName(QStringLiteral("ListBar"));

    // Main and List on the top row, Image at the right, Video and Flag on the bottom row.
    addToolBar(Qt::TopToolBarArea, m_wndMainBar);
    addToolBar(Qt::TopToolBarArea, m_wndListBar);
    addToolBar(Qt::RightToolBarArea, m_wndImageBar);
    addToolBar(Qt::BottomToolBarArea, m_wndVideoBar);
    addToolBar(Qt::BottomToolBarArea, m_wndFlagBar);

    // The Main and List bars come back as the settings left them; the Image, Video and Flag bars
    // start hidden whatever their saved options.
    m_wndListBar->setVisible(settings.environment.checkListBar != 0);
    m_wndMainBar->setVisible(settings.environment.checkMainBar != 0);
    m_wndImageBar->setVisible(false);
    m_wndVideoBar->setVisible(false);
    m_wndFlagBar->setVisible(false);
    // itemsType holds a view-mode command id, and checking its action checks that mode in the
    // exclusive group.
    if (QAction *mode = Action(settings.environment.itemsType); mode && mode->isCheckable())
        mode->setChecked(true);

    // Video bar: the volume and rate sliders at indices 7 and 8.
    auto makeSlider = [this](int id) {
        auto *slider = new QSlider(Qt::Horizontal);
        // The sliders have seven steps, 0 to 6, starting at 3 in the middle. Each move sends the
        // step to the player through OnSliderMoved, which drops it while no video is loaded.
        slider->setRange(0, 6);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(1);
        slider->setValue(3);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setFocusPolicy(Qt::NoFocus);
        slider->setToolTip(Action(id)->toolTip());
        connect(slider, &QSlider::valueChanged, this,
            [this, id](int position) { OnSliderMoved(id, position); });
        return slider;
    };
    // Each host gets its command id, a width and a backdrop picture, and places its control at the
    // given rectangle inside itself. UpdateCommandUI uses the id to enable the control by that
    // id's rule.
    auto *volumeHost = new CBarControlHost(
        ID_VIDEO_VOLUME, 70, ToolBarBackdrop(IDB_VOLUME_BACKDROP), m_wndVideoBar);
    m_wndVideoBar->m_wndVolume = makeSlider(ID_VIDEO_VOLUME);
    volumeHost->SetControl(m_wndVideoBar->m_wndVolume, QRect(16, 5, 39, 16));
    auto *rateHost
        = new CBarControlHost(ID_VIDEO_RATE, 63, ToolBarBackdrop(IDB_RATE_BACKDROP), m_wndVideoBar);
    m_wndVideoBar->m_wndRate = makeSlider(ID_VIDEO_RATE);
    rateHost->SetControl(m_wndVideoBar->m_wndRate, QRect(12, 5, 39, 16));
    // The indices count entries of kVideoBar: 7 is ID_VIDEO_VOLUME and 8 is ID_VIDEO_RATE.
    if (!m_wndVideoBar->ReplaceWithControl(7, volumeHost)
        || !m_wndVideoBar->ReplaceWithControl(8, rateHost))
        return false;

    // Flag bar: the key-frame count at index 3.
    auto *countHost = new CBarControlHost(
        ID_KEYFRAME_COUNT, 54, ToolBarBackdrop(IDB_FRAMECOUNT_BACKDROP), m_wndFlagBar);
    m_wndFlagBar->m_wndFrameCount = new QLabel(QStringLiteral(" "));
    m_wndFlagBar->m_wndFrameCount->setAlignment(Qt::AlignCenter);
    m_wndFlagBar->m_wndFrameCount->setToolTip(Action(ID_KEYFRAME_COUNT)->toolTip());
    countHost->SetControl(m_wndFlagBar->m_wndFrameCount, QRect(15, 5, 25, 16));
    if (!m_wndFlagBar->ReplaceWithControl(3, countHost))
        return false;

    // Main bar: the search box at index 8, its list dropping 100 pixels.
    auto *searchHost = new CBarControlHost(ID_SEARCH_TEXT, 100, QPixmap(), m_wndMainBar);
    m_wndMainBar->m_wndSearch = new CSearchComboBox;
    m_wndMainBar->m_wndSearch->setToolTip(Action(ID_SEARCH_TEXT)->toolTip());
    m_wndMainBar->m_wndSearch->setStatusTip(Action(ID_SEARCH_TEXT)->statusTip());
    m_wndMainBar->m_wndSearch->setFont(QApplication::font());
    // The list shows as many rows as fit in 100 pixels at the font height plus 4, and at least 1;
    // a 16-pixel font gives 100 / 20 = 5 rows.
    m_wndMainBar->m_wndSearch->setMaxVisibleItems(
        std::max(1, 100 / std::max(1, m_wndMainBar->m_wndSearch->fontMetrics().height() + 4)));
    // Enter in the search box runs a scan, as the Scan button does.
    m_wndMainBar->m_wndSearch->m_onEnter = [this] { OnCommand(ID_SCAN); };
    const int comboHeight = m_wndMainBar->m_wndSearch->sizeHint().height();
    searchHost->SetControl(m_wndMainBar->m_wndSearch, QRect(0, 1, 100, comboHeight));
    if (!m_wndMainBar->ReplaceWithControl(8, searchHost))
        return false;
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new CColorStatusBar(this);
    setStatusBar(m_wndStatusBar);
    // Five panes, addressed below by index 0 to 4: pane 0 is the stretching message pane
    // (ID_SEPARATOR), then the counts, geometry, name and position indicators.
    if (!m_wndStatusBar->SetIndicators({ID_SEPARATOR, ID_INDICATOR_COUNTS, ID_INDICATOR_GEOMETRY,
            ID_INDICATOR_NAME, ID_INDICATOR_POSITION}))
        return false;
    // The progress bar is a child of the status bar, which is handed it to place; it stays hidden
    // until something shows progress.
    m_wndProgress = new QProgressBar(m_wndStatusBar);
    m_wndStatusBar->SetProgressControl(m_wndProgress);
    m_wndProgress->setTextVisible(false);
    m_wndProgress->hide();

    const COLORREF menu = GetSysColor(COLOR_MENU);
    m_wndStatusBar->SetBackColors(0, menu, menu);
    m_wndStatusBar->SetBackColors(1, menu, menu);
    m_wndStatusBar->SetTextColors(1, RGB(0, 0, 0), RGB(0, 0, 0));
    m_wndStatusBar->SetBackColors(4, RGB(0, 0, 0), menu);
    m_wndStatusBar->SetTextColors(4, RGB(0, 255, 0), RGB(0, 0, 0));
    for (int i = 2; i <= 4; ++i)
        m_wndStatusBar->SetPaneStyle(i, SBPS_NOBORDERS | SBPS_DISABLED);
    return true;
}

bool CMainFrame::OnCreateClient()
{
    const Settings &settings = AppSettings();
    // The pane tree. SplitMain stacks the key-frame strip area (frame view over position strip)
    // above the browsing area. SplitBrowse puts the folder tree left of SplitView, which puts
    // SplitList (the path box over the file list) left of the player.
    m_wndSplitMain = new RigidSplitter(Qt::Vertical, this);
    m_wndSplitMain->setObjectName(QStringLiteral("SplitMain"));
    m_wndSplitStrip = new RigidSplitter(Qt::Vertical);
    m_wndSplitStrip->setObjectName(QStringLiteral("SplitStrip"));
    m_wndSplitBrowse = new LimitSplitter(Qt::Horizontal, LimitSplitter::Browse);
    m_wndSplitBrowse->setObjectName(QStringLiteral("SplitBrowse"));
    m_wndSplitView = new LimitSplitter(Qt::Horizontal, LimitSplitter::View);
    m_wndSplitView->setObjectName(QStringLiteral("SplitView"));
    m_wndSplitList = new RigidSplitter(Qt::Vertical);
    m_wndSplitList->setObjectName(QStringLiteral("SplitList"));
    m_wndSplitBrowse->SetViewSplitter(m_wndSplitView);

    m_pFrameView = new CFrameView;
    m_pFileView = new CFileView;
    m_pShellView = new CShellView;
    m_pPlayer = new CPlayer;
    m_pPositionStrip = new CPositionStrip;
    m_pPathView = new CPathView;

    m_wndSplitMain->addWidget(m_wndSplitStrip);
    m_wndSplitMain->addWidget(m_wndSplitBrowse);
    m_wndSplitStrip->addWidget(m_pFrameView);
    m_wndSplitStrip->addWidget(m_pPositionStrip);
    m_wndSplitBrowse->addWidget(m_pShellView);
    m_wndSplitBrowse->addWidget(m_wndSplitView);
    m_wndSplitView->addWidget(m_wndSplitList);
    m_wndSplitView->addWidget(m_pPlayer);
    m_wndSplitList->addWidget(m_pPathView);
    m_wndSplitList->addWidget(m_pFileView);
    setCentralWidget(m_wndSplitMain);

    // The initial sizes: the strip area closed, the rest for browsing.
    m_wndSplitMain->SetPaneInfo(0, 0, 0);
    m_wndSplitMain->SetPaneInfo(1, 300, 0);
    m_wndSplitStrip->SetPaneInfo(0, settings.frame.height + 65, 0);
    m_wndSplitStrip->SetPaneInfo(1, 20, 0);
    m_wndSplitBrowse->SetPaneInfo(0, settings.environment.treeViewWidth, 0);
    m_wndSplitBrowse->SetPaneInfo(1, 300, 0);
    m_wndSplitView->SetPaneInfo(0, settings.environment.fileViewWidth, 50);
    m_wndSplitView->SetPaneInfo(1, 150, 0);
    const int pathRow = m_pPathView->RowHeight();
    m_wndSplitList->SetPaneInfo(0, pathRow, pathRow);
    m_wndSplitList->SetPaneInfo(1, 300, 0);

    // Right-clicks in these three panes, and in the viewports of those that scroll, reach
    // eventFilter, which shows the pane's menu.
    for (QWidget *pane : {static_cast<QWidget *>(m_pPlayer), static_cast<QWidget *>(m_pFileView),
             static_cast<QWidget *>(m_pFrameView)})
        WatchContextMenus(pane);
    return true;
}

void CMainFrame::WatchContextMenus(QWidget *pane)
{
    pane->installEventFilter(this);
    // A scroll area's mouse events arrive at its viewport, not at the area itself, so both are
    // watched.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(pane))
        area->viewport()->installEventFilter(this);
}

void CMainFrame::UpdateRecentFileMenu(QMenu *menu, QAction *before)
{
    // The previous entries, separator and placeholder included, are removed and deleted before
    // each rebuild, so the list never grows across openings.
    for (QAction *action : std::as_const(m_recentActions)) {
        menu->removeAction(action);
        delete action;
    }
    m_recentActions.clear();
    CTovimeraApp *app = theApp();
    const QStringList files = app ? app->RecentFiles() : QStringList();
    // There are at most as many entries as the MRU id range holds; further recent files are left
    // out.
    const int count = std::min<int>(files.size(), ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1);
    auto insert = [&](QAction *action) {
        // Each insert goes just before Exit, so the entries keep their order and the separator
        // added last sits between them and Exit.
        menu->insertAction(before, action);
        m_recentActions << action;
    };
    if (count == 0) {
        // With no recent files, a disabled placeholder keeps the spot.
        auto *placeholder = new QAction(QStringLiteral("Recent File"), menu);
        placeholder->setEnabled(false);
        insert(placeholder);
    }
    for (int i = 0; i < count; ++i) {
        const int id = ID_FILE_MRU_FILE1 + i;
        auto *action
            = new QAction(RecentFileMenuText(i, files.at(i)), menu);
        action->setData(id);
        // Every entry shows the string of the first MRU id as its status prompt.
        action->setStatusTip(LoadString(ID_FILE_MRU_FILE1));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        insert(action);
    }
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    insert(separator);
}

QAction *CMainFrame::Action(int id) const
{
    // The result is nullptr for an id with no action.
    return m_actions.value(id, nullptr);
}

void CMainFrame::UpdateTitle()
{
    const CApplicationState *state = AppState();
    setWindowTitle(MainFrameTitle(state ? state->m_strDocName : QString()));
}

void CMainFrame::SetStatusMessage(const QString &text)
{
    if (!m_wndStatusBar)
        return;
    m_wndStatusBar->SetPaneText(0, text, false);
    m_wndStatusBar->repaint();
}

WindowPlacement CMainFrame::CurrentPlacement() const
{
    WindowPlacement placement;
    // While the window is maximized, minimized or full screen, the normal geometry is the one
    // kept, so a restore reopens at the size the window would return to.
    const QRect normal
        = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    placement.x1 = normal.left();
    placement.y1 = normal.top();
    // x2 and y2 lie one past the right and bottom edges: a window at 100, 50 sized 800 x 600
    // stores 100, 50, 900, 650.
    placement.x2 = normal.left() + normal.width();
    placement.y2 = normal.top() + normal.height();
    placement.showCmd = isMinimized() ? SW_SHOWMINIMIZED
        : isMaximized()               ? SW_SHOWMAXIMIZED
                                      : SW_SHOWNORMAL;
    // The flag marks a window minimized from the maximized state, so it can come back maximized.
    placement.flags
        = (isMinimized() && (windowState() & Qt::WindowMaximized)) ? WPF_RESTORETOMAXIMIZED : 0;
    return placement;
}

void CMainFrame::SaveWindowPlacement()
{
    WritePlacement(m_profile, CurrentPlacement());
}

bool CMainFrame::RestoreWindowPlacement()
{
    WindowPlacement placement;
    // With no saved placement, the window stays where the constructor put it.
    if (!ReadPlacement(m_profile, placement))
        return false;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The primary screen's full size bounds the saved rectangle, or 1024 x 768 when there is no
    // screen.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    placement = ClampPlacement(placement, screenSize, systemIconSize(this));
    // The stored edges are exclusive while QRect's corner points are inclusive, hence the - 1:
    // 100, 50, 900, 650 gives an 800 x 600 rectangle.
    const QRect normal(
        QPoint(placement.x1, placement.y1), QPoint(placement.x2 - 1, placement.y2 - 1));
    setGeometry(normal.normalized());
    // Any showCmd other than maximized or minimized opens the window normal.
    switch (placement.showCmd) {
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    default:
        showNormal();
        break;
    }
    return true;
}

QToolBar *CMainFrame::BarOfToggle(int commandId) const
{
    switch (commandId) {
    case ID_VIEW_MAINBAR:
        return m_wndMainBar;
    case ID_VIEW_LISTBAR:
        return m_wndListBar;
    case ID_VIEW_IMAGEBAR:
        return m_wndImageBar;
    case ID_VIEW_VIDEOBAR:
        return m_wndVideoBar;
    case ID_VIEW_FLAGBAR:
        return m_wndFlagBar;
    default:
        return nullptr;
    }
}

void CMainFrame::ToggleBar(int commandId)
{
    QToolBar *bar = BarOfToggle(commandId);
    if (!bar)
        return;
    // The new state is the opposite of the current one. It is also saved in the settings option,
    // as 1 for shown.
    const bool visible = bar->isHidden();
    bar->setVisible(visible);
    Settings &settings = AppSettings();
    int *option = nullptr;
    switch (commandId) {
    case ID_VIEW_MAINBAR:
        option = &settings.environment.checkMainBar;
        break;
    case ID_VIEW_LISTBAR:
        option = &settings.environment.checkListBar;
        break;
    case ID_VIEW_IMAGEBAR:
        option = &settings.environment.checkImageBar;
        break;
    case ID_VIEW_VIDEOBAR:
        option = &settings.environment.checkVideoBar;
        break;
    case ID_VIEW_FLAGBAR:
        option = &settings.environment.checkFlagBar;
        break;
    default:
        break;
    }
    if (option)
        *option = visible ? 1 : 0;
    UpdateCommandUI();
}

void CMainFrame::OnCommand(int id)
{
    // The frame handles its own view toggles and the path box's edit commands. Every other id goes
    // to m_commandRouter, and only an exit the router leaves unhandled is handled here.
    switch (id) {
    case ID_VIEW_MAINBAR:
    case ID_VIEW_LISTBAR:
    case ID_VIEW_IMAGEBAR:
    case ID_VIEW_VIDEOBAR:
    case ID_VIEW_FLAGBAR:
        ToggleBar(id);
        return;
    case ID_VIEW_STATUS_BAR:
        if (m_wndStatusBar)
            m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
        UpdateCommandUI();
        return;
    case ID_VIEW_FULLSCREEN:
        ToggleFullScreen();
        return;
    case ID_VIEW_LEAVEFULLSCREEN:
        // Esc's command acts only in full screen, where ToggleFullScreen leaves it; otherwise it
        // would enter full screen.
        if (isFullScreen())
            ToggleFullScreen();
        return;
    case ID_VIEW_INFORMATION:
        ToggleInformation();
        return;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
        // The path box's edit commands, while it is the active pane.
        if (m_pPathView && GetActiveView() == m_pPathView) {
            if (id == ID_EDIT_CUT)
                m_pPathView->OnEditCut();
            else if (id == ID_EDIT_COPY)
                m_pPathView->OnEditCopy();
            else
                m_pPathView->OnEditPaste();
        }
        return;
    default:
        break;
    }
    // The router returns true when it has taken the command.
    if (m_commandRouter && m_commandRouter(id))
        return;
    if (id == ID_APP_EXIT) {
        // A failed save keeps the program and the edits.
        if (m_pPlayer && m_pPlayer->AskSaveChanges() == IDCANCEL)
            return;
        CloseFromExit();
    }
}

// A snapshot of everything the rules read, gathered anew for each update and each context menu.
CommandContext CMainFrame::GatherCommandContext() const
{
    CommandContext c;
    const CApplicationState *state = AppState();
    if (m_pPlayer) {
        c.image = m_pPlayer->IsImage();
        c.video = m_pPlayer->IsVideo();
        c.modified = m_pPlayer->m_bModified;
        c.fullWindow = m_pPlayer->m_bFullWindow;
        c.loop = m_pPlayer->m_bLoop;
        c.canUndo = m_pPlayer->CanUndo();
        c.canRedo = m_pPlayer->CanRedo();
        // A crop rectangle counts only while an image shows.
        c.hasCropRect = m_pPlayer->IsImage() && m_pPlayer->HasCropRect();
        c.displayWidthDiffers = m_pPlayer->DisplayWidthDiffers();
        c.slideShowSuspended = m_pPlayer->m_bSlideShowSuspended;
    }
    c.docNameEmpty = !state || state->m_strDocName.isEmpty();
    // The show counts as running while the application state holds a slide-show timer.
    c.slideShowRunning = state && state->m_pSlideShowTimer;
    c.stripSelection = m_pFrameView && m_pFrameView->GetSelectedCount() > 0;
    // Driven from the keyboard, the menu bar holds the focus while its menus are open; the
    // commands still belong to the pane that had it.
    const QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<const QMenuBar *>(focus) || qobject_cast<const QMenu *>(focus))
        focus = GetActiveView();
    c.pathBoxFocused = m_pPathView && inside(focus, m_pPathView);
    c.clipboardHasImage = m_bClipboardHasImage;
    // True whenever the file view exists. When it does not, the step rules leave their actions
    // untouched and the sort rules disable theirs.
    c.fileListExists = m_pFileView != nullptr;
    if (m_pFileView) {
        // Only files are counted, as the field says; the Selected Files commands need at least
        // one.
        c.fileSelection = m_pFileView->SelectedFilePaths().size();
        c.canStepBack = m_pFileView->CanSelectPreviousMedia();
        c.canStepForward = m_pFileView->CanSelectNextMedia();
    }
    c.mainBarVisible = m_wndMainBar && !m_wndMainBar->isHidden();
    c.listBarVisible = m_wndListBar && !m_wndListBar->isHidden();
    c.imageBarVisible = m_wndImageBar && !m_wndImageBar->isHidden();
    c.videoBarVisible = m_wndVideoBar && !m_wndVideoBar->isHidden();
    c.flagBarVisible = m_wndFlagBar && !m_wndFlagBar->isHidden();
    c.statusBarVisible = m_wndStatusBar && !m_wndStatusBar->isHidden();
    c.frameFullScreen = isFullScreen();
    c.informationVisible = m_wndInfoDock && !m_wndInfoDock->isHidden();
    return c;
}

void CMainFrame::UpdateCommandUI()
{
    const CommandContext context = GatherCommandContext();
    const Settings &settings = AppSettings();
    // Each action's id picks its rule. An untouched result, such as the step commands with no file
    // list, leaves the action as it was.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const CommandState state = UpdateCommand(it.key(), context, settings);
        if (!state.touched)
            continue;
        QAction *action = it.value();
        action->setEnabled(state.enabled);
        // The check is set only on actions already made checkable, so a rule's checked flag never
        // turns a plain action into a check box.
        if (state.checkable && action->isCheckable())
            action->setChecked(state.checked);
        // The slide-show rule asks for this when the show has nowhere to go.
        if (state.clearSuspended && m_pPlayer)
            m_pPlayer->m_bSlideShowSuspended = false;
    }
    // The embedded controls follow the rules of their ids; the search box has none.
    for (CToolBar *bar :
        {static_cast<CToolBar *>(m_wndVideoBar), static_cast<CToolBar *>(m_wndFlagBar)}) {
        if (!bar)
            continue;
        // The slider and label hosts take the enabled state of their id's rule: volume and rate
        // need a loaded video, and the key-frame count needs a video with key-frame generation on.
        for (CBarControlHost *host : bar->findChildren<CBarControlHost *>()) {
            if (host->Control())
                host->Control()->setEnabled(
                    UpdateCommand(host->CommandId(), context, settings).enabled);
        }
    }
}

void CMainFrame::OnSliderMoved(int commandId, int position)
{
    // Slider moves with no video loaded are dropped.
    if (!m_pPlayer || !m_pPlayer->IsVideo())
        return;
    if (commandId == ID_VIDEO_VOLUME)
        m_pPlayer->SetVolumeStep(position);
    else
        m_pPlayer->SetRateStep(position);
}

// Returns nullptr for a pane with no menu, and for an empty player.
std::unique_ptr<QMenu> CMainFrame::BuildContextMenu(QWidget *pane)
{
    const CommandContext context = GatherCommandContext();
    const Settings &settings = AppSettings();
    auto menu = std::make_unique<QMenu>(this);
    // Adds a context-menu entry that carries its command id, enabled by the same rule as the main
    // action. A checked argument of 0 or 1 overrides the rule's check; -1 leaves the check to the
    // rule.
    auto item = [&](int id, const char *text, int checked = -1) {
        QAction *action = menu->addAction(QString::fromUtf8(text));
        action->setData(id);
        const CommandState state = UpdateCommand(id, context, settings);
        action->setEnabled(state.enabled);
        if (checked >= 0 || state.checkable) {
            action->setCheckable(true);
            action->setChecked(checked >= 0 ? checked != 0 : state.checked);
        }
    };

    if (pane == m_pPlayer) {
        if (!context.image && !context.video)
            return nullptr;
        item(ID_VIEW_FIT, "Fit to view", settings.player.autoResize != 0);
        if (context.image)
            item(ID_IMAGE_FULLWINDOW, "Full window", m_pPlayer->m_bFullWindow);
        if (context.video)
            item(ID_VIDEO_FULLSCREEN, "Full screen", m_pPlayer->m_bFullScreen);
        menu->addSeparator();
        if (context.image)
            item(ID_IMAGE_RELOAD, "Reload");
        item(ID_FILE_CLOSEMEDIA, "Close");
        if (context.image)
            item(ID_FILE_SAVEIMAGE, "Save");
        item(ID_FILE_SAVEIMAGEAS, "Save Image As...");
        return menu;
    }
    if (pane == m_pFileView) {
        CTovimeraApp *app = theApp();
        // The file tool-tip, pending or shown, is hidden before the menu opens over the list.
        if (app && app->m_pFileToolTip && app->m_pFileToolTip->IsActive())
            app->m_pFileToolTip->Hide();
        // Delete is offered for any selected item, folders included, while the Selected Files
        // entries need at least one file.
        if (m_pFileView->GetSelectedCount() > 0) {
            item(ID_REMOVE_ITEM, "Delete...");
            menu->addSeparator();
        }
        if (context.fileSelection > 0) {
            item(ID_FILES_ROTATEACW, "Rotate 90° acw");
            item(ID_FILES_ROTATECW, "Rotate 90° cw");
            item(ID_FILES_SAVEAS, "Save As...");
            menu->addSeparator();
        }
        item(ID_SCAN, "Scan");
        menu->addSeparator();
        const int mode = settings.environment.itemsType;
        item(ID_VIEW_THUMBNAILS, "Thumbnails", mode == ID_VIEW_THUMBNAILS);
        item(ID_VIEW_LARGEICONS, "Large Icons", mode == ID_VIEW_LARGEICONS);
        item(ID_VIEW_SMALLICONS, "Small Icons", mode == ID_VIEW_SMALLICONS);
        item(ID_VIEW_DETAIL, "Detail", mode == ID_VIEW_DETAIL);
        menu->addSeparator();
        QMenu *whole = menu.get();
        QMenu *sortMenu = whole->addMenu(QStringLiteral("Sort By"));
        const char *sortTexts[] = {"Name", "Size", "Modified", "Type", "Date Taken"};
        for (std::size_t i = 0; i < kSortCommands.size(); ++i) {
            QAction *action = sortMenu->addAction(QString::fromUtf8(sortTexts[i]));
            action->setData(kSortCommands[i]);
            action->setCheckable(true);
            // The check follows the index in kSortCommands, which matches the criterion's number.
            action->setChecked(settings.environment.sortCriterion == int(i));
        }
        sortMenu->addSeparator();
        QAction *descending = sortMenu->addAction(QStringLiteral("Descending"));
        descending->setData(ID_SORT_DESCENDING);
        descending->setCheckable(true);
        descending->setChecked(settings.environment.sortDescending != 0);
        return menu;
    }
    if (pane == m_pFrameView) {
        // The strip's menu always has both entries; their rules enable them only while the strip
        // has a selection.
        item(ID_FILE_SAVEKEYFRAMESAS, "Save selected key frames as...");
        item(ID_KEYFRAME_REMOVE, "Remove selected key frames");
        return menu;
    }
    return nullptr;
}

void CMainFrame::ShowContextMenu(QWidget *pane, const QPoint &globalPos)
{
    // The menu lives only for this call, and the chosen entry's id runs through OnCommand like a
    // menu command.
    std::unique_ptr<QMenu> menu = BuildContextMenu(pane);
    if (!menu)
        return;
    const int id = commandOf(menu->exec(globalPos));
    if (id != 0)
        OnCommand(id);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        const bool textBox = (m_pPathView && watched == &m_pPathView->Edit())
            || (m_wndMainBar && m_wndMainBar->m_wndSearch
                && watched == m_wndMainBar->m_wndSearch->lineEdit());
        // Accepting the override keeps the step shortcuts from firing, so Tab reaches the box as
        // an ordinary key and moves the focus. Ctrl+Tab is left to the shortcuts.
        if (tab && textBox && !(key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        for (QWidget *pane : {static_cast<QWidget *>(m_pPlayer),
                 static_cast<QWidget *>(m_pFileView), static_cast<QWidget *>(m_pFrameView)}) {
            // The first pane holding the widget shows its menu, and the event is consumed so the
            // widget shows none of its own.
            if (pane && inside(qobject_cast<QWidget *>(watched), pane)) {
                ShowContextMenu(pane, static_cast<QContextMenuEvent *>(event)->globalPos());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ToggleFullScreen()
{
    // A video has its own full-screen window.
    if (m_pPlayer && m_pPlayer->IsVideo() && !isFullScreen()) {
        // The video command takes over here and the frame itself is left unchanged.
        OnCommand(ID_VIDEO_FULLSCREEN);
        return;
    }
    if (isFullScreen()) {
        // Full window is undone only if entering full screen turned it on and it is still on, so
        // leaving full screen turns off only what entering it turned on.
        if (m_bFullWindowForScreen && m_pPlayer && m_pPlayer->IsImage() && m_pPlayer->m_bFullWindow)
            m_pPlayer->ToggleFullWindow();
        m_bFullWindowForScreen = false;
        menuBar()->show();
        // The window returns to maximized or normal, as it was before full screen.
        if (m_bWasMaximized)
            showMaximized();
        else
            showNormal();
    } else {
        m_bWasMaximized = isMaximized();
        // The picture takes the whole screen: the tree and the list step aside as in full
        // window, the menus come back with Esc or F11.
        m_bFullWindowForScreen = m_pPlayer && m_pPlayer->IsImage() && !m_pPlayer->m_bFullWindow;
        if (m_bFullWindowForScreen)
            m_pPlayer->ToggleFullWindow();
        menuBar()->hide();
        showFullScreen();
    }
    UpdateCommandUI();
}

void CMainFrame::CreateInformationPanel()
{
    m_wndInfoDock = new QDockWidget(QStringLiteral("Information"), this);
    m_wndInfoDock->setObjectName(QStringLiteral("InformationPanel"));
    // The panel is closable and movable but cannot float; it starts hidden until the Information
    // command opens it.
    m_wndInfoDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    m_pInfoPanel = new CInfoPanel(m_pPlayer, m_wndInfoDock);
    m_wndInfoDock->setWidget(m_pInfoPanel);
    addDockWidget(Qt::RightDockWidgetArea, m_wndInfoDock);
    m_wndInfoDock->hide();
    // Closed by its own button, the menu's check follows.
    connect(m_wndInfoDock, &QDockWidget::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

void CMainFrame::ToggleInformation()
{
    if (!m_wndInfoDock)
        return;
    m_wndInfoDock->setVisible(m_wndInfoDock->isHidden());
    UpdateCommandUI();
}

void CMainFrame::OnFocusChanged(QWidget *now)
{
    for (QWidget *pane : {static_cast<QWidget *>(m_pPlayer), static_cast<QWidget *>(m_pFileView),
             static_cast<QWidget *>(m_pFrameView), static_cast<QWidget *>(m_pShellView),
             static_cast<QWidget *>(m_pPathView), static_cast<QWidget *>(m_pPositionStrip)}) {
        // The first pane holding the new focus becomes the active one. Focus anywhere else, such
        // as a menu, a bar or nowhere, keeps the last active pane, which GatherCommandContext
        // relies on.
        if (inside(now, pane)) {
            m_pActiveView = pane;
            return;
        }
    }
}

QWidget *CMainFrame::GetActiveView() const
{
    return m_pActiveView.data();
}

int CMainFrame::FileColumnWidth() const
{
    // The width of the file-list column, the view splitter's first pane, or 0 before that splitter
    // exists; the file tool-tip stays inside it.
    return m_wndSplitView ? m_wndSplitView->PaneSize(0) : 0;
}

int CMainFrame::BrowseAreaHeight() const
{
    // The height of the browsing area, the main splitter's second pane, or 0 before that splitter
    // exists.
    return m_wndSplitMain ? m_wndSplitMain->PaneSize(1) : 0;
}

void CMainFrame::CloseFromDocument()
{
    // With the flag set, the closeEvent that follows accepts at once without asking about saving.
    m_bClosingFromDocument = true;
    close();
}

void CMainFrame::CloseFromExit()
{
    // Exit has already asked about saving in OnCommand, so closeEvent skips the question; the flag
    // holds only while close() runs.
    m_bClosingFromExit = true;
    close();
    m_bClosingFromExit = false;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (m_bClosingFromDocument) {
        event->accept();
        return;
    }
    // The window manager's Close is the system menu's: the viewer asks about saving first, and
    // a failed save keeps the window and the edits.
    if (!m_bClosingFromExit && m_pPlayer && m_pPlayer->AskSaveChanges() == IDCANCEL) {
        event->ignore();
        return;
    }
    // A loaded video is closed before the window goes.
    if (m_pPlayer && m_pPlayer->IsVideo())
        m_pPlayer->CloseVideo(false);
    // A listing or scan under way stops now, its thread waited for: the program leaves at once.
    if (m_pFileView)
        m_pFileView->CancelListing();
    SaveWindowPlacement();
    event->accept();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A minimized frame skips the thumbnail layout.
    if (isMinimized())
        return;
    if (m_pFileView && m_pFileView->m_thumbnailMode)
        m_pFileView->ArrangeThumbnails();
}

namespace {

bool HoldsLocalFiles(const QMimeData *data)
{
    // True when at least one dragged URL is a local file; a drag of remote URLs alone is refused.
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
    if (HoldsLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent *event)
{
    if (HoldsLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainFrame::dropEvent(QDropEvent *event)
{
    if (!HoldsLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    // Only local files are passed on, and other URLs in the same drop are left out.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // The files stay where they are: they are only opened.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    FileViewLinks::OpenDroppedPaths(paths);
}
