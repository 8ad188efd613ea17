#pragma once

// The edits of the shown image with one level of undo and redo: the image before the last
// operation and the image after it, and which of the two is shown. Every operation works on an
// RGB copy of the shown bitmap through one imaging-library call and gives the new bitmap.
// A failed operation leaves the shown picture as it was.

#include "imaging/codecs/imglib.h"
#include "panes/viewer/viewergeometry.h"

#include <QImage>
#include <QSize>

enum class EditOperation {
    RotateCw,
    Rotate180,
    RotateAcw,
    Crop,
    Resize,
    Sharpen,
    Blur,
    Brighter,
    Darker,
    MoreContrast,
    LessContrast,
    GreyScale,
};

struct EditParameters
{
    CropBox crop; // Crop: the part to keep, in image pixels
    QSize size; // Resize: the new size
};

class ImageEdit
{
public:
    // Runs the operation on the shown bitmap. On success *result is the new bitmap and the
    // after buffer is shown. On failure returns false with an imaging-library error code in
    // *error; the shown picture stays, and the undo state is gone.
    bool Apply(EditOperation operation, const QImage &shown, const EditParameters &parameters,
        QImage *result, int *error);
    // The bitmap of the previous image (undo) or of the newer one (redo); null on failure,
    // when nothing changes.
    QImage Undo(int *error = nullptr);
    QImage Redo(int *error = nullptr);
    bool CanUndo() const { return !m_before.isNull() && m_showsAfter; }
    bool CanRedo() const { return !m_after.isNull() && !m_showsAfter; }
    bool ShowsAfter() const { return m_showsAfter; }
    // Forgets both images (a new picture was loaded or pasted).
    void Release();

    const RgbImage &Before() const { return m_before; }
    const RgbImage &After() const { return m_after; }

    // Whether every edit of the shown picture since it was loaded is a rotation, and the net
    // number of clockwise quarter turns (0 … 3), undo and redo included.
    bool OnlyRotatedSinceLoad() const { return Shown().onlyRotated; }
    int QuarterTurnsSinceLoad() const { return Shown().quarterTurns; }
    // The shown picture was saved over the loaded file: the turns count from it from now on.
    void ShownWasSaved();

private:
    struct History
    {
        bool onlyRotated = true;
        int quarterTurns = 0;
    };
    const History &Shown() const { return m_showsAfter ? m_afterHistory : m_beforeHistory; }
    bool MakeResult(EditOperation operation, const EditParameters &parameters, RgbImage &after);

    RgbImage m_before;
    RgbImage m_after;
    bool m_showsAfter = false;
    History m_beforeHistory;
    History m_afterHistory;
};

// The resize dialog's arithmetic: the size and percentage that follow from one field.
// A fixed other side (not 0) keeps that side; 0 keeps the proportions. Percent is of the width,
// rounded; 0 when the sides no longer share one percentage.
inline constexpr int kMaxResizeSide = 30000;
inline constexpr int kMaxResizePercent = 1000;
struct ResizeChoice
{
    QSize size;
    int percent = 0;
};
ResizeChoice ResizeForWidth(const QSize &original, int width, int fixedHeight);
ResizeChoice ResizeForHeight(const QSize &original, int height, int fixedWidth);
ResizeChoice ResizeForPercent(const QSize &original, int percent);

// The net clockwise quarter turns an operation adds; -1 for an operation that is no rotation.
int QuarterTurnsOf(EditOperation operation);
