#pragma once

// The edits of the shown image with undo and redo many steps deep: the pictures before and
// after each operation, and which of them is shown (the one-level undo is the first of these
// steps). Every operation works on an RGB copy of the shown bitmap through one imaging-library
// call and gives the new bitmap. A failed operation leaves the shown picture as it was.

#include "imaging/codecs/imglib.h"
#include "panes/viewer/viewergeometry.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <vector>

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

// How far back undo reaches: up to kMaxUndoSteps steps, fewer when the kept pictures would take
// more than kUndoBudgetBytes (at 3 bytes a pixel, a 12-megapixel photo keeps 44 steps, a
// 24-megapixel one 22); the step just made can always be undone.
inline constexpr int kMaxUndoSteps = 50;
inline constexpr std::size_t kUndoBudgetBytes = std::size_t(3) << 29;

class ImageEdit
{
public:
    // Runs the operation on the shown bitmap. On success *result is the new bitmap, which is
    // shown from now on; the pictures undone before it are forgotten. On failure returns
    // false with an imaging-library error code in *error; the shown picture stays, and the
    // undo history is gone.
    bool Apply(EditOperation operation, const QImage &shown, const EditParameters &parameters,
        QImage *result, int *error);
    // The bitmap one step back (undo) or forward (redo); null on failure, when nothing
    // changes.
    QImage Undo(int *error = nullptr);
    QImage Redo(int *error = nullptr);
    bool CanUndo() const { return m_shown > 0 && m_shown < m_states.size(); }
    bool CanRedo() const { return m_shown + 1 < m_states.size(); }
    // Steps that undo can go back, and redo forward.
    int UndoSteps() const { return CanUndo() ? int(m_shown) : 0; }
    int RedoSteps() const { return CanRedo() ? int(m_states.size() - m_shown - 1) : 0; }
    // Bytes of pixels the history holds, and the most it may hold.
    std::size_t HeldBytes() const;
    void SetBudget(std::size_t bytes) { m_budget = bytes; }
    // Forgets the history (a new picture was loaded or pasted).
    void Release();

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
    struct State
    {
        RgbImage image;
        History history;
    };
    const History &Shown() const
    {
        return m_states.empty() ? m_baseHistory : m_states[m_shown].history;
    }
    bool MakeResult(EditOperation operation, const EditParameters &parameters,
        const RgbImage &before, RgbImage &after);
    // Drops the oldest pictures beyond the step and memory bounds.
    void Trim();

    // The pictures from the oldest kept to the newest; m_shown is the one on screen.
    std::vector<State> m_states;
    std::size_t m_shown = 0;
    History m_baseHistory; // the shown picture's record while no history is held
    std::size_t m_budget = kUndoBudgetBytes;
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
