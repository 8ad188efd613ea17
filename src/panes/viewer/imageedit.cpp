/*
 * Keeps the undo history of picture edits as RGB buffers, with an index m_shown for the one on
 * screen. Apply converts the screen's bitmap and has MakeResult build the result with the Img
 * routines. It then stores the before and after states and cuts older ones with Trim to the step
 * limit and the byte budget. Undo and Redo convert a neighbouring state back to a bitmap and move
 * m_shown only when that works. Each state's History records whether it differs from the saved
 * file only by quarter turns; ShownWasSaved rebases that on the shown picture. The Resize
 * functions compute a target size and the matching percentage.
 */
#include "panes/viewer/imageedit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// On bad_alloc the image is emptied and the last error set to memory.
bool Allocate(RgbImage &image, int width, int height)
{
    try {
        image = RgbImage(width, height);
    } catch (const std::bad_alloc &) {
        image = RgbImage();
        ImgSetLastError(IMG_ERR_MEMORY);
        return false;
    }
    return true;
}

// A copy of the buffer; false when memory runs out.
bool CopyInto(RgbImage &target, const RgbImage &source)
{
    if (!Allocate(target, source.width, source.height))
        return false;
    std::memcpy(target.data(), source.data(), source.pixels.size());
    return true;
}

// The error is cleared first, so a null bitmap reports the conversion's own error, or memory when
// it set none.
QImage ToBitmap(const RgbImage &image, int *error)
{
    ImgSetLastError(IMG_NO_ERROR);
    QImage bitmap;
    if (!image.isNull())
        bitmap = ImgRgbToBitmap(image.data(), image.width, image.height);
    else
        ImgSetLastError(IMG_ERR_BAD_PARAM);
    if (bitmap.isNull() && error)
        *error = ImgLastError() != IMG_NO_ERROR ? ImgLastError() : IMG_ERR_MEMORY;
    return bitmap;
}

} // namespace

namespace {

int Side(double value)
{
    // Rounded, then held to 1..kMaxResizeSide.
    return std::clamp(int(std::lround(value)), 1, kMaxResizeSide);
}

int PercentOf(const QSize &original, const QSize &size)
{
    if (original.width() <= 0 || original.height() <= 0)
        return 0;
    // For example, 800x600 to 400x300 gives 50, since 50% of 600 is 300; 400x310 gives 0, and so
    // does a percentage outside 1..kMaxResizePercent.
    const int percent = int(std::lround(100.0 * size.width() / original.width()));
    if (percent < 1 || percent > kMaxResizePercent)
        return 0;
    // Only when the other side is that percentage too (within its rounding).
    const int height = Side(original.height() * percent / 100.0);
    return std::abs(height - size.height()) <= 1 ? percent : 0;
}

} // namespace

ResizeChoice ResizeForWidth(const QSize &original, int width, int fixedHeight)
{
    ResizeChoice choice;
    const int w = std::clamp(width, 1, kMaxResizeSide);
    // The height follows the aspect unless a fixed height is given; for example, 800x600 at width
    // 400 gives 400x300 and percent 50. With no original width and no fixed height the height is
    // 1.
    const int h = fixedHeight > 0 || original.width() <= 0
        ? std::max(1, fixedHeight)
        : Side(double(w) * original.height() / original.width());
    choice.size = QSize(w, h);
    choice.percent = PercentOf(original, choice.size);
    return choice;
}

ResizeChoice ResizeForHeight(const QSize &original, int height, int fixedWidth)
{
    ResizeChoice choice;
    const int h = std::clamp(height, 1, kMaxResizeSide);
    // As for the width: 800x600 at height 300 gives width 400; with no original height and no
    // fixed width the width is 1.
    const int w = fixedWidth > 0 || original.height() <= 0
        ? std::max(1, fixedWidth)
        : Side(double(h) * original.width() / original.height());
    choice.size = QSize(w, h);
    choice.percent = PercentOf(original, choice.size);
    return choice;
}

ResizeChoice ResizeForPercent(const QSize &original, int percent)
{
    ResizeChoice choice;
    // The clamped percentage is kept even where Side has clamped a side.
    const int p = std::clamp(percent, 1, kMaxResizePercent);
    choice.size = QSize(Side(original.width() * p / 100.0), Side(original.height() * p / 100.0));
    choice.percent = p;
    return choice;
}

int QuarterTurnsOf(EditOperation operation)
{
    // Clockwise quarter turns; -1 for any operation that is not a rotation.
    switch (operation) {
    case EditOperation::RotateCw:
        return 1;
    case EditOperation::Rotate180:
        return 2;
    case EditOperation::RotateAcw:
        return 3;
    default:
        return -1;
    }
}

void ImageEdit::Release()
{
    m_states.clear();
    m_shown = 0;
    m_baseHistory = History();
}

std::size_t ImageEdit::HeldBytes() const
{
    // Copies emptied during Apply count as 0 bytes.
    std::size_t bytes = 0;
    for (const State &state : m_states)
        bytes += state.image.pixels.size();
    return bytes;
}

void ImageEdit::ShownWasSaved()
{
    const History shown = Shown();
    // Every other picture is as far from the file as it was from the shown one: turns, or
    // something no turn makes.
    for (State &state : m_states) {
        // For example, with the shown picture at 1 turn, a state at 3 turns becomes (3 - 1 + 4) %
        // 4 = 2.
        if (state.history.onlyRotated && shown.onlyRotated)
            state.history.quarterTurns = (state.history.quarterTurns - shown.quarterTurns + 4) % 4;
        else
            state.history.onlyRotated = false;
    }
    if (m_states.empty())
        m_baseHistory = History();
    else
        m_states[m_shown].history = History();
}

void ImageEdit::Trim()
{
    // Drops the oldest state while more than two are held, the step limit or budget is exceeded
    // and the shown one is not first; at least one undo step always survives, even over budget.
    while (m_states.size() > 2
        && (m_states.size() > std::size_t(kMaxUndoSteps) + 1 || HeldBytes() > m_budget)
        && m_shown > 0) {
        m_states.erase(m_states.begin());
        // Keeps m_shown on the same state after the front one is erased.
        --m_shown;
    }
}

bool ImageEdit::Apply(EditOperation operation, const QImage &shown,
    const EditParameters &parameters, QImage *result, int *error)
{
    const History history = Shown();
    // On failure the base history takes the shown picture's, so rotation tracking goes on without
    // states.
    auto fail = [&](int code) {
        // The picture on screen stays; it has no undo history any more.
        m_states.clear();
        m_shown = 0;
        m_baseHistory = history;
        if (error)
            *error = code != IMG_NO_ERROR ? code : IMG_ERR_INTERNAL;
        return false;
    };
    // The pictures undone before are forgotten.
    if (!m_states.empty())
        m_states.resize(m_shown + 1);
    ImgSetLastError(IMG_NO_ERROR);
    if (shown.isNull())
        return fail(IMG_ERR_BAD_PARAM);
    int width = 0;
    int height = 0;
    RgbImage before;
    try {
        // The shown picture's kept copy is made again from the screen's: the one held goes
        // first, so that at most one extra copy is held at a time.
        if (!m_states.empty())
            m_states.back().image = RgbImage();
        before = ImgBitmapToRgb(shown, &width, &height);
    } catch (const std::bad_alloc &) {
        return fail(IMG_ERR_MEMORY);
    }
    if (before.isNull())
        return fail(ImgLastError());
    RgbImage after;
    if (!MakeResult(operation, parameters, before, after))
        return fail(ImgLastError());
    QImage bitmap = ToBitmap(after, error);
    if (bitmap.isNull())
        return fail(ImgLastError());
    // A rotation adds its turns mod 4 (3 and 3 give 2); any other operation ends onlyRotated.
    History next = history;
    const int turns = QuarterTurnsOf(operation);
    if (turns < 0)
        next.onlyRotated = false;
    else
        next.quarterTurns = (history.quarterTurns + turns) % 4;
    try {
        // The first edit stores the before picture as state 0; later ones refill the copy emptied
        // above.
        if (m_states.empty())
            m_states.push_back(State {std::move(before), history});
        else
            m_states.back().image = std::move(before);
        m_states.push_back(State {std::move(after), next});
    } catch (const std::bad_alloc &) {
        return fail(IMG_ERR_MEMORY);
    }
    // The new result is shown; then Trim may drop old states.
    m_shown = m_states.size() - 1;
    Trim();
    if (result)
        *result = std::move(bitmap);
    return true;
}

bool ImageEdit::MakeResult(EditOperation operation, const EditParameters &parameters,
    const RgbImage &before, RgbImage &after)
{
    const int width = before.width;
    const int height = before.height;
    // Copies before into after and runs the routine in place; a non-zero return is success.
    auto inPlace = [&](auto &&run) {
        if (!CopyInto(after, before))
            return false;
        return run(after.data()) != 0;
    };
    switch (operation) {
    case EditOperation::RotateCw:
    case EditOperation::Rotate180:
    case EditOperation::RotateAcw: {
        const int mode = operation == EditOperation::RotateCw ? 0
            : operation == EditOperation::Rotate180           ? 1
                                                              : 2;
        if (!inPlace([&](std::uint8_t *p) { return ImgRotate(p, width, height, mode); }))
            return false;
        // A quarter turn swaps width and height; a half turn keeps them.
        if (mode != 1)
            std::swap(after.width, after.height);
        return true;
    }
    case EditOperation::Brighter:
    case EditOperation::Darker:
    case EditOperation::MoreContrast:
    case EditOperation::LessContrast: {
        double brightness = 0.0;
        double contrast = 0.0;
        if (operation == EditOperation::Brighter)
            brightness = 0.05;
        else if (operation == EditOperation::Darker)
            brightness = -0.05;
        else if (operation == EditOperation::MoreContrast)
            contrast = 0.06;
        else
            contrast = -0.15;
        return inPlace([&](std::uint8_t *p) {
            return ImgBrightnessContrast(p, width, height, brightness, contrast);
        });
    }
    case EditOperation::GreyScale:
        return inPlace([&](std::uint8_t *p) { return ImgGreyScale(p, width, height); });
    case EditOperation::Sharpen:
    case EditOperation::Blur:
        // Sharpen and blur write from before into a fresh buffer of the same size.
        if (!Allocate(after, width, height))
            return false;
        return (operation == EditOperation::Sharpen
                       ? ImgSharpen(before.data(), after.data(), width, height, 5)
                       : ImgBlur(before.data(), after.data(), width, height, 60))
            != 0;
    case EditOperation::Crop: {
        const CropBox &box = parameters.crop;
        // The box must be non-empty and inside the picture; otherwise bad-parameter.
        if (box.IsEmpty() || box.left < 0 || box.top < 0 || box.right > width
            || box.bottom > height) {
            ImgSetLastError(IMG_ERR_BAD_PARAM);
            return false;
        }
        if (!Allocate(after, box.Width(), box.Height()))
            return false;
        return ImgCrop(before.data(), after.data(), width, height, box.left, box.top, box.right,
                   box.bottom)
            != 0;
    }
    case EditOperation::Resize: {
        const QSize size = parameters.size;
        if (size.width() <= 0 || size.height() <= 0) {
            ImgSetLastError(IMG_ERR_BAD_PARAM);
            return false;
        }
        if (!Allocate(after, size.width(), size.height()))
            return false;
        return ImgResample(before.data(), width, height, after.data(), size.width(), size.height())
            != 0;
    }
    }
    // An operation not handled above returns false without setting an error, which Apply reports
    // as internal.
    return false;
}

QImage ImageEdit::Undo(int *error)
{
    // An empty image with the error untouched when there is nothing to undo; m_shown moves only
    // after a successful conversion.
    if (!CanUndo())
        return {};
    QImage bitmap = ToBitmap(m_states[m_shown - 1].image, error);
    if (!bitmap.isNull())
        --m_shown;
    return bitmap;
}

QImage ImageEdit::Redo(int *error)
{
    // An empty image when there is nothing to redo; as in Undo, m_shown moves only on success.
    if (!CanRedo())
        return {};
    QImage bitmap = ToBitmap(m_states[m_shown + 1].image, error);
    if (!bitmap.isNull())
        ++m_shown;
    return bitmap;
}
