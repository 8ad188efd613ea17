#pragma once

// The camera's orientation tag (EXIF and TIFF, 1 … 8): how the stored picture must be turned to
// stand upright, and the same turns composed with the viewer's quarter turns.

#include "imaging/codecs/imglib.h"

#include <QImage>

namespace imglib {

// One of the eight ways to lay a picture on the plane, as the matrix taking a stored pixel's
// offset from the centre (x to the right, y down) to its offset in the result.
struct PlaneTurn
{
    int xx = 1, xy = 0; // result x = xx·x + xy·y
    int yx = 0, yy = 1; // result y = yx·x + yy·y

    bool operator==(const PlaneTurn &) const = default;
    bool swapsSides() const { return xx == 0; }
    // This turn, then `next`.
    PlaneTurn then(const PlaneTurn &next) const;
};

// The turn that makes a picture stored with this orientation upright; values outside 1 … 8
// count as 1 (upright already).
PlaneTurn UprightTurn(int orientation);
// The orientation value whose upright turn is this one.
int OrientationOfTurn(const PlaneTurn &turn);
// Quarter turns clockwise (negative: anticlockwise).
PlaneTurn QuarterTurns(int count);

inline bool OrientationSwapsSides(int orientation)
{
    return UprightTurn(orientation).swapsSides();
}

// Turns the stored picture upright in place (width and height swap for 5 … 8). A null result
// (IMG_ERR_MEMORY) only when the turned copy cannot be allocated.
bool OrientUpright(RgbImage &image, int orientation);
bool OrientUpright(QImage &image, int orientation); // 32-bit formats

} // namespace imglib
