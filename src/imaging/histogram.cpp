#include "imaging/histogram.h"

#include <thread>

namespace {

// Two sets of counts, for even and odd pixels: a run of equal values (a sky, a flat edit) then
// never waits on the increment before it.
struct Counts
{
    std::array<std::array<std::uint32_t, 256>, 2> red {};
    std::array<std::array<std::uint32_t, 256>, 2> green {};
    std::array<std::array<std::uint32_t, 256>, 2> blue {};
    std::array<std::array<std::uint32_t, 256>, 2> luminance {};
};

// The luminance of every (r, g, b) is a sum of three per-channel terms: a table each.
struct LumaTerms
{
    LumaTerms()
    {
        for (int v = 0; v < 256; ++v) {
            r[std::size_t(v)] = 299 * v;
            g[std::size_t(v)] = 587 * v;
            b[std::size_t(v)] = 114 * v + 500;
        }
    }
    std::array<int, 256> r {};
    std::array<int, 256> g {};
    std::array<int, 256> b {};
};

void CountRows(const QImage &rgb, int from, int to, Counts &counts)
{
    static const LumaTerms terms;
    const int width = rgb.width();
    for (int y = from; y < to; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t set = std::size_t(x & 1);
            const QRgb pixel = line[x];
            const auto red = std::size_t(qRed(pixel));
            const auto green = std::size_t(qGreen(pixel));
            const auto blue = std::size_t(qBlue(pixel));
            ++counts.red[set][red];
            ++counts.green[set][green];
            ++counts.blue[set][blue];
            ++counts.luminance[set][std::size_t(
                (terms.r[red] + terms.g[green] + terms.b[blue]) / 1000)];
        }
    }
}

void AddInto(Histogram &histogram, const Counts &counts)
{
    for (std::size_t set = 0; set < 2; ++set) {
        for (std::size_t v = 0; v < 256; ++v) {
            histogram.red[v] += counts.red[set][v];
            histogram.green[v] += counts.green[set][v];
            histogram.blue[v] += counts.blue[set][v];
            histogram.luminance[v] += counts.luminance[set][v];
        }
    }
}

} // namespace

Histogram ComputeHistogram(const QImage &picture)
{
    Histogram histogram;
    if (picture.isNull())
        return histogram;
    const QImage rgb = picture.format() == QImage::Format_RGB32
            || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    // A photograph's counts are wanted after every edit: its lower half on a thread of its own.
    const int height = rgb.height();
    const bool split = std::int64_t(rgb.width()) * height >= 1'000'000
        && std::thread::hardware_concurrency() > 1;
    const int middle = split ? height / 2 : height;
    Counts upper, lower;
    std::thread second;
    if (split)
        second = std::thread([&] { CountRows(rgb, middle, height, lower); });
    CountRows(rgb, 0, middle, upper);
    if (second.joinable())
        second.join();
    AddInto(histogram, upper);
    if (split)
        AddInto(histogram, lower);
    histogram.pixels = std::uint64_t(rgb.width()) * std::uint64_t(height);
    return histogram;
}
