/*
 * Checks the main frame's colour status bar as the frame builds it: pane widths and command
 * lookups, borders and colours of the media panes for each player mode, the position-pane click,
 * the size grip and the menu prompt. Each test gets a fresh fixture with an application object, a
 * profile in a temporary folder and a shown 900 by 500 frame. Tests set the player's mode and the
 * pane styles directly, then grab the bar again and read single pixels, so painting is checked
 * through what is actually drawn.
 */
#include "app/tovimeraapp.h"
#include "base/resource.h"
#include "base/settings.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"
#include "platform/profile.h"
#include "support/test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Kept at namespace scope so they outlive every fixture's application object, which is built from
// them.
int g_argc = 1;
char g_name[] = "controls_ui_tests";
char *g_argv[] = {g_name, nullptr};

// The frame as start-up builds it, without the rest of start-up.
class StatusBarTest : public ::testing::Test
{
protected:
    StatusBarTest()
        : app(g_argc, g_argv)
        , profile(folder.file(QStringLiteral("profile.conf")))
        , frame(profile)
    {
        // A fixed frame width makes the stretched first pane and the grip position the same on
        // every run; processEvents lets the show and resize events finish before anything is
        // measured.
        frame.resize(900, 500);
        frame.show();
        QApplication::processEvents();
    }

    // Dereferences the frame's status bar pointer, so it is usable only once the frame is
    // constructed.
    CColorStatusBar &status() { return *frame.m_wndStatusBar; }
    QColor pixel(const QImage &image, QPoint point) { return image.pixelColor(point); }
    // Renders the bar at its current size into an image, so pixels can be read at pane
    // coordinates.
    QImage grab() { return status().grab().toImage(); }

    // Declaration order is construction order: the folder must exist before the profile path is
    // taken from it, and the application object before the frame; destruction runs the other way,
    // so the frame goes first.
    TempFolder folder;
    CTovimeraApp app;
    ProfileStore profile;
    CMainFrame frame;
};

void click(QWidget *widget, QPoint point)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
}

} // namespace

TEST_F(StatusBarTest, PanesAreAsWideAsTheStringsOfTheirIds)
{
    ASSERT_EQ(status().GetCount(), 5);
    const QFontMetrics metrics(status().font());
    // Fixed panes are sized by the advance of their default strings in the bar's font, so the
    // expected widths follow the font in use rather than pixel constants.
    const int spaces31 = metrics.horizontalAdvance(QString(31, QLatin1Char(' ')));
    const int spaces39 = metrics.horizontalAdvance(QString(39, QLatin1Char(' ')));
    const int clock = metrics.horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00"));
    EXPECT_EQ(status().GetItemRect(1).width(), spaces31 + kPaneExtra);
    EXPECT_EQ(status().GetItemRect(2).width(), spaces39 + kPaneExtra);
    EXPECT_EQ(status().GetItemRect(3).width(), spaces31 + kPaneExtra);
    EXPECT_EQ(status().GetItemRect(4).width(), clock + kPaneExtra);
    // The first pane stretches to the fixed ones.
    EXPECT_EQ(status().GetItemRect(0).left(), 0);
    // QRect::right() is inclusive, hence the +1: the first pane ends exactly kPaneGap pixels
    // before pane 1 starts.
    EXPECT_EQ(status().GetItemRect(0).right() + 1 + kPaneGap, status().GetItemRect(1).left());
    EXPECT_EQ(status().CommandToIndex(ID_INDICATOR_COUNTS), 1);
    EXPECT_EQ(status().CommandToIndex(ID_INDICATOR_GEOMETRY), 2);
    EXPECT_EQ(status().CommandToIndex(ID_INDICATOR_NAME), 3);
    // An id that no pane carries gives -1.
    EXPECT_EQ(status().CommandToIndex(12345), -1);
}

TEST_F(StatusBarTest, WithNoMediaTheMediaPanesShowNoBordersAndTheirDisabledColours)
{
    const COLORREF menu = GetSysColor(COLOR_MENU);
    // The sampled points sit at the pane edges, so text in the pane does not disturb them.
    status().SetPaneText(4, QStringLiteral("00:00:01 / 00:00:09"));
    const QImage image = grab();
    for (int i = 2; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const QRect r = status().GetItemRect(i);
        EXPECT_EQ(status().GetPaneStyle(i), SBPS_NOBORDERS | SBPS_DISABLED);
        // No border: the edge pixel is the pane's own (disabled) background.
        EXPECT_EQ(FromQColor(pixel(image, r.topLeft() + QPoint(1, 1))), menu);
        EXPECT_EQ(FromQColor(pixel(image, QPoint(r.right() - 2, r.bottom() - 1))), menu);
    }
    // Pane 1 has its sunken border.
    const QRect counts = status().GetItemRect(1);
    // A sunken border: the shadow colour at top-left, the highlight at bottom-right.
    EXPECT_EQ(FromQColor(pixel(image, counts.topLeft())), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(FromQColor(pixel(image, counts.bottomRight())), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The position pane's disabled text is black on the menu colour.
    const PaneColors &position = status().GetPaneColors(4);
    // Only the disabled background follows the system menu colour; the enabled colours are fixed
    // values.
    EXPECT_EQ(position.textDisabled, 0u);
    EXPECT_EQ(position.backDisabled, menu);
    EXPECT_EQ(position.textEnabled, 0x0000FF00u);
    EXPECT_EQ(position.backEnabled, 0u);
}

TEST_F(StatusBarTest, EraseTintsTheMediaPanesWithTheImageOrVideoColour)
{
    // The mode is set on the player with no media loaded; painting reads the mode each time the
    // bar is drawn.
    app.m_pPlayer->m_nMode = CPlayer::ModeImage;
    // Turning the geometry and name panes back to normal style gives them both a border and the
    // tinted background.
    status().SetPaneStyle(2, SBPS_NORMAL);
    status().SetPaneStyle(3, SBPS_NORMAL);
    QImage image = grab();
    const QRect geometry = status().GetItemRect(2);
    EXPECT_EQ(FromQColor(pixel(image, geometry.center() + QPoint(0, 3))),
        AppSettings().thumbnail.imageColor);
    // A border again: sunken.
    EXPECT_EQ(FromQColor(pixel(image, geometry.topLeft())), GetSysColor(COLOR_BTNSHADOW));

    app.m_pPlayer->m_nMode = CPlayer::ModeVideo;
    status().SetPaneStyle(4, SBPS_NORMAL);
    image = grab();
    EXPECT_EQ(FromQColor(pixel(image, status().GetItemRect(3).center() + QPoint(0, 3))),
        AppSettings().thumbnail.videoColor);
    const QRect position = status().GetItemRect(4);
    // An enabled position pane is painted with its backEnabled colour, which the previous test
    // read as 0.
    EXPECT_EQ(FromQColor(pixel(image, QPoint(position.right() - 2, position.bottom() - 1))), 0u);
}

TEST_F(StatusBarTest, ClickOnThePositionPaneSwitchesTheStampsOnlyWithAVideo)
{
    Settings &settings = AppSettings();
    const int timeStamp = settings.player.timeStamp;
    const int frameStamp = settings.player.frameStamp;
    const QPoint inPosition = status().GetItemRect(4).center();
    // In the fixture's starting mode, with no video, a click on the position pane leaves both
    // stamps unchanged.
    click(&status(), inPosition);
    EXPECT_EQ(settings.player.timeStamp, timeStamp);
    EXPECT_EQ(settings.player.frameStamp, frameStamp);

    app.m_pPlayer->m_nMode = CPlayer::ModeVideo;
    click(&status(), status().GetItemRect(1).center()); // another pane: nothing
    EXPECT_EQ(settings.player.timeStamp, timeStamp);
    click(&status(), inPosition);
    // !timeStamp is 1 for 0 and 0 for anything else, so these expectations hold only when the
    // stored settings start at 0 or 1.
    EXPECT_EQ(settings.player.timeStamp, !timeStamp);
    EXPECT_EQ(settings.player.frameStamp, !frameStamp);
    click(&status(), inPosition);
    EXPECT_EQ(settings.player.timeStamp, timeStamp);
    EXPECT_EQ(settings.player.frameStamp, frameStamp);
}

TEST_F(StatusBarTest, SizeGripDrawnUnlessTheFrameIsMaximised)
{
    const QImage image = grab();
    const int w = image.width();
    const int h = image.height();
    // Bottom row: i = 5 highlight at w - 4, i = 4 and 3 shadow at w - 3 and w - 2, i = 6 none.
    EXPECT_EQ(FromQColor(pixel(image, QPoint(w - 4, h - 1))), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(FromQColor(pixel(image, QPoint(w - 3, h - 1))), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(FromQColor(pixel(image, QPoint(w - 2, h - 1))), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(FromQColor(pixel(image, QPoint(w - 5, h - 1))), GetSysColor(COLOR_BTNFACE));
    // The grip's width is kept free to the right of the last pane.
    EXPECT_EQ(status().GetItemRect(4).right() + 1, w - kGripWidth);

    frame.showMaximized();
    QApplication::processEvents();
    // Some window systems ignore maximising; the test is skipped rather than failed there.
    if (!frame.isMaximized())
        GTEST_SKIP() << "the platform does not maximise";
    EXPECT_EQ(status().GetItemRect(4).right() + 1, status().width());
}

TEST_F(StatusBarTest, MenuPromptShowsInTheFirstPaneWhileItLasts)
{
    frame.SetStatusMessage(QStringLiteral("Building thumbnails..."));
    // A temporary message covers pane 0 only while it lasts.
    status().showMessage(QStringLiteral("Open an existing document"));
    EXPECT_EQ(status().currentMessage(), QStringLiteral("Open an existing document"));
    status().clearMessage();
    // Once it is cleared, the text set through the frame earlier is back.
    EXPECT_EQ(status().GetPaneText(0), QStringLiteral("Building thumbnails..."));
    // The action carries the long prompt as its status tip and the short name as its tool tip.
    EXPECT_EQ(
        frame.Action(ID_FILE_OPENMEDIA)->statusTip(), QStringLiteral("Open an existing document"));
    EXPECT_EQ(frame.Action(ID_FILE_OPENMEDIA)->toolTip(), QStringLiteral("Open"));
}
