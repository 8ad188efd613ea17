/*
 * Tests the tool-tip widget inside a shown main frame: it starts hidden, upper-cases its text and
 * takes 15 pixels of height per line; Show and Hide keep the timer pointer, tick count and active
 * flag in step. The fixture creates one tool-tip on the frame and one on the file view, registers
 * them on the application object and only then installs the timer callbacks, so a named timer's
 * ticks reach the matching tool-tip. The frame tool-tip appears on its timer's first tick; the
 * file tool-tip appears on tick kFileToolTipShowTick and is placed inside the file list column.
 */
#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "panes/controls/statusrules.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "platform/profile.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace {

int g_argc = 1;
char g_name[] = "controls_ui_tests";
char *g_argv[] = {g_name, nullptr};

class ToolTipTest : public ::testing::Test
{
protected:
    ToolTipTest()
        : app(g_argc, g_argv)
        , profile(folder.file(QStringLiteral("profile.conf")))
        , frame(profile)
    {
        frame.resize(900, 600);
        frame.show();
        QApplication::processEvents();
        // Create gives each tool-tip a parent (checked below), so Qt deletes it with that parent.
        frameTip = new CToolTip;
        frameTip->Create(&frame);
        fileTip = new CToolTip;
        fileTip->Create(app.m_pFileView);
        app.m_pFrameToolTip = frameTip;
        app.m_pFileToolTip = fileTip;
        CToolTip::InstallTimerCallbacks();
    }

    TempFolder folder;
    CTovimeraApp app;
    ProfileStore profile;
    CMainFrame frame;
    CToolTip *frameTip = nullptr;
    CToolTip *fileTip = nullptr;
};

} // namespace

TEST_F(ToolTipTest, CreatedHiddenWithUpperCaseText)
{
    EXPECT_FALSE(frameTip->isVisible());
    EXPECT_EQ(frameTip->parentWidget(), &frame);
    EXPECT_EQ(fileTip->parentWidget(), app.m_pFileView);
    EXPECT_EQ(frameTip->m_pTimer, nullptr);
    // The CRLF line break is kept; only the letters change case.
    frameTip->SetWindowText(QStringLiteral("Key frame 12\r\nbeach"));
    EXPECT_EQ(frameTip->GetWindowText(), QStringLiteral("KEY FRAME 12\r\nBEACH"));
}

TEST_F(ToolTipTest, ThreeLineLabelGivesA45PixelHighToolTip)
{
    frameTip->setGeometry(10, 10, 100, 60);
    frameTip->SetWindowText(QStringLiteral("one\r\ntwo\r\nthree"));
    EXPECT_EQ(frameTip->GetLineCount(), 3);
    // Three lines at 15 pixels each give 45.
    EXPECT_EQ(ToolTipHeight(frameTip->GetLineCount()), 45);
    frameTip->SetWindowText(QStringLiteral("one"));
    EXPECT_EQ(ToolTipHeight(frameTip->GetLineCount()), 15);
}

TEST_F(ToolTipTest, ShowDisablesAndHideOfAnIdleToolTipOnlyResetsItsCounters)
{
    // With no timer running, Hide only sets the tick count back to zero.
    frameTip->m_nTicks = 3;
    frameTip->Hide();
    EXPECT_EQ(frameTip->m_nTicks, 0);
    EXPECT_FALSE(frameTip->isVisible());

    frameTip->Show();
    EXPECT_TRUE(frameTip->isVisible());
    // Shown but disabled.
    EXPECT_FALSE(frameTip->isEnabled());
    EXPECT_TRUE(frameTip->IsActive());
    // The timer is assigned by hand so that Hide can be seen dropping it.
    frameTip->m_pTimer = new CNamedTimer(100, "FRAMETOOLTIP");
    frameTip->Hide();
    EXPECT_FALSE(frameTip->isVisible());
    EXPECT_EQ(frameTip->m_pTimer, nullptr);
    EXPECT_FALSE(frameTip->IsActive());
}

TEST_F(ToolTipTest, FrameToolTipShowsOnTheFirstTickOfItsNamedTimer)
{
    frameTip->SetWindowText(QStringLiteral("label"));
    frameTip->setGeometry(20, 20, 100, 15);
    frameTip->m_pTimer = new CNamedTimer(100, "FRAMETOOLTIP");
    EXPECT_FALSE(frameTip->isVisible());
    // qWaitFor keeps processing events until the tool-tip is visible, for at most 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([this] { return frameTip->isVisible(); }, 2000));
    EXPECT_EQ(frameTip->m_nTicks, 1);
    EXPECT_NE(frameTip->m_pTimer, nullptr); // runs on until Hide
    frameTip->Hide();
}

TEST_F(ToolTipTest, FileToolTipShowsOnTheFifthTickInsideTheListColumn)
{
    fileTip->SetWindowText(QStringLiteral("photo.jpg\r\n12 Kb\r\n1/02/03\r\n640 x 480"));
    // The mouse near the bottom-right corner of the file list.
    CFileView *list = app.m_pFileView;
    // Near the list's bottom-right corner the placement has to be pulled back inside the column
    // and the browsing area.
    QCursor::setPos(list->mapToGlobal(QPoint(list->width() - 5, list->height() - 5)));
    for (int tick = 1; tick < kFileToolTipShowTick; ++tick) {
        fileTip->OnFileTick();
        EXPECT_FALSE(fileTip->isVisible()) << tick;
    }
    fileTip->OnFileTick();
    ASSERT_TRUE(fileTip->isVisible());
    const QRect placed = fileTip->geometry();
    EXPECT_EQ(placed.width(), kFileToolTipWidth);
    EXPECT_EQ(placed.height(), ToolTipHeight(fileTip->GetLineCount()));
    EXPECT_GE(fileTip->GetLineCount(), 4);
    // Some platforms ignore setPos, so the clamped position is checked only when the pointer
    // really moved.
    if (QCursor::pos() == list->mapToGlobal(QPoint(list->width() - 5, list->height() - 5))) {
        // As in FileToolTipPosition: 120 pixels left of the column's right edge, 40 above the
        // bottom of the browsing area.
        EXPECT_EQ(placed.x(), frame.FileColumnWidth() - 120);
        EXPECT_EQ(placed.y(), frame.BrowseAreaHeight() - placed.height() - 40);
    }
    fileTip->OnFileTick(); // later ticks change nothing
    EXPECT_EQ(fileTip->geometry(), placed);
}

TEST_F(ToolTipTest, FileToolTipNotShownWhileANameIsEdited)
{
    app.m_pFileView->m_editing = true;
    // Two ticks past the show tick, so a late show would be seen too.
    for (int tick = 1; tick <= kFileToolTipShowTick + 2; ++tick)
        fileTip->OnFileTick();
    EXPECT_FALSE(fileTip->isVisible());
}
