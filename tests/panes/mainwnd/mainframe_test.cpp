/*
 * Starts the whole program through StartedApp and checks the main frame's visible layout and
 * behaviour, from tool bars and menus to splitter drags, focus-dependent edit commands, idle
 * tool-tip hiding, the status bar and window placement. MainFrameTest gives each test a fresh app
 * on an empty TempFolder, with the frame sized to 1000 by 700. The placement tests build their own
 * StartedApp so they can write profile values before start-up. The helpers turn bars and menus
 * into lists that compare in one check, and drive splitter handles with synthesized mouse events.
 */
#include "framefixture.h"

#include "base/namedtimer.h"
#include "base/resource.h"
#include "base/settings.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbars.h"
#include "platform/profile.h"
#include "support/screen.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A separator maps to 0 so the expected lists show where each separator sits. Any other action
// gives the command id stored in its data.
std::vector<int> barIds(const QToolBar *bar)
{
    std::vector<int> ids;
    for (const QAction *action : bar->actions())
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
    return ids;
}

// Presses the left button on a splitter handle, moves by (dx, dy) and releases.
void dragHandle(QSplitter *splitter, int index, QPoint delta)
{
    // The press point is the handle's centre in global coordinates. Each event maps its global
    // point back into the handle, so the handle sees one drag of delta.
    QSplitterHandle *handle = splitter->handle(index);
    const QPoint pressGlobal = handle->mapToGlobal(handle->rect().center());
    auto send = [handle](QEvent::Type type, QPoint global, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        const QPoint local = handle->mapFromGlobal(global);
        QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, pressGlobal, Qt::LeftButton, Qt::LeftButton);
    // Two moves, first halfway and then the full delta. The held left button is passed in buttons
    // because a move event's button is NoButton.
    send(QEvent::MouseMove, pressGlobal + delta / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, pressGlobal + delta, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, pressGlobal + delta, Qt::LeftButton, Qt::NoButton);
    // Lets the splitter layout settle before the caller reads the sizes.
    ProcessEvents();
}

// A checked action gets a " [x]" suffix and a separator becomes "-", so a whole menu compares as
// one list.
QStringList menuTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else
            texts << action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString());
    }
    return texts;
}

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal ASSERT here skips the test body when start-up fails.
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        frame().resize(1000, 700);
        ProcessEvents();
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }

    TempFolder folder;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(MainFrameTest, TitleWithNothingOpen)
{
    // With nothing open, the title ends in a space. A document name is then appended as " -
    // [name]", which is why two spaces appear.
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Tovimera 1.1.1 "));
    app().m_strDocName = QStringLiteral("clip.avi");
    frame().UpdateTitle();
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [clip.avi]"));
}

TEST_F(MainFrameTest, ToolBarsButtonsTitlesPlacesAndStartingVisibility)
{
    const struct
    {
        QToolBar *bar;
        const char *title;
        Qt::ToolBarArea area;
        bool visible;
        std::vector<int> ids;
    } bars[] = {
        {frame().m_wndMainBar, "Standard", Qt::TopToolBarArea, true,
            {32778, 32989, 32952, 32904, 32934, 32964, 32926, 32949, 32984, 32930, 32931, 32950,
                57667}},
        {frame().m_wndListBar, "List", Qt::TopToolBarArea, true, {32796, 32777, 32776, 32780}},
        {frame().m_wndImageBar, "Image", Qt::RightToolBarArea, false,
            {32936, 32779, 32935, 0, 32937, 32974, 0, 32938, 32941, 0, 32942, 32944, 0, 32945,
                32943, 32972, 0, 32968, 32969}},
        {frame().m_wndVideoBar, "Video", Qt::BottomToolBarArea, false,
            {32771, 32921, 32782, 32922, 32772, 32802, 32929, 32798, 32900}},
        {frame().m_wndFlagBar, "Key frames", Qt::BottomToolBarArea, false,
            {32917, 32910, 32981, 32967}},
    };
    // SCOPED_TRACE tags every failure in this loop with the bar's title.
    for (const auto &b : bars) {
        SCOPED_TRACE(b.title);
        EXPECT_EQ(b.bar->windowTitle(), QString::fromLatin1(b.title));
        EXPECT_EQ(frame().toolBarArea(b.bar), b.area);
        EXPECT_EQ(!b.bar->isHidden(), b.visible);
        EXPECT_EQ(barIds(b.bar), b.ids);
        // Every bar uses 16 by 15 icons.
        EXPECT_EQ(b.bar->iconSize(), QSize(16, 15));
    }
    // The List bar sits on the Main bar's row.
    EXPECT_FALSE(frame().toolBarBreak(frame().m_wndListBar));
    // The List bar's button of environment.itemsType is down, alone.
    EXPECT_TRUE(frame().Action(ID_VIEW_THUMBNAILS)->isChecked());
    EXPECT_FALSE(frame().Action(ID_VIEW_DETAIL)->isChecked());
    // Triggering Detail must uncheck Thumbnails, so only one List bar button is down at a time.
    frame().Action(ID_VIEW_DETAIL)->trigger();
    EXPECT_FALSE(frame().Action(ID_VIEW_THUMBNAILS)->isChecked());
}

TEST_F(MainFrameTest, EmbeddedSlidersAndKeyFrameCount)
{
    // Both sliders have the range 0 to 6, start in the middle at 3 and step by 1.
    for (QSlider *slider : {frame().m_wndVideoBar->m_wndVolume, frame().m_wndVideoBar->m_wndRate}) {
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 6);
        EXPECT_EQ(slider->value(), 3);
        EXPECT_EQ(slider->tickInterval(), 1);
        EXPECT_EQ(slider->singleStep(), 1);
        EXPECT_EQ(slider->size(), QSize(39, 16));
    }
    // Positions are inside each slider's parent container. The two containers differ in width, 70
    // against 63.
    EXPECT_EQ(frame().m_wndVideoBar->m_wndVolume->pos(), QPoint(16, 5));
    EXPECT_EQ(frame().m_wndVideoBar->m_wndRate->pos(), QPoint(12, 5));
    EXPECT_EQ(frame().m_wndVideoBar->m_wndVolume->parentWidget()->width(), 70);
    EXPECT_EQ(frame().m_wndVideoBar->m_wndRate->parentWidget()->width(), 63);
    EXPECT_EQ(frame().m_wndFlagBar->m_wndFrameCount->text(), QStringLiteral(" "));
    EXPECT_EQ(frame().m_wndFlagBar->m_wndFrameCount->geometry(), QRect(15, 5, 25, 16));

    // A moved slider reaches the viewer only while a video is open.
    app().m_pPlayer->m_nMode = CPlayer::ModeImage;
    // In image mode, the volume change is ignored, so m_nVolumeStep keeps its starting value of 3.
    frame().m_wndVideoBar->m_wndVolume->setValue(5);
    EXPECT_EQ(app().m_pPlayer->m_nVolumeStep, 3);
    app().m_pPlayer->m_nMode = CPlayer::ModeVideo;
    frame().m_wndVideoBar->m_wndVolume->setValue(6);
    frame().m_wndVideoBar->m_wndRate->setValue(1);
    EXPECT_EQ(app().m_pPlayer->m_nVolumeStep, 6);
    EXPECT_EQ(app().m_pPlayer->m_nRateStep, 1);
    // The sliders follow the video rule.
    frame().UpdateCommandUI();
    EXPECT_TRUE(frame().m_wndVideoBar->m_wndRate->isEnabled());
    app().m_pPlayer->m_nMode = CPlayer::ModeEmpty;
    frame().UpdateCommandUI();
    EXPECT_FALSE(frame().m_wndVideoBar->m_wndRate->isEnabled());
}

TEST_F(MainFrameTest, BarTogglesFlipVisibilityAndWriteTheirOptions)
{
    Settings &settings = *app().m_pSettings;
    const struct
    {
        int id;
        QToolBar *bar;
        int *option;
    } toggles[] = {
        {ID_VIEW_MAINBAR, frame().m_wndMainBar, &settings.environment.checkMainBar},
        {ID_VIEW_LISTBAR, frame().m_wndListBar, &settings.environment.checkListBar},
        {ID_VIEW_IMAGEBAR, frame().m_wndImageBar, &settings.environment.checkImageBar},
        {ID_VIEW_VIDEOBAR, frame().m_wndVideoBar, &settings.environment.checkVideoBar},
        {ID_VIEW_FLAGBAR, frame().m_wndFlagBar, &settings.environment.checkFlagBar},
    };
    for (const auto &t : toggles) {
        SCOPED_TRACE(t.id);
        // before holds the bar's current visibility. The first toggle must flip it and write 1 for
        // shown or 0 for hidden; the second must restore both.
        const bool before = !t.bar->isHidden();
        frame().OnCommand(t.id);
        EXPECT_EQ(!t.bar->isHidden(), !before);
        EXPECT_EQ(*t.option, before ? 0 : 1);
        frame().OnCommand(t.id);
        EXPECT_EQ(!t.bar->isHidden(), before);
        EXPECT_EQ(*t.option, before ? 1 : 0);
    }
    // The menu item follows the bar.
    frame().OnCommand(ID_VIEW_MAINBAR);
    frame().UpdateCommandUI();
    EXPECT_FALSE(frame().Action(ID_VIEW_MAINBAR)->isChecked());
    frame().OnCommand(ID_VIEW_STATUS_BAR);
    // The status bar toggle hides the status bar.
    EXPECT_TRUE(frame().m_wndStatusBar->isHidden());
}

TEST_F(MainFrameTest, SearchBoxKeepsFifteenEntriesAndRunsTheScan)
{
    std::vector<int> commands;
    // Replacing m_commandRouter records the routed command ids instead of running them, so no real
    // scan happens.
    frame().m_commandRouter = [&commands](int id) {
        commands.push_back(id);
        return true;
    };
    CSearchComboBox *search = frame().m_wndMainBar->m_wndSearch;
    QLineEdit *edit = search->lineEdit();
    ASSERT_NE(edit, nullptr);
    auto enter = [edit](const QString &text) {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    enter(QStringLiteral("cat"));
    enter(QStringLiteral("cat"));
    // Equal texts are both kept, and each Enter routes one ID_SCAN.
    ASSERT_EQ(search->count(), 2);
    EXPECT_EQ(search->itemText(0), QStringLiteral("cat"));
    EXPECT_EQ(search->itemText(1), QStringLiteral("cat"));
    EXPECT_EQ(commands, std::vector<int>({ID_SCAN, ID_SCAN}));

    // 14 more entries make 16 in all. The box keeps 15, newest at index 0, so the first "cat"
    // falls off and the second one is last.
    for (int i = 1; i <= 14; ++i)
        enter(QStringLiteral("text%1").arg(i));
    ASSERT_EQ(search->count(), 15);
    EXPECT_EQ(search->itemText(0), QStringLiteral("text14"));
    EXPECT_EQ(search->currentIndex(), 0);
    EXPECT_EQ(search->itemText(14), QStringLiteral("cat")); // the oldest went
    // Every Enter still routed a scan: 2 + 14 = 16.
    EXPECT_EQ(commands.size(), 16u);

    // An auto-repeated Enter is swallowed.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(edit, &repeat);
    EXPECT_EQ(search->count(), 15);
    EXPECT_EQ(commands.size(), 16u);
}

TEST_F(MainFrameTest, ContextMenusFollowTheMediaAndTheUpdateRules)
{
    CPlayer *player = app().m_pPlayer;
    // With the player in its starting mode, the viewer has no context menu.
    EXPECT_EQ(frame().BuildContextMenu(player), nullptr);

    player->m_nMode = CPlayer::ModeImage;
    auto menu = frame().BuildContextMenu(player);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu),
        QStringList({"Fit to view [x]", "Full window", "-", "Reload", "Close", "Save",
            "Save Image As..."}));
    // An unchanged image can be neither reloaded nor saved under its name.
    EXPECT_FALSE(menu->actions().at(3)->isEnabled());
    EXPECT_FALSE(menu->actions().at(5)->isEnabled());
    EXPECT_TRUE(menu->actions().at(4)->isEnabled());

    player->m_nMode = CPlayer::ModeVideo;
    player->m_bFullScreen = true;
    // Full screen is on and auto-resize is off. Fit loses its check, Full screen reads checked,
    // and Reload and Save drop out for a video.
    app().m_pSettings->player.autoResize = 0;
    menu = frame().BuildContextMenu(player);
    EXPECT_EQ(menuTexts(*menu),
        QStringList({"Fit to view", "Full screen [x]", "-", "Close", "Save Image As..."}));

    // Detail carries the check because it is the stored itemsType.
    app().m_pSettings->environment.itemsType = ID_VIEW_DETAIL;
    menu = frame().BuildContextMenu(app().m_pFileView);
    EXPECT_EQ(menuTexts(*menu),
        QStringList({"Scan", "-", "Thumbnails", "Large Icons", "Small Icons", "Detail [x]", "-",
            "Sort By"}));
    menu = frame().BuildContextMenu(app().m_pFrameView);
    EXPECT_EQ(menuTexts(*menu),
        QStringList({"Save selected key frames as...", "Remove selected key frames"}));
    // No selection in the strip: both are disabled.
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    // The shell view has no context menu.
    EXPECT_EQ(frame().BuildContextMenu(app().m_pShellView), nullptr);
}

TEST_F(MainFrameTest, TreeDividerDragMovesOnlyTheFileListColumn)
{
    // Starting sizes: tree 150, file column 300, and a viewer given the rest.
    const int tree = frame().m_wndSplitBrowse->PaneSize(0);
    const int fileColumn = frame().m_wndSplitView->PaneSize(0);
    const int viewer = frame().m_wndSplitView->PaneSize(1);
    ASSERT_EQ(tree, 150);
    ASSERT_EQ(fileColumn, 300);
    ASSERT_GT(viewer, 100);

    // Moving the tree divider 40 right grows the tree by 40 and shrinks only the file column by
    // 40. The viewer keeps its width; moving back restores all three.
    dragHandle(frame().m_wndSplitBrowse, 1, QPoint(40, 0));
    EXPECT_EQ(frame().m_wndSplitBrowse->PaneSize(0), tree + 40);
    EXPECT_EQ(frame().m_wndSplitView->PaneSize(0), fileColumn - 40);
    EXPECT_EQ(frame().m_wndSplitView->PaneSize(1), viewer);

    dragHandle(frame().m_wndSplitBrowse, 1, QPoint(-40, 0));
    EXPECT_EQ(frame().m_wndSplitBrowse->PaneSize(0), tree);
    EXPECT_EQ(frame().m_wndSplitView->PaneSize(0), fileColumn);
    EXPECT_EQ(frame().m_wndSplitView->PaneSize(1), viewer);

    // Widths are remembered only in the thumbnail mode; the default mode is Thumbnails.
    ASSERT_TRUE(app().m_pFileView->m_thumbnailMode);
    // 30 right stores treeViewWidth as 180. The file column divider then moves 20 left, giving 300
    // - 30 - 20 = 250.
    dragHandle(frame().m_wndSplitBrowse, 1, QPoint(30, 0));
    EXPECT_EQ(app().m_pSettings->environment.treeViewWidth, tree + 30);
    dragHandle(frame().m_wndSplitView, 1, QPoint(-20, 0));
    EXPECT_EQ(app().m_pSettings->environment.fileViewWidth, frame().m_wndSplitView->PaneSize(0));
    EXPECT_EQ(app().m_pSettings->environment.fileViewWidth, fileColumn - 30 - 20);

    // In Detail mode the drags still move the panes, but neither stored width changes: the tree
    // stays 180 and the file column 250.
    app().m_pFileView->SetViewMode(ID_VIEW_DETAIL);
    dragHandle(frame().m_wndSplitBrowse, 1, QPoint(-30, 0));
    dragHandle(frame().m_wndSplitView, 1, QPoint(40, 0));
    EXPECT_EQ(app().m_pSettings->environment.treeViewWidth, tree + 30);
    EXPECT_EQ(app().m_pSettings->environment.fileViewWidth, fileColumn - 50);
}

TEST_F(MainFrameTest, TreeDividerDraggedPastTheFileColumnLeavesItAtZero)
{
    const int viewer = frame().m_wndSplitView->PaneSize(1);
    // 400 is more than the file column's 300. The column stops at 0, and the viewer may shrink but
    // must not grow or go below 0.
    dragHandle(frame().m_wndSplitBrowse, 1, QPoint(400, 0));
    EXPECT_EQ(frame().m_wndSplitView->PaneSize(0), 0);
    EXPECT_GE(frame().m_wndSplitView->PaneSize(1), 0);
    EXPECT_LE(frame().m_wndSplitView->PaneSize(1), viewer);
}

TEST_F(MainFrameTest, RigidDividersCannotBeDraggedAndShowNoResizeCursor)
{
    // Open the strip area so that its divider is there to grab.
    frame().m_wndSplitMain->SetPaneInfo(0, 200, 0);
    frame().m_wndSplitMain->RecalcLayout();
    ProcessEvents();
    for (CStaticSplitter *splitter : {static_cast<CStaticSplitter *>(frame().m_wndSplitMain),
             static_cast<CStaticSplitter *>(frame().m_wndSplitList),
             static_cast<CStaticSplitter *>(frame().m_wndSplitStrip)}) {
        SCOPED_TRACE(splitter->objectName().toStdString());
        const QList<int> before = splitter->sizes();
        // A 30-pixel downward drag must leave the sizes unchanged, and the handle must keep the
        // arrow cursor.
        dragHandle(splitter, 1, QPoint(0, 30));
        EXPECT_EQ(splitter->sizes(), before);
        EXPECT_EQ(splitter->handle(1)->cursor().shape(), Qt::ArrowCursor);
    }
    // The tree divider, by contrast, shows a resize cursor.
    EXPECT_NE(frame().m_wndSplitBrowse->handle(1)->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainFrameTest, InitialSplitterSizes)
{
    // The strip area starts at 0. The list splitter's first row is exactly the path box row
    // height, at least 13. The browse area plus one handle fills the main splitter.
    EXPECT_EQ(frame().m_wndSplitMain->PaneSize(0), 0); // the strip area is closed
    EXPECT_EQ(frame().m_wndSplitList->PaneSize(0), app().m_pPathView->RowHeight());
    EXPECT_GE(app().m_pPathView->RowHeight(), 13);
    EXPECT_EQ(frame().BrowseAreaHeight() + frame().m_wndSplitMain->handleWidth(),
        frame().m_wndSplitMain->height());
    EXPECT_EQ(frame().FileColumnWidth(), 300);
    int current = 0;
    int minimum = 0;
    frame().m_wndSplitView->GetPaneInfo(0, current, minimum);
    // The file column pane has a minimum of 50.
    EXPECT_EQ(minimum, 50);
}

TEST_F(MainFrameTest, PathBoxEditCommandsWhileItIsActive)
{
    QLineEdit &edit = app().m_pPathView->Edit();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The viewer is the active pane: the commands do nothing.
    edit.selectAll();
    frame().OnCommand(ID_EDIT_CUT);
    EXPECT_EQ(edit.text(), folder.path());

    frame().activateWindow();
    edit.setFocus();
    ProcessEvents();
    // Where the platform gives no window focus the rest cannot run, so the test is skipped rather
    // than failed.
    if (frame().GetActiveView() != app().m_pPathView)
        GTEST_SKIP() << "the platform gives no focus";
    frame().UpdateCommandUI();
    EXPECT_TRUE(frame().Action(ID_EDIT_COPY)->isEnabled());
    edit.selectAll();
    frame().OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->text(), folder.path());
    // Copy put the path on the clipboard. Cut then empties the box, and Paste brings the copied
    // path back.
    frame().OnCommand(ID_EDIT_CUT);
    EXPECT_TRUE(edit.text().isEmpty());
    frame().OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(edit.text(), folder.path());
}

// Driven from the keyboard, the menu bar takes the focus before its menu opens; Cut and Copy
// still belong to the path box the user was typing in.
TEST_F(MainFrameTest, EditMenuFromTheKeyboardKeepsThePathBoxCommands)
{
    QLineEdit &edit = app().m_pPathView->Edit();
    frame().activateWindow();
    // A real click at x = 5, halfway down, focuses the edit as a user's click would.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, edit.height() / 2));
    ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), &edit);
    QMenu *editMenu = nullptr;
    for (QAction *entry : frame().menuBar()->actions())
        if (entry->text() == QStringLiteral("&Edit"))
            editMenu = entry->menu();
    ASSERT_NE(editMenu, nullptr);

    // Alt on its own puts the menu bar in keyboard mode, as a desktop does; E then opens Edit.
    QTest::keyPress(&edit, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(&edit, Qt::Key_Alt, Qt::NoModifier);
    ProcessEvents();
    ASSERT_TRUE(frame().menuBar()->hasFocus()) << "Alt did not reach the menu bar";
    QTest::keyClick(frame().menuBar(), Qt::Key_E);
    ProcessEvents();
    ASSERT_TRUE(editMenu->isVisible());
    // The menu bar now holds the focus, yet Cut and Copy stay enabled for the path box that had it
    // before.
    EXPECT_TRUE(frame().Action(ID_EDIT_CUT)->isEnabled());
    EXPECT_TRUE(frame().Action(ID_EDIT_COPY)->isEnabled());
    // Closes the menu, then leaves the menu bar's keyboard mode.
    QTest::keyClick(editMenu, Qt::Key_Escape);
    QTest::keyClick(frame().menuBar(), Qt::Key_Escape);
    ProcessEvents();
}

TEST_F(MainFrameTest, IdleHidesToolTipsOverNoItem)
{
    CToolTip *frameTip = app().m_pFrameToolTip;
    CToolTip *fileTip = app().m_pFileToolTip;
    ASSERT_NE(frameTip, nullptr);
    ASSERT_NE(fileTip, nullptr);
    EXPECT_EQ(frameTip->parentWidget(), &frame());
    EXPECT_EQ(fileTip->parentWidget(), app().m_pFileView);
    EXPECT_FALSE(frameTip->IsActive());

    // The mouse is over no entry of either list; no mouse message reaches them. The event loop
    // alone, going idle, hides both tool-tips, one after the other.
    QCursor::setPos(frame().mapToGlobal(QPoint(frame().width() - 3, frame().height() - 3)));
    frameTip->Show();
    // Gives the file tip a running timer, so both tips are in use before the idle handling runs.
    fileTip->m_pTimer = new CNamedTimer(100, "FILETOOLTIP");
    ASSERT_TRUE(frameTip->isVisible());
    // A waiting loop (not processEvents, which never waits and so is never idle).
    QEventLoop loop;
    // A one-second limit; quit ends the loop whether or not the tips were hidden sooner.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(frameTip->IsActive());
    EXPECT_FALSE(fileTip->IsActive());
}

TEST_F(MainFrameTest, PositionPaneEmptiedAndFivePanes)
{
    CColorStatusBar *status = frame().m_wndStatusBar;
    // Five panes; the position indicator is pane 4 and starts empty.
    ASSERT_EQ(status->GetCount(), 5);
    EXPECT_EQ(status->CommandToIndex(ID_INDICATOR_POSITION), 4);
    EXPECT_TRUE(status->GetPaneText(4).isEmpty());
    frame().SetStatusMessage(QStringLiteral("Looking for medias..."));
    EXPECT_EQ(status->GetPaneText(0), QStringLiteral("Looking for medias..."));
    ASSERT_NE(frame().m_wndProgress, nullptr);
    EXPECT_EQ(frame().m_wndProgress->parentWidget(), status);
    // The progress bar lives inside the status bar at this fixed rectangle.
    EXPECT_EQ(frame().m_wndProgress->geometry(), QRect(150, 2, 110, 16));
    // Hidden whenever no thumbnails are being made (the start folder's run ends first).
    ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer == nullptr; }, 10000));
    EXPECT_TRUE(frame().m_wndProgress->isHidden());
}

TEST(MainFramePlacement, StoredEdgeBeyondTheScreenIsPulledBack)
{
    TempFolder folder;
    StartedApp started(folder.path(), [](ProfileStore &profile) {
        const QString section = QStringLiteral("1");
        profile.WriteProfileInt(section, QStringLiteral("flags"), 0);
        profile.WriteProfileInt(section, QStringLiteral("showCmd"), 1);
        // The stored rectangle runs from 9000,7000 to 9700,7500. Its top-left must be pulled back
        // to one large icon's size inside the primary screen's right and bottom edges.
        profile.WriteProfileInt(section, QStringLiteral("x1"), 9000);
        profile.WriteProfileInt(section, QStringLiteral("y1"), 7000);
        profile.WriteProfileInt(section, QStringLiteral("x2"), 9700);
        profile.WriteProfileInt(section, QStringLiteral("y2"), 7500);
    });
    ASSERT_TRUE(started.started());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int icon = started.frame().style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QRect geometry = started.frame().geometry();
    EXPECT_EQ(geometry.left(), screen.width() - icon);
    EXPECT_EQ(geometry.top(), screen.height() - icon);
    EXPECT_TRUE(started.frame().isVisible());
}

TEST(MainFramePlacement, SavedOnCloseAndIncompletePlacementIgnored)
{
    TempFolder folder;
    StartedApp started(folder.path(), [](ProfileStore &profile) {
        // Only x1 is written and the other placement keys are missing, so the placement is ignored
        // and the frame is shown normally.
        profile.WriteProfileInt(QStringLiteral("1"), QStringLiteral("x1"), 10);
    });
    ASSERT_TRUE(started.started());
    EXPECT_TRUE(started.frame().isVisible()); // shown normally
    // 20,30 with size 640 by 480 must be saved as x1,y1 = 20,30 and x2,y2 = 660,510. The right and
    // bottom edges are left plus width and top plus height.
    started.frame().setGeometry(20, 30, 640, 480);
    // Closing now saves the placement before the profile is reopened below. The destructor's later
    // call to exit does nothing.
    started.exit();
    ProfileStore profile(started.profilePath());
    const QString section = QStringLiteral("1");
    EXPECT_EQ(profile.GetProfileInt(section, QStringLiteral("x1"), -1), 20);
    EXPECT_EQ(profile.GetProfileInt(section, QStringLiteral("y1"), -1), 30);
    EXPECT_EQ(profile.GetProfileInt(section, QStringLiteral("x2"), -1), 660);
    EXPECT_EQ(profile.GetProfileInt(section, QStringLiteral("y2"), -1), 510);
    EXPECT_EQ(profile.GetProfileInt(section, QStringLiteral("showCmd"), -1), 1);
}
