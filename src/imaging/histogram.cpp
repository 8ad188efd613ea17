#include "imaging/histogram.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Two sets of counts, one for each pixel of a pair: a run of equal values (a sky, a flat edit)
// then never waits on the increment just before it.
struct Counts
{
    std::array<std::array<std::uint32_t, 256>, 2> red {};
    std::array<std::array<std::uint32_t, 256>, 2> green {};
    std::array<std::array<std::uint32_t, 256>, 2> blue {};
    std::array<std::array<std::uint32_t, 256>, 2> luminance {};
};

// One pixel into set S. The luma's division by a constant compiles to a multiply and a shift,
// cheaper than three table reads.
template <std::size_t S>
inline void CountPixel(Counts &counts, QRgb pixel)
{
    const std::uint32_t red = (pixel >> 16) & 0xFFu;
    const std::uint32_t green = (pixel >> 8) & 0xFFu;
    const std::uint32_t blue = pixel & 0xFFu;
    ++counts.red[S][red];
    ++counts.green[S][green];
    ++counts.blue[S][blue];
    ++counts.luminance[S][(299u * red + 587u * green + 114u * blue + 500u) / 1000u];
}

void CountRows(const QImage &rgb, int from, int to, Counts &counts)
{
    const int width = rgb.width();
    for (int y = from; y < to; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        // Pairs in a fixed order: no per-pixel choice of set, both sets' increments overlap.
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            CountPixel<0>(counts, line[x]);
            CountPixel<1>(counts, line[x + 1]);
        }
        if (x < width)
            CountPixel<0>(counts, line[x]);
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

int HistogramBands(std::int64_t pixels, unsigned cores)
{
    // A band below a megapixel costs more to start than it saves.
    const std::int64_t byWork = std::max<std::int64_t>(1, pixels / 1'000'000);
    const std::int64_t byCores = std::clamp<std::int64_t>(cores, 1, 8);
    return int(std::min(byWork, byCores));
}

Histogram ComputeHistogram(const QImage &picture)
{
    return ComputeHistogram(picture,
        HistogramBands(std::int64_t(picture.width()) * picture.height(),
            std::thread::hardware_concurrency()));
}

Histogram ComputeHistogram(const QImage &picture, int bands)
{
    Histogram histogram;
    if (picture.isNull())
        return histogram;
    const QImage rgb = picture.format() == QImage::Format_RGB32
            || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    // A photograph's counts are wanted after every edit: its bands are counted side by side,
    // one on each core.
    const int height = rgb.height();
    bands = std::clamp(bands, 1, height);
    std::vector<Counts> counts(static_cast<std::size_t>(bands));
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(bands - 1));
    auto bandStart = [height, bands](int band) {
        return int(std::int64_t(height) * band / bands);
    };
    for (int band = 1; band < bands; ++band) {
        helpers.emplace_back([&, band] {
            CountRows(rgb, bandStart(band), bandStart(band + 1), counts[std::size_t(band)]);
        });
    }
    CountRows(rgb, 0, bandStart(1), counts[0]);
    for (std::thread &helper : helpers)
        helper.join();
    for (const Counts &band : counts)
        AddInto(histogram, band);
    histogram.pixels = std::uint64_t(rgb.width()) * std::uint64_t(height);
    return histogram;
}
