#include "imaging/codecs/orientation.h"

#include "imaging/codecs/codecio.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace imglib {

namespace {

constexpr PlaneTurn kUpright[9] = {
    {1, 0, 0, 1}, // (unused)
    {1, 0, 0, 1}, // 1: as stored
    {-1, 0, 0, 1}, // 2: mirrored left to right
    {-1, 0, 0, -1}, // 3: upside down
    {1, 0, 0, -1}, // 4: mirrored top to bottom
    {0, 1, 1, 0}, // 5: transposed
    {0, -1, 1, 0}, // 6: turned a quarter anticlockwise: turn it clockwise
    {0, -1, -1, 0}, // 7: transversed
    {0, 1, -1, 0}, // 8: turned a quarter clockwise: turn it anticlockwise
};

constexpr int kTile = 64;

// out (W' × H') from in (w × h): out(X, Y) = in(x, y) where the turn takes (x, y) to (X, Y).
template<int Bytes>
void Remap(const std::uint8_t *in, std::size_t inStride, int w, int h, std::uint8_t *out,
    std::size_t outStride, const PlaneTurn &turn)
{
    const int outWidth = turn.swapsSides() ? h : w;
    const int outHeight = turn.swapsSides() ? w : h;
    // The inverse of an orthogonal matrix is its transpose: (x, y) from (X, Y).
    const int ix = turn.xx, iy = turn.yx; // x = ix·X' + iy·Y' (centred)
    const int jx = turn.xy, jy = turn.yy; // y = jx·X' + jy·Y'
    // In pixel units: x = x0 + ix·X + iy·Y, y = y0 + jx·X + jy·Y.
    const int x0 = (ix < 0 || iy < 0) ? w - 1 : 0;
    const int y0 = (jx < 0 || jy < 0) ? h - 1 : 0;
    const std::ptrdiff_t stepX = std::ptrdiff_t(ix) * Bytes + std::ptrdiff_t(jx) * std::ptrdiff_t(inStride);
    const std::ptrdiff_t stepY = std::ptrdiff_t(iy) * Bytes + std::ptrdiff_t(jy) * std::ptrdiff_t(inStride);
    const std::uint8_t *origin = in + std::size_t(y0) * inStride + std::size_t(x0) * Bytes;
    for (int Y0 = 0; Y0 < outHeight; Y0 += kTile) {
        const int Y1 = std::min(Y0 + kTile, outHeight);
        for (int X0 = 0; X0 < outWidth; X0 += kTile) {
            const int X1 = std::min(X0 + kTile, outWidth);
            for (int Y = Y0; Y < Y1; ++Y) {
                std::uint8_t *dst = out + std::size_t(Y) * outStride + std::size_t(X0) * Bytes;
                const std::uint8_t *src = origin + Y * stepY + X0 * stepX;
                for (int X = X0; X < X1; ++X, dst += Bytes, src += stepX)
                    std::memcpy(dst, src, Bytes);
            }
        }
    }
}

} // namespace

PlaneTurn PlaneTurn::then(const PlaneTurn &next) const
{
    return {next.xx * xx + next.xy * yx, next.xx * xy + next.xy * yy,
        next.yx * xx + next.yy * yx, next.yx * xy + next.yy * yy};
}

PlaneTurn UprightTurn(int orientation)
{
    return orientation >= 1 && orientation <= 8 ? kUpright[orientation] : kUpright[1];
}

int OrientationOfTurn(const PlaneTurn &turn)
{
    for (int o = 1; o <= 8; ++o)
        if (kUpright[o] == turn)
            return o;
    return 1;
}

PlaneTurn QuarterTurns(int count)
{
    PlaneTurn turn;
    const int clockwise = ((count % 4) + 4) % 4;
    for (int i = 0; i < clockwise; ++i)
        turn = turn.then(kUpright[6]);
    return turn;
}

bool OrientUpright(RgbImage &image, int orientation)
{
    const PlaneTurn turn = UprightTurn(orientation);
    if (turn == PlaneTurn() || image.isNull())
        return true;
    RgbImage turned;
    const int w = turn.swapsSides() ? image.height : image.width;
    const int h = turn.swapsSides() ? image.width : image.height;
    if (!imgio::TryAllocate(turned, w, h))
        return false;
    Remap<3>(image.data(), std::size_t(image.width) * 3, image.width, image.height, turned.data(),
        std::size_t(w) * 3, turn);
    image = std::move(turned);
    return true;
}

bool OrientUpright(QImage &image, int orientation)
{
    const PlaneTurn turn = UprightTurn(orientation);
    if (turn == PlaneTurn() || image.isNull())
        return true;
    if (image.depth() != 32) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return false;
    }
    QImage turned(turn.swapsSides() ? image.height() : image.width(),
        turn.swapsSides() ? image.width() : image.height(), image.format());
    if (turned.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return false;
    }
    Remap<4>(image.constBits(), std::size_t(image.bytesPerLine()), image.width(), image.height(),
        turned.bits(), std::size_t(turned.bytesPerLine()), turn);
    image = std::move(turned);
    return true;
}

} // namespace imglib
