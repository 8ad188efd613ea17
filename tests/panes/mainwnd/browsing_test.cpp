// The browser inside the running program: renaming, deleting, the slide show, the tree's
// scrolling, the path box's keys and the progress bar, each driven by real events.
#include "framefixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "support/screen.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BrowsingTest : public ::testing::Test
{
protected:
    void Start()
    {
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        frame().resize(1000, 700);
        ProcessEvents();
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }
    CFileView &list() { return *app().m_pFileView; }
    int IndexOf(const char *name) { return list().FindItemByName(QString::fromUtf8(name)); }

    // A real picture, which the viewer opens without a word.
    void Picture(const char *name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder.file(QString::fromLatin1(name))));
    }

    // Selects an entry as a click does: the selection change opens it.
    void Open(const char *name)
    {
        const int index = IndexOf(name);
        ASSERT_GE(index, 0) << name;
        list().SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ASSERT_EQ(list().m_currentItem, index);
    }

    bool Activate()
    {
        frame().activateWindow();
        return QTest::qWaitForWindowActive(&frame());
    }

    TempFolder folder;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(BrowsingTest, RenameKeepsTheFocusAndTheSlideShowGoesOnFromTheNewPlace)
{
    for (const char *name : {"a.png", "b.png", "c.png"})
        Picture(name);
    Start();
    ASSERT_TRUE(Activate());
    frame().OnCommand(ID_VIEW_DETAIL);
    Open("b.png");
    list().setFocus();
    ASSERT_TRUE(list().hasFocus());

    QTest::keyClick(&list(), Qt::Key_F2);
    QLineEdit *editor = list().GetEditControl();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("0.png"));
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
    ASSERT_TRUE(QFile::exists(folder.file(QStringLiteral("0.png"))));
    // The keyboard stays with the list, and the entry opened is the renamed one.
    EXPECT_TRUE(list().hasFocus());
    EXPECT_EQ(list().m_currentItem, IndexOf("0.png"));

    // The slide show's first step goes on from the renamed file's new place.
    app().m_pSettings->player.slideShowDelay = 1;
    app().m_pSettings->player.slideShowForward = 1;
    frame().OnCommand(ID_SLIDESHOW);
    ASSERT_NE(app().m_pSlideShowTimer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return list().m_currentItem != IndexOf("0.png"); }, 5000));
    EXPECT_EQ(list().m_currentItem, IndexOf("a.png"));
    frame().OnCommand(ID_SLIDESHOW);
    EXPECT_EQ(app().m_pSlideShowTimer, nullptr);
}

TEST_F(BrowsingTest, DeletingTheOpenFileEmptiesTheTitle)
{
    Picture("a.png");
    Picture("b.png");
    Start();
    ASSERT_TRUE(Activate());
    Open("a.png");
    list().setFocus();
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [a.png]"));
    started->dialogs.answerMessage(IDYES);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(started->dialogs.messageTexts(), QStringList {QStringLiteral("Delete a.png?")});
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("a.png"))));
    EXPECT_EQ(IndexOf("a.png"), -1);
    EXPECT_TRUE(app().m_strDocName.isEmpty());
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Tovimera 1.1.1 "));

    // Deleting another file than the open one leaves the title alone.
    Open("b.png");
    Picture("c.png");
    ASSERT_TRUE(app().Document()->OnOpenDocument(folder.file(QStringLiteral("c.png"))));
    started->dialogs.clear();
    started->dialogs.answerMessage(IDYES);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(started->dialogs.messageTexts(), QStringList {QStringLiteral("Delete b.png?")});
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("b.png"))));
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Tovimera 1.1.1  - [c.png]"));
}

TEST_F(BrowsingTest, DeleteInThePathBoxDeletesACharacterAndNoFile)
{
    Picture("a.png");
    Start();
    ASSERT_TRUE(Activate());
    Open("a.png");
    QLineEdit &box = app().m_pPathView->Edit();
    box.setFocus();
    ASSERT_TRUE(box.hasFocus());
    box.setText(QStringLiteral("/abc"));
    box.setCursorPosition(1);
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.text(), QStringLiteral("/bc"));
    EXPECT_TRUE(started->dialogs.messages().empty());
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("a.png"))));
    // The same key in the list is the Delete command.
    list().setFocus();
    started->dialogs.answerMessage(IDNO);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(started->dialogs.messageTexts(), QStringList {QStringLiteral("Delete a.png?")});
}

TEST_F(BrowsingTest, TheTreeStaysAtItsLeftEdgeForADeepFolder)
{
    QString deep = folder.path();
    for (int level = 0; level < 12; ++level)
        deep += QStringLiteral("/a_rather_long_folder_name_%1").arg(level);
    ASSERT_TRUE(QDir().mkpath(deep));
    Start();
    ASSERT_TRUE(app().m_pShellView->SelectFolder(deep));
    ProcessEvents();
    QScrollBar *sideways = app().m_pShellView->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0); // wider than the pane: it could scroll
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_EQ(app().m_strCurrentDir, deep);
}

TEST_F(BrowsingTest, TheProgressBarShowsWhileThumbnailsAreMadeAtEveryWidth)
{
    for (int i = 0; i < 3; ++i) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(folder.file(QStringLiteral("p%1.png").arg(i)));
    }
    Start();
    CColorStatusBar &status = *frame().m_wndStatusBar;
    QProgressBar &progress = *frame().m_wndProgress;
    for (const int width : {1000, 800, 640, 400}) {
        frame().resize(width, 600);
        app().m_pPathView->Navigate();
        // On a busy machine the walk to the folder ends through the event loop: its reads are
        // on the tree's reading thread.
        ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer != nullptr; }, 5000)) << width;
        ASSERT_TRUE(WaitUntil([&] { return progress.isVisible() && progress.value() > 0; }, 5000));
        // Inside the bar; inside the first pane, clear of the panes that would paint over it,
        // wherever that pane has room.
        const QRect bar = progress.geometry();
        EXPECT_TRUE(status.rect().contains(bar)) << width;
        EXPECT_GT(bar.width(), 20) << width;
        if (status.GetItemRect(0).width() >= 30) {
            for (int pane = 1; pane < status.GetCount(); ++pane)
                EXPECT_FALSE(bar.intersects(status.GetItemRect(pane))) << width << " pane " << pane;
        }
        ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer == nullptr; }, 10000));
        EXPECT_FALSE(progress.isVisible());
    }
}

TEST_F(BrowsingTest, TheFileToolTipGoesWhenThePointerLeavesTheItemsInDetailView)
{
    for (const char *name : {"a.png", "b.png", "c.png"})
        Picture(name);
    Start();
    ASSERT_TRUE(Activate());
    frame().OnCommand(ID_VIEW_DETAIL);
    ProcessEvents();
    ASSERT_EQ(list().GetViewType(), unsigned(LVS_REPORT));
    ASSERT_TRUE(list().Header()->isVisible());
    CToolTip *tip = app().m_pFileToolTip;
    ASSERT_NE(tip, nullptr);
    // No tool-tips while thumbnails are being built.
    ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer == nullptr; }, 10000));

    // Two moves over one entry start the delay; its timer shows the tool-tip.
    QWidget *viewport = list().viewport();
    const QPoint onItem = list().GetItemRect(IndexOf("b.png"), LVIR_LABEL).center();
    MovePointer(*viewport, onItem);
    MovePointer(*viewport, onItem + QPoint(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return tip->isVisible(); }, 3000));
    const QRect place = tip->geometry();
    const QImage shownTip = ShownPixels(*tip);
    EXPECT_EQ(ShownPixels(list(), place), shownTip);

    // Over the column header no move reaches the list: the idle check alone hides the box.
    MovePointer(*list().Header(), list().Header()->rect().center());
    ASSERT_TRUE(WaitUntil([&] { return !tip->isVisible(); }, 3000));
    EXPECT_EQ(tip->m_pTimer, nullptr);
    EXPECT_NE(ShownPixels(list(), place), shownTip);
}
