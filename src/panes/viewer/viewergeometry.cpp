#include "panes/viewer/viewergeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int Trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

DisplayLayout ComputeDisplayLayout(
    int width, int height, int availableWidth, int availableHeight, int border, bool autoResize)
{
    DisplayLayout layout;
    if (width <= 0 || height <= 0 || availableWidth <= 0 || availableHeight <= 0)
        return layout;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float rH = static_cast<float>(height) / static_cast<float>(availableHeight);
    const float rW = static_cast<float>(width) / static_cast<float>(availableWidth);
    const float r = rH > rW ? rH : rW;
    const int innerWidth = availableWidth - 2 * border;
    const int innerHeight = availableHeight - 2 * border;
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
    if (!autoResize) {
        // A large picture at actual size, through a window of the area's size.
        layout.width = std::min(width, innerWidth);
        layout.height = std::min(height, innerHeight);
    }
    layout.width = std::max(0, layout.width);
    layout.height = std::max(0, layout.height);
    layout.left = (availableWidth - layout.width) / 2;
    layout.top = (availableHeight - layout.height) / 2;
    return layout;
}

QString GeometryStatusText(int width, int height, int displayWidth, int displayHeight)
{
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

void ViewerGeometry::SetImageSize(int width, int height)
{
    ChangeImageSize(width, height);
    m_scrollX = 0;
    m_scrollY = 0;
}

void ViewerGeometry::ChangeImageSize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_aspect = m_height > 0 ? static_cast<float>(m_width) / static_cast<float>(m_height) : 1.0f;
}

bool ViewerGeometry::LayOut(int availableWidth, int availableHeight, int border, bool autoResize)
{
    m_display = ComputeDisplayLayout(
        m_width, m_height, availableWidth, availableHeight, border, autoResize);
    const bool widthChanged = availableWidth != m_lastAvailableWidth;
    m_lastAvailableWidth = availableWidth;
    return widthChanged;
}

void ViewerGeometry::Pan(int dx, int dy)
{
    m_scrollX += dx;
    m_scrollY += dy;
}

void ViewerGeometry::ClampScroll()
{
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, m_width - m_display.width));
    m_scrollY = std::clamp(m_scrollY, 0, std::max(0, m_height - m_display.height));
}

double ViewerGeometry::Scale() const
{
    return m_width > 0 ? static_cast<double>(m_display.width) / m_width : 1.0;
}

namespace {

// One coordinate on the image's pixel grid: the offset from the display origin rounded to a
// whole image pixel and turned back into pane pixels.
int SnapOffset(int offset, double s, int k)
{
    const int t = Trunc(offset + 0.5 * s);
    const int u = Trunc(1000.0 * t / k);
    return Trunc(u * k * 0.001);
}

} // namespace

QPoint ViewerGeometry::SnapPoint(const QPoint &point) const
{
    const double s = Scale();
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
    out.left = std::clamp(rect.left, m_display.left, right);
    out.right = std::clamp(rect.right, m_display.left, right);
    out.top = std::clamp(rect.top, m_display.top, bottom);
    out.bottom = std::clamp(rect.bottom, m_display.top, bottom);
    const double s = Scale();
    if (s > 1.0) {
        // An enlarged picture: the far edges land on whole image pixels too.
        const int k = std::max(1, Trunc(1000.0 * s));
        out.right = m_display.left + SnapOffset(out.right - m_display.left, s, k) + 1;
        out.bottom = m_display.top + SnapOffset(out.bottom - m_display.top, s, k) + 1;
    }
    return out;
}

QString ViewerGeometry::CropStatusText(const EdgeRect &rect) const
{
    const double s = Scale();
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
    const float q = static_cast<float>(m_width) / static_cast<float>(m_display.width);
    box.left = Trunc((rect.left - m_display.left) * q + 0.5f);
    box.right = box.left + Trunc((rect.right - rect.left) * q + 0.5f);
    box.top = Trunc((rect.top - m_display.top) * q + 0.5f);
    box.bottom = box.top + Trunc((rect.bottom - rect.top) * q + 0.5f);
    // The snapped edges can reach one pixel past the picture: keep inside it.
    box.left = std::clamp(box.left, 0, m_width);
    box.right = std::clamp(box.right, 0, m_width);
    box.top = std::clamp(box.top, 0, m_height);
    box.bottom = std::clamp(box.bottom, 0, m_height);
    if (box.IsEmpty())
        return CropBox{};
    return box;
}
