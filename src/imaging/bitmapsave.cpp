/*
 * Writes the top-left width × height pixels of a bitmap as a JPEG or a 24-bit BMP. ToRgb crops a
 * larger bitmap and converts it to packed RGB. Either writer returns 0 without writing when the
 * bitmap is null or smaller than the size asked for.
 */
#include "imaging/bitmapsave.h"

#include "imaging/codecs/imglib.h"

namespace {

// The bitmap as packed RGB of exactly width × height pixels; null when it has fewer.
RgbImage ToRgb(const QImage &bitmap, int width, int height)
{
    if (bitmap.isNull() || width < 1 || height < 1 || bitmap.width() < width
        || bitmap.height() < height)
        return {};
    // No copy is made when the sizes already match.
    const QImage part = bitmap.width() == width && bitmap.height() == height
        ? bitmap
        : bitmap.copy(0, 0, width, height);
    int w = 0, h = 0;
    return ImgBitmapToRgb(part, &w, &h);
}

} // namespace

int SaveBitmapAsJpeg(const QImage &bitmap, int width, int height, const QString &path)
{
    const RgbImage rgb = ToRgb(bitmap, width, height);
    if (rgb.isNull())
        return 0;
    return ImgSaveJpeg(path, rgb.data(), width, height, 75, 1, 0);
}

int SaveBitmapAsBmp(const QImage &bitmap, int width, int height, const QString &path)
{
    const RgbImage rgb = ToRgb(bitmap, width, height);
    if (rgb.isNull())
        return 0;
    return ImgSaveBmp24(path, rgb.data(), width, height);
}
