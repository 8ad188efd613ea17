// Zoom in the running viewer: the wheel and the keys, the status bar, panning while zoomed and
// what the screen shows (averaged when reduced, sharp blocks when enlarged).
#include "viewerfixture.h"

#include "base/resource.h"
#include "support/screen.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// One wheel notch (or several) at a pane point, as the window system delivers it.
void Wheel(QWidget *pane, const QPoint &at, int notches, Qt::KeyboardModifiers modifiers = {})
{
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(),
            QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, modifiers, Qt::NoScrollPhase,
            false);
        QApplication::sendEvent(pane, &event);
    }
    ProcessEvents();
}

// What the display rectangle must show of the picture enlarged by zoom from the scroll
// offsets: each picture pixel a whole block.
void ExpectBlocks(const QImage &shown, const QRect &display, const QImage &picture, double zoom,
    const QPoint &scroll)
{
    for (int y = 0; y < display.height(); y += 3) {
        for (int x = 0; x < display.width(); x += 3) {
            const int px = int((x + scroll.x()) / zoom);
            const int py = int((y + scroll.y()) / zoom);
            ASSERT_EQ(shown.pixel(display.left() + x, display.top() + y), picture.pixel(px, py))
                << "pane " << x << "," << y << " zoom " << zoom;
        }
    }
}

} // namespace

TEST(ViewerZoom, TheWheelZoomsAboutThePointerAndTheStatusBarSaysHowFar)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(800, 600);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("zoom.png"), picture)));
    CPlayer &player = viewer.player();
    ASSERT_EQ(player.DisplayRect(), QRect(5, 4, 390, 292));
    EXPECT_FALSE(player.Geometry().IsZoomed());
    const QPoint pointer(200, 150);
    // Fitted, the pointer is over picture pixel (400, 299): red 400 % 256, green 299 % 256.
    const QRgb before = viewer.grab().pixel(pointer);
    EXPECT_NEAR(qRed(before), 400 % 256, 3);
    EXPECT_NEAR(qGreen(before), 299 % 256, 3);

    // Seven notches: 50, 67, 100, 150, 200, 300, 400 %.
    Wheel(&player, pointer, 7);
    ASSERT_TRUE(player.Geometry().IsZoomed());
    EXPECT_DOUBLE_EQ(player.Geometry().Zoom(), 4.0);
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("400% 800x600->3200x2400"));
    EXPECT_EQ(player.DisplayRect(), QRect(5, 5, 390, 290));
    QImage shown = viewer.grab();
    // The same picture point is still under the pointer.
    EXPECT_NEAR(qRed(shown.pixel(pointer)), 400 % 256, 2);
    EXPECT_NEAR(qGreen(shown.pixel(pointer)), 299 % 256, 2);
    const QPoint scroll(player.Geometry().ScrollX(), player.Geometry().ScrollY());
    ExpectBlocks(shown, player.DisplayRect(), picture, 4.0, scroll);
    EXPECT_EQ(player.cursor().shape(), Qt::OpenHandCursor);

    // Ctrl+wheel zooms as well: one notch back is 300 %.
    Wheel(&player, pointer, -1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(player.Geometry().Zoom(), 3.0);
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("300% 800x600->2400x1800"));
    EXPECT_NEAR(qRed(viewer.grab().pixel(pointer)), 400 % 256, 2);

    // Panning works zoomed: a drag of 30 pixels left and 10 up shows the picture 30 and 10
    // zoomed pixels further on.
    const QPoint start(player.Geometry().ScrollX(), player.Geometry().ScrollY());
    QTest::mousePress(&player, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(&player, QPoint(285, 195));
    QTest::mouseMove(&player, QPoint(270, 190));
    QTest::mouseRelease(&player, Qt::LeftButton, Qt::NoModifier, QPoint(270, 190));
    ProcessEvents();
    EXPECT_EQ(player.Geometry().ScrollX(), start.x() + 30);
    EXPECT_EQ(player.Geometry().ScrollY(), start.y() + 10);
    ExpectBlocks(viewer.grab(), player.DisplayRect(), picture, 3.0,
        QPoint(start.x() + 30, start.y() + 10));

    // At the far end the wheel holds at 1600 %.
    Wheel(&player, pointer, 12);
    EXPECT_DOUBLE_EQ(player.Geometry().Zoom(), 16.0);
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("1600% 800x600->12800x9600"));
}

TEST(ViewerZoom, ReducedByZoomThePictureIsAveraged)
{
    ViewerFixture viewer;
    TempFolder folder;
    // One-pixel black and white stripes: a dropped-pixel reduction shows pure black or white.
    QImage stripes(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("stripes.png"), stripes)));
    CPlayer &player = viewer.player();
    // From fit (24 %) two notches down: 20 %, then 15 %.
    Wheel(&player, QPoint(200, 150), -2);
    ASSERT_DOUBLE_EQ(player.Geometry().Zoom(), 0.15);
    EXPECT_EQ(player.DisplayRect(), QRect(80, 60, 240, 180));
    const QImage shown = viewer.grab();
    for (int x = 90; x < 310; x += 7)
        EXPECT_NEAR(qGreen(shown.pixel(x, 150)), 128, 30) << x;
}

TEST(ViewerZoom, PlusMinusZeroAndOneKeys)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(100, 80);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("keys.png"), picture)));
    CPlayer &player = viewer.player();
    // Fitted: 361 × 289, 361 %.
    ASSERT_EQ(player.DisplayRect(), QRect(19, 5, 361, 289));
    viewer.frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer.frame()));
    player.setFocus();
    // The pointer is elsewhere: the keys zoom about the middle of the picture.
    QCursor::setPos(viewer.frame().mapToGlobal(QPoint(-50, -50)));

    struct Row
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool zoomed;
        double zoom; // when zoomed
        int autoResize; // fit to view afterwards
        const char *status;
    } rows[] = {
        {Qt::Key_Plus, Qt::NoModifier, true, 4.0, 1, "400% 100x80->400x320"},
        {Qt::Key_Plus, Qt::KeypadModifier, true, 6.0, 1, "600% 100x80->600x480"},
        {Qt::Key_Minus, Qt::NoModifier, true, 4.0, 1, "400% 100x80->400x320"},
        {Qt::Key_1, Qt::NoModifier, false, 0.0, 0, "100x80->100x80"},
        {Qt::Key_Minus, Qt::NoModifier, true, 0.67, 0, "67% 100x80->67x54"},
        {Qt::Key_0, Qt::NoModifier, false, 0.0, 1, "100x80->361x289"},
        {Qt::Key_Equal, Qt::NoModifier, true, 4.0, 1, "400% 100x80->400x320"},
    };
    for (const Row &row : rows) {
        QTest::keyClick(&player, row.key, row.modifiers);
        ProcessEvents();
        EXPECT_EQ(player.Geometry().IsZoomed(), row.zoomed) << row.status;
        if (row.zoomed) {
            EXPECT_DOUBLE_EQ(player.Geometry().Zoom(), row.zoom) << row.status;
        }
        EXPECT_EQ(viewer.settings().player.autoResize, row.autoResize) << row.status;
        EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QString::fromLatin1(row.status));
    }
    // 400 % about the middle: the picture's middle is in the pane's middle, pixels sharp.
    const QImage shown = viewer.grab();
    ExpectBlocks(shown, player.DisplayRect(), picture, 4.0,
        QPoint(player.Geometry().ScrollX(), player.Geometry().ScrollY()));
    const QRgb middle = shown.pixel(200, 150);
    EXPECT_NEAR(qRed(middle), 50, 1);
    EXPECT_NEAR(qGreen(middle), 40, 1);

    // An edit keeps the zoom; another picture starts fitted again.
    viewer.trigger(ID_IMAGE_ROTATECW);
    EXPECT_TRUE(player.Geometry().IsZoomed());
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("other.png"), Gradient(50, 40))));
    EXPECT_FALSE(player.Geometry().IsZoomed());
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("50x40->361x289"));
}
