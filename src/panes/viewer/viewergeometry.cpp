/*
 * Works out where and at what size the picture is drawn in the viewer pane, and maps pane
 * coordinates to picture pixels for zooming, panning, crop tracking and cropping.
 * ComputeDisplayLayout fits a picture into an area; ViewerGeometry keeps the picture size, zoom,
 * scroll offsets and the last layout in m_display. LayOut must run after a change of size or zoom,
 * because Scale, ClampScroll, SnapPoint, TrackRect and CropToImage all read m_display. NearestPart
 * draws the visible part of a zoomed picture, and NextZoomStep walks the fixed zoom steps.
 */
#include "panes/viewer/viewergeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The cast truncates toward zero, so a negative value moves up: -0.5 gives 0.
int Trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

DisplayLayout ComputeDisplayLayout(
    int width, int height, int availableWidth, int availableHeight, int border, bool autoResize)
{
    DisplayLayout layout;
    // A picture or area without a positive size gives the default-constructed layout.
    if (width <= 0 || height <= 0 || availableWidth <= 0 || availableHeight <= 0)
        return layout;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float rH = static_cast<float>(height) / static_cast<float>(availableHeight);
    const float rW = static_cast<float>(width) / static_cast<float>(availableWidth);
    // The larger ratio marks the limiting side. For an 800x600 picture in a 400x400 area, rH is
    // 1.5 and rW is 2, so width limits and r is 2.
    const float r = rH > rW ? rH : rW;
    const int innerWidth = availableWidth - 2 * border;
    const int innerHeight = availableHeight - 2 * border;
    // Auto-resize also enters this branch when the picture already fits, so small pictures are
    // enlarged too. In the 800x600 case with a border of 5, the width is 800/2 - 10 = 390 and the
    // height is Trunc(390 / 1.333) = 292.
    if (width > innerWidth || height > innerHeight || autoResize) {
        // The border comes off the limiting side only.
        if (rH > rW) {
            layout.height = Trunc(static_cast<float>(height) / r) - 2 * border;
            layout.width = Trunc(static_cast<float>(layout.height) * aspect);
        } else {
            layout.width = Trunc(static_cast<float>(width) / r) - 2 * border;
            layout.height = Trunc(static_cast<float>(layout.width) / aspect);
        }
    } else {
        layout.width = width;
        layout.height = height;
    }
    // Without auto-resize, the scaled size is replaced by the picture's own size, cut to the inner
    // area.
    if (!autoResize) {
        // A large picture at actual size, through a window of the area's size.
        layout.width = std::min(width, innerWidth);
        layout.height = std::min(height, innerHeight);
    }
    // A border wider than the area would leave negative sizes.
    layout.width = std::max(0, layout.width);
    layout.height = std::max(0, layout.height);
    // The picture is centred; integer division drops the odd pixel.
    layout.left = (availableWidth - layout.width) / 2;
    layout.top = (availableHeight - layout.height) / 2;
    return layout;
}

QString GeometryStatusText(int width, int height, int displayWidth, int displayHeight)
{
    // For example "800x600->390x292".
    return QStringLiteral("%1x%2->%3x%4").arg(width).arg(height).arg(displayWidth).arg(
        displayHeight);
}

EdgeRect EdgeRect::Normalized() const
{
    EdgeRect rect = *this;
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    return rect;
}

// This is for a new picture: zoom and scroll are reset, whereas ChangeImageSize keeps them.
void ViewerGeometry::SetImageSize(int width, int height)
{
    ChangeImageSize(width, height);
    m_zoom = 0.0;
    m_scrollX = 0;
    m_scrollY = 0;
}

void ViewerGeometry::ChangeImageSize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // An aspect of 1 stands in for a zero height, so the division is never by zero.
    m_aspect = m_height > 0 ? static_cast<float>(m_width) / static_cast<float>(m_height) : 1.0f;
}

// Returns whether the available width differs from the previous call.
bool ViewerGeometry::LayOut(int availableWidth, int availableHeight, int border, bool autoResize)
{
    m_display = ComputeDisplayLayout(
        m_width, m_height, availableWidth, availableHeight, border, autoResize);
    // The zoomed window replaces the fitted layout only when that layout is non-empty, and it is
    // at least one pixel on each side.
    if (IsZoomed() && m_display.width > 0 && m_display.height > 0) {
        // The zoomed picture, through a window no larger than the area less the border.
        m_display.width = std::min(ZoomedWidth(), std::max(1, availableWidth - 2 * border));
        m_display.height = std::min(ZoomedHeight(), std::max(1, availableHeight - 2 * border));
        m_display.left = (availableWidth - m_display.width) / 2;
        m_display.top = (availableHeight - m_display.height) / 2;
    }
    // This is remembered for EffectiveZoom, which treats the actual-size mode as a zoom of 1.
    m_autoResize = autoResize;
    const bool widthChanged = availableWidth != m_lastAvailableWidth;
    m_lastAvailableWidth = availableWidth;
    return widthChanged;
}

// No limit is applied here; ClampScroll keeps the offsets in range afterwards.
void ViewerGeometry::Pan(int dx, int dy)
{
    m_scrollX += dx;
    m_scrollY += dy;
}

void ViewerGeometry::ClampScroll()
{
    const int width = IsZoomed() ? ZoomedWidth() : m_width;
    const int height = IsZoomed() ? ZoomedHeight() : m_height;
    // The offset runs from 0 to the content size minus the window. A 1600-pixel zoomed width in a
    // 390-pixel window allows 0 to 1210.
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, width - m_display.width));
    m_scrollY = std::clamp(m_scrollY, 0, std::max(0, height - m_display.height));
}

// Unzoomed, this is the display-to-picture width ratio, which is below 1 at actual size behind a
// smaller window, unlike EffectiveZoom.
double ViewerGeometry::Scale() const
{
    if (IsZoomed())
        return m_zoom;
    return m_width > 0 ? static_cast<double>(m_display.width) / m_width : 1.0;
}

double ViewerGeometry::EffectiveZoom() const
{
    if (IsZoomed())
        return m_zoom;
    if (m_width <= 0 || m_display.width <= 0)
        return 1.0;
    // At actual size, also through a smaller window, the picture is at its own size.
    if (!m_autoResize)
        return 1.0;
    return static_cast<double>(m_display.width) / m_width;
}

int ViewerGeometry::ZoomedWidth() const
{
    return std::max(1, static_cast<int>(std::lround(m_width * m_zoom)));
}

int ViewerGeometry::ZoomedHeight() const
{
    return std::max(1, static_cast<int>(std::lround(m_height * m_zoom)));
}

void ViewerGeometry::ZoomAbout(
    double zoom, const QPoint &point, int availableWidth, int availableHeight, int border)
{
    if (m_width <= 0 || m_height <= 0 || zoom <= 0.0)
        return;
    // The scale before the change converts the pane point to picture coordinates u and v.
    const double before = EffectiveZoom();
    // The picture point under the pane point, in picture pixels.
    const double u = (point.x() - m_display.left + m_scrollX) / before;
    const double v = (point.y() - m_display.top + m_scrollY) / before;
    m_zoom = zoom;
    // After the new layout, the scroll is chosen so that the same picture point stays under the
    // pane point. If u is 200, the new zoom is 1.0 and the point is 100 pixels right of
    // display.left, scrollX becomes 100.
    LayOut(availableWidth, availableHeight, border, true);
    m_scrollX = static_cast<int>(std::lround(u * zoom - (point.x() - m_display.left)));
    m_scrollY = static_cast<int>(std::lround(v * zoom - (point.y() - m_display.top)));
    ClampScroll();
}

QString ViewerGeometry::StatusText() const
{
    if (!IsZoomed())
        return GeometryStatusText(m_width, m_height, m_display.width, m_display.height);
    // The zoom leads: the pane is sized for the unzoomed text and cuts what does not fit.
    return QStringLiteral("%1% ").arg(std::lround(m_zoom * 100.0))
        + GeometryStatusText(m_width, m_height, ZoomedWidth(), ZoomedHeight());
}

const std::vector<int> &ZoomStepsPercent()
{
    // Percentages in ascending order, which NextZoomStep relies on.
    static const std::vector<int> steps
        = {5, 10, 15, 20, 25, 33, 50, 67, 100, 150, 200, 300, 400, 600, 800, 1200, 1600};
    return steps;
}

double NextZoomStep(double zoom, int direction)
{
    const std::vector<int> &steps = ZoomStepsPercent();
    const double percent = zoom * 100.0;
    if (direction > 0) {
        for (int step : steps) {
            // The small tolerance keeps a zoom already on a step, even with floating-point noise,
            // from returning that same step. At 100% the step up is 150% and the step down is 67%;
            // past either end, the end step is returned.
            if (step > percent * 1.0001)
                return step / 100.0;
        }
        return steps.back() / 100.0;
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it < percent * 0.9999)
            return *it / 100.0;
    }
    return steps.front() / 100.0;
}

QImage NearestPart(
    const QImage &picture, double zoom, int scrollX, int scrollY, int width, int height)
{
    if (picture.isNull() || zoom <= 0.0 || width <= 0 || height <= 0)
        return {};
    // RGB32 lets each scan line be read directly as QRgb values.
    const QImage source = picture.format() == QImage::Format_RGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    QImage part(width, height, QImage::Format_RGB32);
    // Pane pixels that fall left of or above the picture because of a negative scroll keep this
    // black. Past the right or bottom edge, the last column or row is repeated.
    part.fill(Qt::black);
    // Which picture column each pane column shows, found once for all rows.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] = std::min(source.width() - 1,
            static_cast<int>(std::floor((x + scrollX) / zoom)));
    for (int y = 0; y < height; ++y) {
        const int row = std::min(source.height() - 1,
            static_cast<int>(std::floor((y + scrollY) / zoom)));
        if (row < 0)
            continue;
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(row));
        auto *out = reinterpret_cast<QRgb *>(part.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (columns[std::size_t(x)] >= 0)
                out[x] = in[columns[std::size_t(x)]];
        }
    }
    return part;
}

namespace {

// One coordinate on the image's pixel grid: the offset from the display origin rounded to a
// whole image pixel and turned back into pane pixels.
int SnapOffset(int offset, double s, int k)
{
    // t is the offset plus half a pane pixel per image pixel, u is that offset in whole image
    // pixels, and the result is u converted back to pane pixels. At scale 2 (k = 2000), offset 5
    // gives t = 6, u = 3 and a result of 6, while offset 4 gives t = 5, u = 2 and a result of 4.
    const int t = Trunc(offset + 0.5 * s);
    const int u = Trunc(1000.0 * t / k);
    return Trunc(u * k * 0.001);
}

} // namespace

QPoint ViewerGeometry::SnapPoint(const QPoint &point) const
{
    const double s = Scale();
    // k is at least 1, so a tiny scale cannot make SnapOffset divide by zero.
    const int k = std::max(1, Trunc(1000.0 * s));
    const int x = Trunc(SnapOffset(point.x() - m_display.left, s, k) + m_display.left);
    const int y = Trunc(SnapOffset(point.y() - m_display.top, s, k) + m_display.top);
    return QPoint(x, y);
}

EdgeRect ViewerGeometry::TrackRect(const EdgeRect &rect) const
{
    const int right = m_display.left + m_display.width;
    const int bottom = m_display.top + m_display.height;
    EdgeRect out;
    // Every edge is clamped to the displayed picture.
    out.left = std::clamp(rect.left, m_display.left, right);
    out.right = std::clamp(rect.right, m_display.left, right);
    out.top = std::clamp(rect.top, m_display.top, bottom);
    out.bottom = std::clamp(rect.bottom, m_display.top, bottom);
    const double s = Scale();
    if (s > 1.0) {
        // An enlarged picture: the far edges land on whole image pixels too.
        const int k = std::max(1, Trunc(1000.0 * s));
        // The added 1 puts the far edge just past the snapped image pixel, so that pixel is
        // included.
        out.right = m_display.left + SnapOffset(out.right - m_display.left, s, k) + 1;
        out.bottom = m_display.top + SnapOffset(out.bottom - m_display.top, s, k) + 1;
    }
    return out;
}

QString ViewerGeometry::CropStatusText(const EdgeRect &rect) const
{
    const double s = Scale();
    // Converts a pane length to picture pixels, rounding a positive value half up; abs keeps a
    // rectangle dragged up or left reporting a positive size.
    auto image = [s](int v) { return Trunc(v / s + 0.5); };
    return QStringLiteral("(%1,%2)  %3x%4")
        .arg(image(rect.left - m_display.left))
        .arg(image(rect.top - m_display.top))
        .arg(image(std::abs(rect.Width())))
        .arg(image(std::abs(rect.Height())));
}

CropBox ViewerGeometry::CropToImage(const EdgeRect &paneRect) const
{
    CropBox box;
    if (m_display.width <= 0 || m_width <= 0 || m_height <= 0)
        return box;
    const EdgeRect rect = paneRect.Normalized();
    // q is picture pixels per pane pixel. For an 800-wide picture shown 390 wide, q is about 2.05.
    const float q = static_cast<float>(m_width) / static_cast<float>(m_display.width);
    box.left = Trunc((rect.left - m_display.left) * q + 0.5f);
    // The right edge is computed as left plus the rounded width, so the rounding of the two edges
    // cannot change the width on its own.
    box.right = box.left + Trunc((rect.right - rect.left) * q + 0.5f);
    box.top = Trunc((rect.top - m_display.top) * q + 0.5f);
    box.bottom = box.top + Trunc((rect.bottom - rect.top) * q + 0.5f);
    // The snapped edges can reach one pixel past the picture: keep inside it.
    box.left = std::clamp(box.left, 0, m_width);
    box.right = std::clamp(box.right, 0, m_width);
    box.top = std::clamp(box.top, 0, m_height);
    box.bottom = std::clamp(box.bottom, 0, m_height);
    // An empty box is returned as a default CropBox rather than as its clamped coordinates.
    if (box.IsEmpty())
        return CropBox{};
    return box;
}
