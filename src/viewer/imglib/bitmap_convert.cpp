// Between packed RGB buffers and bitmaps (QImage Format_RGB32), and drawing.

#include "viewer/imglib/libcodecs_internal.h"

#include <QPainter>

namespace {

// The caller must supply at least width * height * 3 bytes, with no row padding, because only the
// pointer and the dimensions are checked here.
bool ValidBuffer(const std::uint8_t *pixels, int width, int height)
{
    return pixels && imglib::DimensionsAcceptable(width, height);
}

} // namespace

RgbImage ImgBitmapToRgb(const QImage &bitmap, int *width, int *height)
{
    if (bitmap.isNull() || !imglib::DimensionsAcceptable(bitmap.width(), bitmap.height())) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return {};
    }
    // ARGB32 has the same 32-bit layout as RGB32, so both are read directly and the alpha byte is
    // ignored rather than composited. Any other format is converted, and a null result means the
    // conversion could not allocate.
    const QImage source
        = bitmap.format() == QImage::Format_RGB32 || bitmap.format() == QImage::Format_ARGB32
        ? bitmap
        : bitmap.convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    const int w = source.width(), h = source.height();
    // Output is packed R, G, B bytes, row after row, with no padding; a 4×2 bitmap gives 24 bytes.
    RgbImage rgb(w, h);
    std::uint8_t *out = rgb.data();
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x, out += 3) {
            out[0] = static_cast<std::uint8_t>(qRed(line[x]));
            out[1] = static_cast<std::uint8_t>(qGreen(line[x]));
            out[2] = static_cast<std::uint8_t>(qBlue(line[x]));
        }
    }
    // The sizes are reported only once the conversion has succeeded.
    imglib::StoreSize(width, height, w, h);
    return rgb;
}

QImage ImgRgbToBitmap(const std::uint8_t *pixels, int width, int height)
{
    if (!ValidBuffer(pixels, width, height)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return {};
    }
    QImage bitmap(width, height, QImage::Format_RGB32);
    if (bitmap.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    const std::uint8_t *in = pixels;
    // qRgb sets alpha to 255, so the bitmap is always opaque.
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < width; ++x, in += 3)
            line[x] = qRgb(in[0], in[1], in[2]);
    }
    return bitmap;
}

int ImgDrawRgb(QPainter &painter, const std::uint8_t *pixels, int width, int height, int x, int y,
    int destWidth, int destHeight)
{
    // These checks come before any conversion, so an inactive painter or an empty target costs no
    // work. A bad buffer is reported by ImgRgbToBitmap with its own error code.
    if (!painter.isActive() || destWidth <= 0 || destHeight <= 0) {
        ImgSetLastError(IMG_ERR_DEVICE);
        return 0;
    }
    const QImage bitmap = ImgRgbToBitmap(pixels, width, height);
    if (bitmap.isNull())
        return 0;
    // save and restore leave the caller's render hints as they were after the call.
    painter.save();
    // Smooth filtering plays the part of halftone stretching.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The bitmap is stretched or shrunk to fill the destination rectangle.
    painter.drawImage(QRect(x, y, destWidth, destHeight), bitmap);
    painter.restore();
    return 1;
}
