/*
 * Drives the viewer pane through real mouse, keyboard, drag-and-drop and menu commands, and checks
 * what it draws, what the status bar says and which commands are enabled. Each test builds a
 * ViewerFixture whose pane is 400 × 300, writes a picture into a TempFolder and opens it, then
 * acts on CPlayer. Worked layout numbers assume a 5-pixel margin on each side, which leaves 390 ×
 * 290 for the picture. The helpers above the tests simulate a user's drag and check the dotted
 * selection frame pixel by pixel.
 */
#include "viewerfixture.h"

#include "base/resource.h"
#include "platform/colorref.h"
#include "support/screen.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The system menu colour as a QColor: what the pane shows wherever no picture, edge or frame is
// drawn.
QColor Background()
{
    return ToQColor(GetSysColor(COLOR_MENU));
}

// Presses, drags in steps and releases the left button, as a user does.
void Drag(QWidget *pane, const QPoint &from, const QPoint &to)
{
    // The move goes halfway first and then to the end, so the pane sees a real drag rather than a
    // jump. The final ProcessEvents lets the repaints and status updates queued by the release
    // land before the caller checks them.
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint step = (to - from) / 2;
    QTest::mouseMove(pane, from + step);
    QTest::mouseMove(pane, to);
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, to);
    ProcessEvents();
}

QRgb Inverse(QRgb color)
{
    // qRgb sets alpha to 255, so the result compares directly with opaque grabbed pixels.
    return qRgb(255 - qRed(color), 255 - qGreen(color), 255 - qBlue(color));
}

// The selection as the screen shows it over a picture of one colour: a one-pixel frame on the
// edges of [left, right) × [top, bottom) whose every other pixel is inverted, as a rubber band
// and a focus rectangle are drawn; nothing else inverted.
void ExpectSelectionFrame(const QImage &shown, const QRect &frame, QRgb color)
{
    // The top and bottom rows cover the full width including corners, and the side columns skip
    // their end rows, so no corner is checked twice.
    ASSERT_FALSE(shown.isNull());
    std::vector<QPoint> edge;
    for (int x = frame.left(); x <= frame.right(); ++x)
        edge.insert(edge.end(), {QPoint(x, frame.top()), QPoint(x, frame.bottom())});
    for (int y = frame.top() + 1; y < frame.bottom(); ++y)
        edge.insert(edge.end(), {QPoint(frame.left(), y), QPoint(frame.right(), y)});
    int inverted = 0;
    for (const QPoint &point : edge) {
        // The alpha is forced to opaque so a grab with another alpha still matches the qRgb
        // colours.
        const QRgb pixel = shown.pixel(point) | 0xFF000000u;
        // Dotted: of two neighbours on an edge one is inverted, the other is not.
        const bool dot = (point.x() + point.y()) % 2 == (frame.left() + frame.top()) % 2;
        EXPECT_EQ(pixel, dot ? Inverse(color) : color)
            << "at " << point.x() << "," << point.y();
        inverted += pixel == Inverse(color);
    }
    // Every inverted pixel on the screen must have been counted on the frame; any stray one makes
    // the counts differ.
    EXPECT_EQ(CountPixels(shown, Inverse(color)), inverted) << "inverted pixels off the frame";
    // Guards against an empty or undrawn frame: at least half the edge must be inverted, as the
    // dotted pattern requires.
    EXPECT_GE(inverted, int(edge.size()) / 2);
}

} // namespace

TEST(ViewerPane, SmallPictureFittedAndAtActualSize)
{
    ViewerFixture viewer;
    ASSERT_EQ(viewer.player().size(), QSize(400, 300));
    TempFolder folder;
    // Left half red, right half blue.
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 50; ++y)
        for (int x = 50; x < 100; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("small.png"), picture)));
    ASSERT_TRUE(viewer.player().IsImage());

    // Fitted: 390 / 100 gives 3.9, so 50 rows become 195, and (300 − 195) / 2 = 52 centres it
    // vertically.
    EXPECT_EQ(viewer.player().DisplayRect(), QRect(5, 52, 390, 195));
    QImage shown = viewer.grab();
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("100x50->390x195"));
    EXPECT_EQ(QColor(shown.pixel(1, 1)), Background());
    EXPECT_EQ(shown.pixel(5, 52), qRgb(255, 0, 0));
    // The far corner: the last column is 5 + 389 = 394 and the last row is 52 + 194 = 246.
    EXPECT_EQ(shown.pixel(5 + 389, 52 + 194), qRgb(0, 0, 255));
    // Enlarged pixels stay sharp: nothing of blue left of the middle.
    EXPECT_EQ(shown.pixel(5 + 193, 100), qRgb(255, 0, 0));
    // Row 249 lies past the two edge rows below the last picture row 246, so it is background.
    EXPECT_EQ(QColor(shown.pixel(5 + 195, 52 + 197)), Background());
    // The sunken edge lies two pixels outside the picture.
    EXPECT_NE(QColor(shown.pixel(3, 100)), Background());
    EXPECT_EQ(QColor(shown.pixel(1, 100)), Background());

    viewer.trigger(ID_VIEW_FIT);
    // The fit command switches fitting off, so the picture is shown at its own size.
    EXPECT_EQ(viewer.settings().player.autoResize, 0);
    // At actual size it is centred: (400 − 100) / 2 = 150 and (300 − 50) / 2 = 125.
    EXPECT_EQ(viewer.player().DisplayRect(), QRect(150, 125, 100, 50));
    shown = viewer.grab();
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("100x50->100x50"));
    EXPECT_EQ(shown.copy(150, 125, 100, 50), picture);
    // Column 149 is on the sunken edge, while 147 is already past the edge's two pixels.
    EXPECT_NE(QColor(shown.pixel(149, 150)), Background());
    EXPECT_EQ(QColor(shown.pixel(147, 150)), Background());
}

TEST(ViewerPane, LargePictureAtActualSizePansWithTheHand)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(2000, 1500);
    viewer.settings().player.autoResize = 0;
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("large.png"), picture)));
    CPlayer &player = viewer.player();
    // At its own size the 2000 × 1500 picture fills the whole 390 × 290 area, so the hand cursor
    // offers panning.
    EXPECT_EQ(player.DisplayRect(), QRect(5, 5, 390, 290));
    EXPECT_EQ(player.cursor().shape(), Qt::OpenHandCursor);
    // Unscaled: the screen shows exactly the picture's top-left 390 × 290 pixels.
    EXPECT_EQ(viewer.grab().copy(5, 5, 390, 290), picture.copy(0, 0, 390, 290));

    // Dragging right by 10 pixels would move the view left of column 0: it stays there.
    Drag(&player, QPoint(200, 150), QPoint(210, 150));
    // The scroll position is clamped at zero, so dragging past the left edge changes nothing.
    EXPECT_EQ(player.Geometry().ScrollX(), 0);
    EXPECT_EQ(viewer.grab().pixel(5, 5), picture.pixel(0, 0));
    // Dragging left by 10 pixels shows the picture from column 10.
    QTest::mousePress(&player, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    // While the button is held the hand closes.
    EXPECT_EQ(player.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(&player, QPoint(195, 150));
    QTest::mouseMove(&player, QPoint(190, 148));
    QTest::mouseRelease(&player, Qt::LeftButton, Qt::NoModifier, QPoint(190, 148));
    ProcessEvents();
    // The view follows the pointer's net movement of 10 left and 2 up, so it scrolls to (10, 2).
    EXPECT_EQ(player.Geometry().ScrollX(), 10);
    EXPECT_EQ(player.Geometry().ScrollY(), 2);
    EXPECT_EQ(viewer.grab().copy(5, 5, 390, 290), picture.copy(10, 2, 390, 290));
    EXPECT_EQ(player.cursor().shape(), Qt::OpenHandCursor);

    // Fitted, the whole picture is visible: the arrow, and an area-averaged reduction.
    viewer.trigger(ID_VIEW_FIT);
    EXPECT_EQ(player.cursor().shape(), Qt::ArrowCursor);
    // Fitted: 390 / 2000 = 0.195, and 1500 × 0.195 = 292.5 rounds down to 292 rows, centred at
    // (300 − 292) / 2 = 4.
    EXPECT_EQ(player.DisplayRect(), QRect(5, 4, 390, 292));
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("2000x1500->390x292"));
}

TEST(ViewerPane, ReducedPicturesAreAveragedNotSampled)
{
    ViewerFixture viewer;
    TempFolder folder;
    // One-pixel black and white stripes: dropping pixels shows pure black or white (moiré).
    QImage stripes(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("stripes.png"), stripes)));
    const QRect display = viewer.player().DisplayRect();
    const QImage shown = viewer.grab();
    // Samples every seventh column along the middle row, keeping 10 pixels clear of each side.
    // Averaging about four stripes per screen pixel gives grey near 128, while sampling would give
    // 0 or 255.
    for (int x = display.left() + 10; x < display.right() - 10; x += 7) {
        const int grey = qGreen(shown.pixel(x, display.center().y()));
        EXPECT_NEAR(grey, 128, 30) << x;
    }
}

TEST(ViewerPane, CropSelectionOnATwiceEnlargedPicture)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(195, 100);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("crop.png"), picture)));
    CPlayer &player = viewer.player();
    // Exactly twice enlarged: 195 × 2 = 390 and 100 × 2 = 200, centred at (300 − 200) / 2 = 50.
    ASSERT_EQ(player.DisplayRect(), QRect(5, 50, 390, 200));
    // Crop is only enabled once a selection exists.
    EXPECT_FALSE(viewer.enabled(ID_IMAGE_CROP));

    // The press 21 pane pixels right of the origin starts on an even offset.
    QTest::mousePress(&player, Qt::LeftButton, Qt::NoModifier, QPoint(5 + 21, 60));
    QTest::mouseMove(&player, QPoint(80, 90));
    QTest::mouseMove(&player, QPoint(123, 108));
    // While dragging, the geometry indicator shows the selection's origin and size in picture
    // pixels rather than the zoom.
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("(11,5)  49x25"));
    QTest::mouseRelease(&player, Qt::LeftButton, Qt::NoModifier, QPoint(123, 108));
    ProcessEvents();
    EXPECT_TRUE(player.HasCropRect());
    // After the release the indicator returns to the picture and display sizes.
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("195x100->390x200"));

    viewer.trigger(ID_IMAGE_CROP);
    EXPECT_FALSE(player.HasCropRect());
    // The crop takes exactly the rectangle the indicator reported, (11, 5) with size 49 × 25.
    ASSERT_EQ(player.ShownImage().size(), QSize(49, 25));
    EXPECT_EQ(player.ShownImage(), picture.copy(11, 5, 49, 25));
    EXPECT_TRUE(player.IsModified());
    EXPECT_TRUE(viewer.enabled(ID_EDIT_UNDOIMAGE));

    // A selection dragged out past the picture's far corner is held inside it.
    viewer.trigger(ID_EDIT_UNDOIMAGE);
    ASSERT_EQ(player.ShownImage().size(), QSize(195, 100));
    // The press at (365, 230) is picture pixel (180, 90), and the release at the pane's corner is
    // outside the picture. The selection is clamped to 195 − 180 = 15 by 100 − 90 = 10.
    Drag(&player, QPoint(5 + 360, 50 + 180), QPoint(399, 299));
    ASSERT_TRUE(player.HasCropRect());
    viewer.trigger(ID_IMAGE_CROP);
    EXPECT_EQ(player.ShownImage(), picture.copy(180, 90, 15, 10));
}

TEST(ViewerPane, TheSelectionIsOnTheScreenWhileDraggedAndAfter)
{
    ViewerFixture viewer;
    TempFolder folder;
    QImage picture(195, 100, QImage::Format_RGB32);
    const QRgb color = qRgb(40, 90, 160);
    picture.fill(color);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("one.png"), picture)));
    CPlayer &player = viewer.player();
    ASSERT_EQ(player.DisplayRect(), QRect(5, 50, 390, 200));
    // Before any selection nothing on the screen is inverted, so every inverted pixel found later
    // belongs to a frame.
    EXPECT_EQ(CountPixels(ShownPixels(player), Inverse(color)), 0);

    // Twice enlarged: the press snaps to (27, 60), the far corner to the grid's (82, 91), then
    // (124, 109); the frame lies inside those edges.
    QTest::mousePress(&player, Qt::LeftButton, Qt::NoModifier, QPoint(26, 60));
    QTest::mouseMove(&player, QPoint(80, 90));
    ExpectSelectionFrame(ShownPixels(player), QRect(QPoint(27, 60), QPoint(81, 90)), color);
    QTest::mouseMove(&player, QPoint(123, 108));
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("(11,5)  49x25"));
    ExpectSelectionFrame(ShownPixels(player), QRect(QPoint(27, 60), QPoint(123, 108)), color);
    QTest::mouseRelease(&player, Qt::LeftButton, Qt::NoModifier, QPoint(123, 108));
    // The frame stays drawn after the button is released, not just during the drag.
    ExpectSelectionFrame(ShownPixels(player), QRect(QPoint(27, 60), QPoint(123, 108)), color);
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("195x100->390x200"));

    // Dragged backwards from (301, 200) to the grid's (202, 153): the frame is normalised.
    Drag(&player, QPoint(300, 200), QPoint(201, 151));
    ASSERT_TRUE(player.HasCropRect());
    // The normalised frame runs from the smaller to the larger corner, whichever way it was
    // dragged.
    ExpectSelectionFrame(ShownPixels(player), QRect(QPoint(202, 153), QPoint(300, 199)), color);

    // Cropped, the selection is gone from the screen.
    viewer.trigger(ID_IMAGE_CROP);
    EXPECT_EQ(CountPixels(ShownPixels(player), Inverse(color)), 0);
}

TEST(ViewerPane, APressOutsideThePictureRemovesTheSelection)
{
    ViewerFixture viewer;
    TempFolder folder;
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("p.png"), Gradient(195, 100))));
    Drag(&viewer.player(), QPoint(30, 60), QPoint(100, 120));
    ASSERT_TRUE(viewer.player().HasCropRect());
    // (2, 2) lies in the margin, outside the picture's display rectangle (5, 50, 390, 200).
    Drag(&viewer.player(), QPoint(2, 2), QPoint(3, 3));
    EXPECT_FALSE(viewer.player().HasCropRect());
    EXPECT_FALSE(viewer.enabled(ID_IMAGE_CROP));
}

TEST(ViewerPane, RotationWithUndoAndRedo)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(640, 480);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("r.png"), picture)));
    CPlayer &player = viewer.player();
    EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
    EXPECT_FALSE(viewer.enabled(ID_EDIT_REDOIMAGE));

    viewer.trigger(ID_IMAGE_ROTATECW);
    EXPECT_EQ(player.ImageWidth(), 480);
    EXPECT_EQ(player.ImageHeight(), 640);
    // A clockwise turn brings the bottom-left pixel (0, 479) to the top-left.
    EXPECT_EQ(player.ShownImage().pixel(0, 0), picture.pixel(0, 479));
    EXPECT_TRUE(viewer.statusText(ID_INDICATOR_GEOMETRY).startsWith(QStringLiteral("480x640->")));
    EXPECT_TRUE(viewer.enabled(ID_EDIT_UNDOIMAGE));
    EXPECT_FALSE(viewer.enabled(ID_EDIT_REDOIMAGE));
    // Drawn fitted as a tall picture: the height limits (640 / (640 / 300) is 299.99998 in
    // single precision, so 289 rows).
    EXPECT_EQ(player.DisplayRect().height(), 289);

    viewer.trigger(ID_EDIT_UNDOIMAGE);
    EXPECT_EQ(player.ImageWidth(), 640);
    EXPECT_EQ(player.ImageHeight(), 480);
    EXPECT_EQ(player.ShownImage(), picture);
    // Undoing the only step empties the undo history and makes redo available.
    EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
    EXPECT_TRUE(viewer.enabled(ID_EDIT_REDOIMAGE));

    viewer.trigger(ID_EDIT_REDOIMAGE);
    EXPECT_EQ(player.ImageWidth(), 480);
    EXPECT_EQ(player.ImageHeight(), 640);
    // Redo restores the edit's record too: nothing but rotations, net one quarter turn since
    // loading.
    EXPECT_TRUE(player.Edit().OnlyRotatedSinceLoad());
    EXPECT_EQ(player.Edit().QuarterTurnsSinceLoad(), 1);
    // Ctrl+R turns anticlockwise: back where the file was.
    QTest::keyClick(&viewer.frame(), Qt::Key_R, Qt::ControlModifier);
    ProcessEvents();
    // Rotations lose nothing, so a turn back restores the loaded picture exactly and the net count
    // returns to zero.
    EXPECT_EQ(player.ShownImage(), picture);
    EXPECT_EQ(player.Edit().QuarterTurnsSinceLoad(), 0);
}

TEST(ViewerPane, TwoBrighterThenOneUndo)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(64, 48);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("b.png"), picture)));
    CPlayer &player = viewer.player();
    viewer.trigger(ID_IMAGE_BRIGHTER);
    const QImage once = player.ShownImage();
    // Each Brighter step raises this pixel's blue by 13 from the gradient's 77.
    EXPECT_EQ(qBlue(once.pixel(10, 10)), 77 + 13);
    viewer.trigger(ID_IMAGE_BRIGHTER);
    EXPECT_EQ(qBlue(player.ShownImage().pixel(10, 10)), 77 + 26);
    // A single undo steps back one brightening, not both.
    viewer.trigger(ID_EDIT_UNDOIMAGE);
    EXPECT_EQ(player.ShownImage(), once);
    // What is painted is the undone picture, 6 × enlarged.
    EXPECT_EQ(qBlue(viewer.grab().pixel(player.DisplayRect().center())), 77 + 13);
    // The one step back is the first of many: the next reaches the loaded picture.
    viewer.trigger(ID_EDIT_UNDOIMAGE);
    EXPECT_EQ(player.ShownImage(), picture);
    EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
}

TEST(ViewerPane, CtrlZAndCtrlYWalkTwentyTwoStepsOfHistory)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QImage picture = Gradient(60, 40);
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("h.png"), picture)));
    CPlayer &player = viewer.player();
    // Alternating turns and brightening: every step a different picture.
    std::vector<QImage> steps {picture};
    // Even steps turn and odd steps brighten, 22 edits in all. The ASSERT_NE makes each one
    // distinct, so every undo can be checked against a different picture.
    for (int step = 0; step < 22; ++step) {
        viewer.trigger(step % 2 ? ID_IMAGE_BRIGHTER : ID_IMAGE_ROTATECW);
        steps.push_back(player.ShownImage());
        ASSERT_NE(steps.back(), steps[steps.size() - 2]) << step;
    }
    // The keys are sent only once the frame is active and the pane has focus, since window
    // shortcuts act only in an active window.
    viewer.frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer.frame()));
    player.setFocus();
    // Walking down from step 21 to step 0 takes 22 undos, the last one reaching the loaded
    // picture.
    for (int step = 21; step >= 0; --step) {
        QTest::keyClick(&player, Qt::Key_Z, Qt::ControlModifier);
        ProcessEvents();
        ASSERT_EQ(player.ShownImage(), steps[std::size_t(step)]) << step;
        // The screen shows it: the picture's size decides the display rectangle.
        EXPECT_EQ(player.Geometry().ImageWidth(), steps[std::size_t(step)].width());
    }
    // All 22 steps were undoable; the history is now at its start.
    EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
    for (int step = 1; step <= 22; ++step) {
        QTest::keyClick(&player, Qt::Key_Y, Qt::ControlModifier);
        ProcessEvents();
        ASSERT_EQ(player.ShownImage(), steps[std::size_t(step)]) << step;
    }
    // Redoing all 22 reaches the newest step, so nothing is left to redo.
    EXPECT_FALSE(viewer.enabled(ID_EDIT_REDOIMAGE));
    // The file is still modified after the history has been replayed.
    EXPECT_TRUE(player.IsModified());
}

TEST(ViewerPane, ResizeToTheDisplayedSize)
{
    ViewerFixture viewer;
    TempFolder folder;
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("big.png"), Gradient(2000, 1500))));
    ASSERT_TRUE(viewer.enabled(ID_IMAGE_RESIZE));
    viewer.trigger(ID_IMAGE_RESIZE);
    // Resizing takes the fitted display size, 390 × 292 for a 2000 × 1500 picture.
    EXPECT_EQ(viewer.player().ShownImage().size(), QSize(390, 292));
    EXPECT_EQ(viewer.player().ImageWidth(), 390);
    // Now shown at its own size: nothing left to resize.
    EXPECT_FALSE(viewer.enabled(ID_IMAGE_RESIZE));
    viewer.settings().player.autoResize = 0;
    // Resize stays disabled with fitting switched off as well.
    EXPECT_FALSE(viewer.enabled(ID_IMAGE_RESIZE));
}

TEST(ViewerPane, EveryOperationCommandChangesThePicture)
{
    ViewerFixture viewer;
    TempFolder folder;
    QImage picture = Gradient(120, 90);
    // A near-white band across rows 40 to 49 gives sharpen, blur and the contrast commands a hard
    // edge to change.
    for (int y = 40; y < 50; ++y)
        for (int x = 0; x < 120; ++x)
            picture.setPixel(x, y, qRgb(250, 250, 250));
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("ops.png"), picture)));
    for (int id : {ID_IMAGE_ROTATE180, ID_IMAGE_SHARPEN, ID_IMAGE_BLUR, ID_IMAGE_DARKER,
             ID_IMAGE_MORECONTRAST, ID_IMAGE_LESSCONTRAST, ID_IMAGE_GREYSCALE}) {
        const QImage before = viewer.player().ShownImage();
        viewer.trigger(id);
        EXPECT_NE(viewer.player().ShownImage(), before) << id;
        EXPECT_TRUE(viewer.enabled(ID_EDIT_UNDOIMAGE)) << id;
        // The edits pile up, so only the first, ROTATE180, leaves the picture only rotated; each
        // later command clears that.
        EXPECT_EQ(viewer.player().Edit().OnlyRotatedSinceLoad(), id == ID_IMAGE_ROTATE180) << id;
    }
}

TEST(ViewerPane, UnreadablePicturesLeaveTheBackground)
{
    ViewerFixture viewer;
    TempFolder folder;
    // One empty file and one PNG cut to its first 200 bytes; both open, yet neither yields a
    // picture.
    const QString zero = folder.write(QStringLiteral("zero.jpg"), QByteArray());
    QByteArray png;
    {
        const QString whole = WritePng(folder, QStringLiteral("whole.png"), Gradient(300, 200));
        png = ReadAll(whole).left(200);
    }
    const QString damaged = folder.write(QStringLiteral("damaged.png"), png);
    for (const QString &path : {zero, damaged}) {
        ASSERT_TRUE(viewer.open(path)) << path.toStdString();
        // The pane still counts as showing an image while its picture is null.
        EXPECT_TRUE(viewer.player().IsImage());
        EXPECT_TRUE(viewer.player().ShownImage().isNull());
        const QImage shown = viewer.grab();
        EXPECT_EQ(QColor(shown.pixel(200, 150)), Background());
        // Edits have nothing to work on and say so.
        viewer.trigger(ID_IMAGE_SHARPEN);
        EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
        EXPECT_FALSE(viewer.player().IsModified());
        // The status message names the command that had nothing to act on.
        EXPECT_TRUE(viewer.statusMessage().startsWith(QStringLiteral("Sharpen: ")));
    }
}

TEST(ViewerPane, DroppingThreeFilesOpensOnlyTheFirst)
{
    ViewerFixture viewer;
    TempFolder folder;
    QList<QUrl> urls;
    // Widths 30, 31 and 32 follow urls.size() as it grows, so a width of 30 identifies the first
    // file.
    for (const char *name : {"one.png", "two.png", "three.png"})
        urls << QUrl::fromLocalFile(
            WritePng(folder, QString::fromLatin1(name), Gradient(30 + urls.size(), 20)));
    QMimeData data;
    data.setUrls(urls);
    CPlayer &player = viewer.player();
    const QPoint at(200, 150);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&player, &enter);
    // The drop is only sent after the enter event has been accepted, as a real drag would do.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&player, &drop);
    ProcessEvents();
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("one.png"));
    EXPECT_EQ(player.ImageWidth(), 30);
    // Only the first dropped file is added to the recent files.
    EXPECT_EQ(viewer.started.app().RecentFiles(), QStringList{urls.first().toLocalFile()});
}

TEST(ViewerPane, NoToSaveChangesDiscardsTheEdits)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString first = WritePng(folder, QStringLiteral("first.png"), Gradient(64, 48));
    const QString second = WritePng(folder, QStringLiteral("second.png"), Gradient(20, 10));
    const QByteArray bytes = ReadAll(first);
    ASSERT_TRUE(viewer.open(first));
    viewer.trigger(ID_IMAGE_ROTATECW);
    ASSERT_TRUE(viewer.player().IsModified());
    EXPECT_TRUE(viewer.enabled(ID_IMAGE_RELOAD));

    // The No answer is queued before the open that raises the save prompt.
    viewer.dialogs().answerMessage(IDNO);
    ASSERT_TRUE(viewer.open(second));
    EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList{QStringLiteral("Save changes?")});
    EXPECT_FALSE(viewer.player().IsModified());
    EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
    EXPECT_EQ(viewer.player().ImageWidth(), 20);
    // Answering No leaves the file on disk byte for byte as it was.
    EXPECT_EQ(ReadAll(first), bytes);

    // Unchanged pictures are not asked about.
    viewer.dialogs().clear();
    ASSERT_TRUE(viewer.open(first));
    EXPECT_EQ(viewer.player().ImageWidth(), 64);
    EXPECT_TRUE(viewer.dialogs().messageTexts().isEmpty());
}

TEST(ViewerPane, ReloadAndCloseThroughTheCommands)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString path = WritePng(folder, QStringLiteral("p.png"), Gradient(64, 48));
    ASSERT_TRUE(viewer.open(path));
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_NAME), QStringLiteral("p.png"));
    viewer.trigger(ID_IMAGE_GREYSCALE);
    // The queued No answers any prompt the reload raises, so the greyscale edit is dropped rather
    // than written.
    viewer.dialogs().answerMessage(IDNO);
    viewer.trigger(ID_IMAGE_RELOAD);
    EXPECT_EQ(viewer.player().ShownImage(), Gradient(64, 48));
    EXPECT_FALSE(viewer.player().IsModified());

    viewer.trigger(ID_FILE_CLOSEMEDIA);
    EXPECT_TRUE(viewer.player().IsEmpty());
    EXPECT_TRUE(viewer.started.app().m_strDocName.isEmpty());
    // With nothing open, the geometry indicator is empty and the title is the one for no document.
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QString());
    EXPECT_EQ(viewer.frame().windowTitle(), MainFrameTitle(QString()));
    EXPECT_FALSE(viewer.enabled(ID_FILE_CLOSEMEDIA));
    EXPECT_EQ(QColor(viewer.grab().pixel(200, 150)), Background());
}

TEST(ViewerPane, FullWindowHidesTheTreeAndTheListAndComesBack)
{
    ViewerFixture viewer;
    TempFolder folder;
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("p.png"), Gradient(64, 48))));
    CPlayer &player = viewer.player();
    const int widthBefore = player.width();
    // A double-click on the picture switches to full window, widening the pane.
    QTest::mouseDClick(&player, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    ProcessEvents();
    EXPECT_TRUE(player.m_bFullWindow);
    EXPECT_GT(player.width(), widthBefore);
    // The action's checked state is only refreshed by UpdateCommandUI, so it is called before
    // reading it.
    viewer.frame().UpdateCommandUI();
    EXPECT_TRUE(viewer.frame().Action(ID_IMAGE_FULLWINDOW)->isChecked());
    // The same command switches back, and the pane returns to its earlier width.
    viewer.trigger(ID_IMAGE_FULLWINDOW);
    EXPECT_FALSE(player.m_bFullWindow);
    EXPECT_EQ(player.width(), widthBefore);
}
