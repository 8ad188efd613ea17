// Between packed RGB buffers and bitmaps (QImage Format_RGB32), and drawing.

#include "imaging/codecs/libcodecs_internal.h"

#include <QPainter>

#include <sys/mman.h>

namespace {

bool ValidBuffer(const std::uint8_t *pixels, int width, int height)
{
    return pixels && imglib::DimensionsAcceptable(width, height);
}

void Unmap(void *info)
{
    const auto *mapping = static_cast<const std::pair<void *, std::size_t> *>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

} // namespace

QImage imglib::NewBitmap(int width, int height)
{
    if (!DimensionsAcceptable(width, height))
        return {};
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    // Small pictures come from the heap, where faults are few and pages are reused.
    constexpr std::size_t kMapFrom = std::size_t(4) << 20;
    if (bytes < kMapFrom)
        return QImage(width, height, QImage::Format_RGB32);
    // A photograph in 4 KB pages costs a fault and a cleared page every 1000 pixels, which took
    // longer than decoding it; 2 MB pages cost a few dozen faults. The mapping is aligned to
    // them so that the whole picture can be held in large pages.
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    const std::size_t mapped = bytes + kLargePage;
    void *memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    auto *first = reinterpret_cast<uchar *>((start + kLargePage - 1) & ~(kLargePage - 1));
    ::madvise(first, bytes, MADV_HUGEPAGE); // advice only: small pages still work
    auto *mapping = new std::pair<void *, std::size_t>(memory, mapped);
    QImage bitmap(first, width, height, width * 4, QImage::Format_RGB32, Unmap, mapping);
    if (bitmap.isNull())
        Unmap(mapping);
    return bitmap;
}

RgbImage ImgBitmapToRgb(const QImage &bitmap, int *width, int *height)
{
    if (bitmap.isNull() || !imglib::DimensionsAcceptable(bitmap.width(), bitmap.height())) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return {};
    }
    const QImage source
        = bitmap.format() == QImage::Format_RGB32 || bitmap.format() == QImage::Format_ARGB32
        ? bitmap
        : bitmap.convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    const int w = source.width(), h = source.height();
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
    imglib::StoreSize(width, height, w, h);
    return rgb;
}

QImage ImgRgbToBitmap(const std::uint8_t *pixels, int width, int height)
{
    if (!ValidBuffer(pixels, width, height)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return {};
    }
    QImage bitmap = imglib::NewBitmap(width, height);
    if (bitmap.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    const std::uint8_t *in = pixels;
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
    if (!painter.isActive() || destWidth <= 0 || destHeight <= 0) {
        ImgSetLastError(IMG_ERR_DEVICE);
        return 0;
    }
    const QImage bitmap = ImgRgbToBitmap(pixels, width, height);
    if (bitmap.isNull())
        return 0;
    painter.save();
    // Smooth filtering plays the part of halftone stretching.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(x, y, destWidth, destHeight), bitmap);
    painter.restore();
    return 1;
}
