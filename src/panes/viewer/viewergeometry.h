#pragma once

// The viewer pane's geometry as plain arithmetic: where the picture goes, how far a large
// picture is scrolled, and how the crop selection snaps to the image's pixel grid and maps to
// image pixels. Integers are pane or image pixels; scale factors are floating point and
// conversions truncate toward zero.

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

struct DisplayLayout
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The picture's place in an available area aw × ah with a border: fitted (enlarging small
// pictures when autoResize is on) or, with autoResize off, at actual size through a window no
// larger than the area less the border.
DisplayLayout ComputeDisplayLayout(
    int width, int height, int availableWidth, int availableHeight, int border, bool autoResize);

// A rectangle by its edges, [left, right) × [top, bottom), as the rubber band reports it
// (right may lie left of left while the user drags backwards).
struct EdgeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    EdgeRect Normalized() const;
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const EdgeRect &) const = default;
};
// The crop rectangle in image pixels.
using CropBox = EdgeRect;

// "%dx%d->%dx%d": image size, then display size.
QString GeometryStatusText(int width, int height, int displayWidth, int displayHeight);

// Zoom factors the wheel and the zoom keys step through, in per cent (5 % … 1600 %).
const std::vector<int> &ZoomStepsPercent();
// The next step up (direction > 0) or down from a factor that need not be a step itself;
// the ends hold.
double NextZoomStep(double zoom, int direction);
// The width × height pixels seen from (scrollX, scrollY) of the picture enlarged by zoom,
// each picture pixel a sharp block (nearest pixel, nothing blended).
QImage NearestPart(const QImage &picture, double zoom, int scrollX, int scrollY, int width,
    int height);

class ViewerGeometry
{
public:
    // A new picture (or video) size: aspect follows, the scroll offsets go back to 0.
    void SetImageSize(int width, int height);
    // An edit's new size: aspect follows, the scroll offsets stay.
    void ChangeImageSize(int width, int height);
    int ImageWidth() const { return m_width; }
    int ImageHeight() const { return m_height; }
    float Aspect() const { return m_aspect; }

    // The layout step of a paint. Returns true when the available width differs from the
    // previous layout's (the crop rectangle is then dropped).
    bool LayOut(int availableWidth, int availableHeight, int border, bool autoResize);
    DisplayLayout Display() const { return m_display; }
    QRect DisplayRect() const
    {
        return QRect(m_display.left, m_display.top, m_display.width, m_display.height);
    }
    bool DisplayIsImageSize() const
    {
        return m_display.width == m_width && m_display.height == m_height;
    }
    // The picture is copied 1:1 from the scroll offsets rather than scaled.
    bool CopiesOneToOne(bool autoResize) const
    {
        return !IsZoomed() && (!autoResize || DisplayIsImageSize());
    }
    // A large picture at actual size, or zoomed beyond the pane, can be dragged around.
    bool CanPan(bool autoResize) const
    {
        if (IsZoomed())
            return ZoomedWidth() > m_display.width || ZoomedHeight() > m_display.height;
        return !autoResize && !DisplayIsImageSize();
    }

    // Zoom: a factor of the picture's own size chosen by the user; 0 (none) keeps the fitted
    // or actual-size layout. While zoomed the scroll offsets are in zoomed pixels.
    bool IsZoomed() const { return m_zoom > 0.0; }
    double Zoom() const { return m_zoom; }
    void ClearZoom() { m_zoom = 0.0; }
    // The factor the picture is shown at now, zoomed or not.
    double EffectiveZoom() const;
    int ZoomedWidth() const;
    int ZoomedHeight() const;
    // Zooms to the factor keeping the picture point under the pane point where it is (as far
    // as the scroll range allows), then lays out for the area.
    void ZoomAbout(double zoom, const QPoint &point, int availableWidth, int availableHeight,
        int border);
    // The geometry pane's text: the part's text, followed by the factor while zoomed.
    QString StatusText() const;

    // Panning: the offsets move by the mouse's step backwards; ClampScroll keeps them inside.
    void Pan(int dx, int dy);
    void ClampScroll();
    int ScrollX() const { return m_scrollX; }
    int ScrollY() const { return m_scrollY; }

    // Crop selection, in pane pixels.
    // s: display width over image width.
    double Scale() const;
    // A press point snapped to the image's pixel grid.
    QPoint SnapPoint(const QPoint &point) const;
    // A tracked rectangle (any orientation) clamped to the display rectangle and, on an
    // enlarged picture, its right and bottom edges snapped to the grid.
    EdgeRect TrackRect(const EdgeRect &rect) const;
    // "(%d,%d)  %dx%d": the selection's left, top (relative to the display) and size in image
    // pixels.
    QString CropStatusText(const EdgeRect &rect) const;
    // The selection in image pixels, clamped to the picture; empty when nothing is left.
    CropBox CropToImage(const EdgeRect &rect) const;

private:
    int m_width = 0;
    int m_height = 0;
    float m_aspect = 1.0f;
    DisplayLayout m_display;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_lastAvailableWidth = -1;
    double m_zoom = 0.0;
    bool m_autoResize = true;
};
