#include "panes/viewer/viewergeometry.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase
{
    const char *what;
    int width, height, areaWidth, areaHeight, border;
    bool fit;
    DisplayLayout expected;
};

} // namespace

TEST(ViewerLayout, FittedAndActualSize)
{
    const LayoutCase cases[] = {
        // The width limits: the border comes off the width only.
        {"small, fit on", 100, 50, 400, 300, 5, true, {5, 52, 390, 195}},
        {"small, fit off", 100, 50, 400, 300, 5, false, {150, 125, 100, 50}},
        // A tie of the two ratios counts as the width limiting.
        {"large, fit on", 2000, 1500, 400, 300, 5, true, {5, 4, 390, 292}},
        // At actual size through a window of the area less the border.
        {"large, fit off", 2000, 1500, 400, 300, 5, false, {5, 5, 390, 290}},
        // The height limits: the border comes off the height only.
        {"tall, fit on", 300, 600, 400, 300, 5, true, {127, 5, 145, 290}},
        {"exact fit, fit off", 390, 290, 400, 300, 5, false, {5, 5, 390, 290}},
        {"one pixel too wide, fit off", 391, 100, 400, 300, 5, false, {5, 100, 390, 100}},
        {"empty area", 100, 50, 0, 0, 5, true, {0, 0, 0, 0}},
    };
    for (const LayoutCase &c : cases) {
        const DisplayLayout layout
            = ComputeDisplayLayout(c.width, c.height, c.areaWidth, c.areaHeight, c.border, c.fit);
        EXPECT_EQ(layout.left, c.expected.left) << c.what;
        EXPECT_EQ(layout.top, c.expected.top) << c.what;
        EXPECT_EQ(layout.width, c.expected.width) << c.what;
        EXPECT_EQ(layout.height, c.expected.height) << c.what;
    }
}

TEST(ViewerLayout, StatusText)
{
    EXPECT_EQ(GeometryStatusText(100, 50, 390, 195), QStringLiteral("100x50->390x195"));
}

TEST(ViewerGeometry, PanningStaysInsideThePicture)
{
    ViewerGeometry geometry;
    geometry.SetImageSize(2000, 1500);
    geometry.LayOut(400, 300, 5, false);
    EXPECT_TRUE(geometry.CanPan(false));
    EXPECT_FALSE(geometry.CanPan(true));
    // Dragging right by 10 pixels moves the view left, never beyond column 0.
    geometry.Pan(-10, 0);
    geometry.ClampScroll();
    EXPECT_EQ(geometry.ScrollX(), 0);
    geometry.Pan(10, 7);
    geometry.ClampScroll();
    EXPECT_EQ(geometry.ScrollX(), 10);
    EXPECT_EQ(geometry.ScrollY(), 7);
    geometry.Pan(100000, 100000);
    geometry.ClampScroll();
    EXPECT_EQ(geometry.ScrollX(), 2000 - 390);
    EXPECT_EQ(geometry.ScrollY(), 1500 - 290);
    // A new picture starts at its top-left corner; an edit keeps the offsets.
    geometry.ChangeImageSize(1000, 1000);
    EXPECT_EQ(geometry.ScrollX(), 2000 - 390);
    geometry.SetImageSize(1000, 1000);
    EXPECT_EQ(geometry.ScrollX(), 0);
}

TEST(ViewerGeometry, LayoutReportsAChangeOfTheAvailableWidth)
{
    ViewerGeometry geometry;
    geometry.SetImageSize(100, 50);
    EXPECT_TRUE(geometry.LayOut(400, 300, 5, true));
    EXPECT_FALSE(geometry.LayOut(400, 200, 5, true));
    EXPECT_TRUE(geometry.LayOut(401, 200, 5, true));
}

namespace {

// A 195 × 100 picture fitted into 400 × 300: shown twice enlarged at (5, 50).
ViewerGeometry TwiceEnlarged()
{
    ViewerGeometry geometry;
    geometry.SetImageSize(195, 100);
    geometry.LayOut(400, 300, 5, true);
    return geometry;
}

} // namespace

TEST(ViewerGeometry, CropSelectionSnapsToTheImageGrid)
{
    const ViewerGeometry geometry = TwiceEnlarged();
    ASSERT_EQ(geometry.DisplayRect(), QRect(5, 50, 390, 200));
    EXPECT_DOUBLE_EQ(geometry.Scale(), 2.0);
    // Presses land on even offsets from the display origin.
    EXPECT_EQ(geometry.SnapPoint(QPoint(5 + 21, 50 + 10)), QPoint(5 + 22, 50 + 10));
    EXPECT_EQ(geometry.SnapPoint(QPoint(5 + 20, 50 + 13)), QPoint(5 + 20, 50 + 14));
    // The far edges snap as well, one past the grid line.
    const EdgeRect tracked = geometry.TrackRect(EdgeRect{25, 60, 123, 108});
    EXPECT_EQ(tracked, (EdgeRect{25, 60, 124, 109}));
    EXPECT_EQ(geometry.CropStatusText(tracked), QStringLiteral("(10,5)  50x25"));
    // Clamped to the picture, whatever the direction of the drag.
    const EdgeRect wild = geometry.TrackRect(EdgeRect{300, 260, -40, 10});
    EXPECT_EQ(wild.left, 300);
    EXPECT_EQ(wild.right, 5 + 1);
    EXPECT_EQ(wild.top, 250);
    EXPECT_EQ(wild.bottom, 50 + 1);
}

TEST(ViewerGeometry, ReducedPictureSnapsWithoutMovingFarEdges)
{
    ViewerGeometry geometry;
    geometry.SetImageSize(2000, 1500);
    geometry.LayOut(400, 300, 5, true);
    EXPECT_EQ(geometry.TrackRect(EdgeRect{10, 10, 101, 101}), (EdgeRect{10, 10, 101, 101}));
}

TEST(ViewerGeometry, CropRectangleToImagePixels)
{
    const ViewerGeometry geometry = TwiceEnlarged();
    // A 100 × 50 rectangle 20 pane pixels right of the origin: left 10, 50 × 25.
    const CropBox box = geometry.CropToImage(EdgeRect{25, 50, 125, 100});
    EXPECT_EQ(box, (CropBox{10, 0, 60, 25}));
    // Dragged backwards it is the same rectangle.
    EXPECT_EQ(geometry.CropToImage(EdgeRect{125, 100, 25, 50}), box);
    // A selection snapped one pixel past the picture's far edges is held inside it.
    const CropBox edge = geometry.CropToImage(EdgeRect{5 + 380, 50 + 190, 5 + 391, 50 + 201});
    EXPECT_EQ(edge, (CropBox{190, 95, 195, 100}));
    // Nothing of the picture left: nothing to crop.
    EXPECT_TRUE(geometry.CropToImage(EdgeRect{0, 0, 5, 40}).IsEmpty());
}

// ---- zoom ----

TEST(ViewerZoom, StepsRunFromFivePercentToSixteenHundred)
{
    struct Row
    {
        double from;
        int direction;
        double to;
    } rows[] = {
        {1.0, +1, 1.5}, {1.0, -1, 0.67}, {1.5, -1, 1.0}, {0.195, +1, 0.20}, {0.195, -1, 0.15},
        {0.05, -1, 0.05}, {0.04, +1, 0.05}, {16.0, +1, 16.0}, {12.0, +1, 16.0}, {3.9, +1, 4.0},
        {4.0, +1, 6.0}, {20.0, -1, 16.0},
    };
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(NextZoomStep(row.from, row.direction), row.to)
            << row.from << " " << row.direction;
    // Stepping up from the smallest reaches the largest in order, each step larger.
    double zoom = 0.05;
    int steps = 0;
    while (zoom < 16.0) {
        const double next = NextZoomStep(zoom, +1);
        ASSERT_GT(next, zoom);
        zoom = next;
        ++steps;
    }
    EXPECT_EQ(steps + 1, int(ZoomStepsPercent().size()));
}

TEST(ViewerZoom, ThePointUnderThePointerStaysPut)
{
    // A 2000 × 1500 picture fitted in 400 × 300 with border 5 (390 × 292 at 19.5 %).
    ViewerGeometry geometry;
    geometry.SetImageSize(2000, 1500);
    geometry.LayOut(400, 300, 5, true);
    ASSERT_EQ(geometry.DisplayRect(), QRect(5, 4, 390, 292));
    const QPoint pointer(300, 100);
    // The picture point under the pointer, in picture pixels.
    auto under = [&geometry](const QPoint &p) {
        const double zoom = geometry.EffectiveZoom();
        return QPointF((p.x() - geometry.Display().left + geometry.ScrollX()) / zoom,
            (p.y() - geometry.Display().top + geometry.ScrollY()) / zoom);
    };
    QPointF before = under(pointer);
    double previous = geometry.EffectiveZoom();
    for (double zoom : {0.5, 1.0, 4.0, 16.0, 2.0}) {
        geometry.ZoomAbout(zoom, pointer, 400, 300, 5);
        EXPECT_TRUE(geometry.IsZoomed());
        EXPECT_EQ(geometry.ZoomedWidth(), int(2000 * zoom));
        EXPECT_EQ(geometry.DisplayRect(), QRect(5, 5, 390, 290)) << zoom;
        const QPointF after = under(pointer);
        // Within one pixel of the coarser of the two zooms.
        const double pixel = 1.0 / std::min(previous, zoom) + 1e-9;
        EXPECT_NEAR(after.x(), before.x(), pixel) << zoom;
        EXPECT_NEAR(after.y(), before.y(), pixel) << zoom;
        EXPECT_TRUE(geometry.CanPan(true));
        before = after;
        previous = zoom;
    }
    EXPECT_EQ(geometry.StatusText(), QStringLiteral("200% 2000x1500->4000x3000"));
    // Panning stays inside the zoomed picture.
    geometry.Pan(100000, -100000);
    geometry.ClampScroll();
    EXPECT_EQ(geometry.ScrollX(), 4000 - 390);
    EXPECT_EQ(geometry.ScrollY(), 0);
    // Zoomed out below the pane the picture is centred, whole and not pannable.
    geometry.ZoomAbout(0.1, pointer, 400, 300, 5);
    EXPECT_EQ(geometry.DisplayRect(), QRect(100, 75, 200, 150));
    EXPECT_FALSE(geometry.CanPan(true));
    EXPECT_EQ(geometry.ScrollX(), 0);
    // A new picture starts unzoomed.
    geometry.SetImageSize(100, 50);
    EXPECT_FALSE(geometry.IsZoomed());
}

TEST(ViewerZoom, EnlargedPixelsAreWholeBlocks)
{
    QImage picture(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgb(x * 30, y * 40, 7));
    struct Row
    {
        double zoom;
        int scrollX;
        int scrollY;
    } rows[] = {{1.0, 0, 0}, {4.0, 0, 0}, {4.0, 3, 5}, {3.0, 1, 2}, {1.5, 2, 1}, {16.0, 17, 9}};
    for (const Row &row : rows) {
        const QImage part = NearestPart(picture, row.zoom, row.scrollX, row.scrollY, 9, 6);
        ASSERT_EQ(part.size(), QSize(9, 6));
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 9; ++x) {
                const int sx = std::min(6, int((x + row.scrollX) / row.zoom));
                const int sy = std::min(4, int((y + row.scrollY) / row.zoom));
                ASSERT_EQ(part.pixel(x, y), picture.pixel(sx, sy))
                    << row.zoom << " at " << x << "," << y;
            }
        }
    }
}
