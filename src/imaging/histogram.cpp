#include "imaging/histogram.h"

Histogram ComputeHistogram(const QImage &picture)
{
    Histogram histogram;
    if (picture.isNull())
        return histogram;
    const QImage rgb = picture.format() == QImage::Format_RGB32
            || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    // The luminance of every (r, g, b) is a sum of three per-channel terms: a table each.
    std::array<int, 256> r {};
    std::array<int, 256> g {};
    std::array<int, 256> b {};
    for (int v = 0; v < 256; ++v) {
        r[std::size_t(v)] = 299 * v;
        g[std::size_t(v)] = 587 * v;
        b[std::size_t(v)] = 114 * v + 500;
    }
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = line[x];
            const int red = qRed(pixel);
            const int green = qGreen(pixel);
            const int blue = qBlue(pixel);
            ++histogram.red[std::size_t(red)];
            ++histogram.green[std::size_t(green)];
            ++histogram.blue[std::size_t(blue)];
            ++histogram.luminance[std::size_t(
                (r[std::size_t(red)] + g[std::size_t(green)] + b[std::size_t(blue)]) / 1000)];
        }
    }
    histogram.pixels = std::uint64_t(rgb.width()) * std::uint64_t(rgb.height());
    return histogram;
}
