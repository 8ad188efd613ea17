// Colour reduction to at most 256 colours.
//
// A picture with no more colours than asked for keeps them all, exactly. Otherwise the palette
// comes from Wu's variance-minimising cut of the colour cube (on a 32-level histogram with the
// true 8-bit sums, so every palette colour is the mean of the pixels it stands for), and the
// pixels are mapped to it with Floyd–Steinberg error diffusion, which keeps smooth gradients
// free of banding.
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/imglib_ops_internal.h"

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

using namespace imglib;

namespace {

// ---- Pictures with few colours ----

// Open-addressing set of up to 256 colours (0x00RRGGBB), each with its palette index.
class SmallColourTable
{
public:
    // Packed colours use only the low 24 bits, so this all-ones key can never match a real colour
    // and safely marks a free slot.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    // Adds a colour; false once more than `limit` different colours were seen.
    bool add(std::uint32_t colour, int limit)
    {
        // Linear probing from the hashed slot ends either at the colour itself or at the first
        // free slot, where a new colour goes.
        size_t slot = hash(colour);
        while (m_keys[slot] != kEmpty) {
            if (m_keys[slot] == colour)
                return true;
            slot = (slot + 1) & kMask;
        }
        // A colour already present is accepted above even at the limit; only a new colour beyond
        // `limit` fails, so the table never holds more than `limit` colours.
        if (m_count >= limit)
            return false;
        m_keys[slot] = colour;
        // The index is the insertion order; it fits a byte because the caller passes a limit of at
        // most 256.
        m_values[slot] = static_cast<std::uint8_t>(m_count);
        m_colours[m_count++] = colour;
        return true;
    }
    // The colour must have been added before, because the probe stops only on a matching key,
    // never on an empty slot.
    std::uint8_t indexOf(std::uint32_t colour) const
    {
        size_t slot = hash(colour);
        while (m_keys[slot] != colour)
            slot = (slot + 1) & kMask;
        return m_values[slot];
    }
    int count() const { return m_count; }
    std::uint32_t colour(int i) const { return m_colours[i]; }

private:
    static constexpr size_t kSize = 1024; // at most a quarter full
    static constexpr size_t kMask = kSize - 1;
    // Multiplicative hash: the product wraps to 32 bits and its top 10 bits pick one of the 1024
    // slots.
    static size_t hash(std::uint32_t c) { return ((c * 2654435761u) >> 22) & kMask; }

    // With at most 256 keys in 1024 slots, free slots always remain, so every probe in add ends.
    std::array<std::uint32_t, kSize> m_keys = MakeEmpty();
    std::array<std::uint8_t, kSize> m_values {};
    std::array<std::uint32_t, 256> m_colours {};
    int m_count = 0;

    static std::array<std::uint32_t, kSize> MakeEmpty()
    {
        std::array<std::uint32_t, kSize> keys;
        keys.fill(kEmpty);
        return keys;
    }
};

// R goes to bits 16–23, G to 8–15 and B to 0–7, the same layout the palette entries are written
// in.
inline std::uint32_t PackColour(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// ---- Wu's quantiser ----

constexpr int kLevels = 33; // 32 histogram levels per channel plus a zero border for the sums
// 33³ = 35937 cells per moment array.
constexpr int kCells = kLevels * kLevels * kLevels;

// Red is the slowest axis and blue the fastest; any index with a 0 coordinate lies on the zero
// border.
inline int CellIndex(int r, int g, int b)
{
    return (r * kLevels + g) * kLevels + b;
}

// After BuildMoments each entry holds the sums over all cells at or below it on every axis: pixel
// count, channel sums and the sum of squared channel values. The squares are kept as double.
struct Moments
{
    std::vector<std::int64_t> weight, red, green, blue;
    std::vector<double> squares;

    Moments()
        : weight(kCells)
        , red(kCells)
        , green(kCells)
        , blue(kCells)
        , squares(kCells)
    { }
};

// A box of histogram cells (r0, r1] × (g0, g1] × (b0, b1].
struct Box
{
    // Lower bounds are exclusive, so a box starting at 0 covers histogram levels from 1.
    int r0 = 0, r1 = 0, g0 = 0, g1 = 0, b0 = 0, b1 = 0;
    // Number of histogram cells in the box, not number of pixels.
    int volume = 0;
};

enum Axis { AxisRed, AxisGreen, AxisBlue };

template<class T>
T Volume(const Box &c, const std::vector<T> &m)
{
    // Inclusion–exclusion over the box's eight corners of the cumulative table gives the sum over
    // the box alone. For the single cell (0,1]³ every term with a 0 coordinate is border zero,
    // leaving just m at (1,1,1).
    return m[CellIndex(c.r1, c.g1, c.b1)] - m[CellIndex(c.r1, c.g1, c.b0)]
        - m[CellIndex(c.r1, c.g0, c.b1)] + m[CellIndex(c.r1, c.g0, c.b0)]
        - m[CellIndex(c.r0, c.g1, c.b1)] + m[CellIndex(c.r0, c.g1, c.b0)]
        + m[CellIndex(c.r0, c.g0, c.b1)] - m[CellIndex(c.r0, c.g0, c.b0)];
}

// The part of Volume that does not depend on where the box is cut along `axis`.
std::int64_t Bottom(const Box &c, Axis axis, const std::vector<std::int64_t> &m)
{
    // Bottom plus Top at `pos` equals Volume of the lower part of the box, with its upper bound on
    // `axis` moved to `pos`; Bottom holds the four corners on the fixed lower face.
    switch (axis) {
    case AxisRed:
        return -m[CellIndex(c.r0, c.g1, c.b1)] + m[CellIndex(c.r0, c.g1, c.b0)]
            + m[CellIndex(c.r0, c.g0, c.b1)] - m[CellIndex(c.r0, c.g0, c.b0)];
    case AxisGreen:
        return -m[CellIndex(c.r1, c.g0, c.b1)] + m[CellIndex(c.r1, c.g0, c.b0)]
            + m[CellIndex(c.r0, c.g0, c.b1)] - m[CellIndex(c.r0, c.g0, c.b0)];
    case AxisBlue:
        return -m[CellIndex(c.r1, c.g1, c.b0)] + m[CellIndex(c.r1, c.g0, c.b0)]
            + m[CellIndex(c.r0, c.g1, c.b0)] - m[CellIndex(c.r0, c.g0, c.b0)];
    }
    return 0;
}

// The part of Volume that depends on the cut position `pos` along `axis`.
std::int64_t Top(const Box &c, Axis axis, int pos, const std::vector<std::int64_t> &m)
{
    // The four corners on the face at `pos`, with signs matching the upper-bound terms of Volume.
    switch (axis) {
    case AxisRed:
        return m[CellIndex(pos, c.g1, c.b1)] - m[CellIndex(pos, c.g1, c.b0)]
            - m[CellIndex(pos, c.g0, c.b1)] + m[CellIndex(pos, c.g0, c.b0)];
    case AxisGreen:
        return m[CellIndex(c.r1, pos, c.b1)] - m[CellIndex(c.r1, pos, c.b0)]
            - m[CellIndex(c.r0, pos, c.b1)] + m[CellIndex(c.r0, pos, c.b0)];
    case AxisBlue:
        return m[CellIndex(c.r1, c.g1, pos)] - m[CellIndex(c.r1, c.g0, pos)]
            - m[CellIndex(c.r0, c.g1, pos)] + m[CellIndex(c.r0, c.g0, pos)];
    }
    return 0;
}

// Sum of squared distances of the box's pixels from their mean.
double Variance(const Box &c, const Moments &m)
{
    const double r = static_cast<double>(Volume(c, m.red));
    const double g = static_cast<double>(Volume(c, m.green));
    const double b = static_cast<double>(Volume(c, m.blue));
    const double w = static_cast<double>(Volume(c, m.weight));
    // A box with no pixels counts as having no spread.
    if (w <= 0.0)
        return 0.0;
    // Sum of squares minus squared sum over count, the usual sum of squared deviations from the
    // mean.
    return Volume(c, m.squares) - (r * r + g * g + b * b) / w;
}

// Best cut of `c` along `axis`: maximises the between-halves term; cut −1 if none.
double Maximize(const Box &c, Axis axis, int first, int last, int *cut, const Moments &m,
    std::int64_t wholeR, std::int64_t wholeG, std::int64_t wholeB, std::int64_t wholeW)
{
    const std::int64_t baseR = Bottom(c, axis, m.red);
    const std::int64_t baseG = Bottom(c, axis, m.green);
    const std::int64_t baseB = Bottom(c, axis, m.blue);
    const std::int64_t baseW = Bottom(c, axis, m.weight);
    // A cut is recorded only when its score is above 0, so a box where no cut leaves pixels on
    // both sides keeps cut −1 and score 0.
    double best = 0.0;
    *cut = -1;
    // Cut i puts layers (lo, i] in the lower half and (i, hi] in the upper; first = lo + 1 and the
    // exclusive last keep at least one layer in each half.
    for (int i = first; i < last; ++i) {
        const std::int64_t halfR = baseR + Top(c, axis, i, m.red);
        const std::int64_t halfG = baseG + Top(c, axis, i, m.green);
        const std::int64_t halfB = baseB + Top(c, axis, i, m.blue);
        const std::int64_t halfW = baseW + Top(c, axis, i, m.weight);
        // Cuts that leave all of the box's pixels on one side change nothing and are skipped.
        if (halfW == 0 || halfW == wholeW)
            continue;
        auto term
            = [](double r, double g, double b, double w) { return (r * r + g * g + b * b) / w; };
        // The box's total sum of squares is fixed, so making this sum of |S|²/w over the two
        // halves largest makes the halves' combined variance smallest.
        const double value = term(static_cast<double>(halfR), static_cast<double>(halfG),
                                 static_cast<double>(halfB), static_cast<double>(halfW))
            + term(static_cast<double>(wholeR - halfR), static_cast<double>(wholeG - halfG),
                static_cast<double>(wholeB - halfB), static_cast<double>(wholeW - halfW));
        if (value > best) {
            best = value;
            *cut = i;
        }
    }
    return best;
}

bool Cut(Box &set1, Box &set2, const Moments &m)
{
    const std::int64_t wholeR = Volume(set1, m.red);
    const std::int64_t wholeG = Volume(set1, m.green);
    const std::int64_t wholeB = Volume(set1, m.blue);
    const std::int64_t wholeW = Volume(set1, m.weight);
    int cutR, cutG, cutB;
    const double maxR
        = Maximize(set1, AxisRed, set1.r0 + 1, set1.r1, &cutR, m, wholeR, wholeG, wholeB, wholeW);
    const double maxG
        = Maximize(set1, AxisGreen, set1.g0 + 1, set1.g1, &cutG, m, wholeR, wholeG, wholeB, wholeW);
    const double maxB
        = Maximize(set1, AxisBlue, set1.b0 + 1, set1.b1, &cutB, m, wholeR, wholeG, wholeB, wholeW);
    Axis axis;
    // Ties go to red, then green. If red wins while it has no cut, its score is 0, so all three
    // are 0 and no axis recorded a cut: the box cannot be split.
    if (maxR >= maxG && maxR >= maxB) {
        axis = AxisRed;
        if (cutR < 0)
            return false; // nothing to split
    } else if (maxG >= maxR && maxG >= maxB) {
        axis = AxisGreen;
    } else {
        axis = AxisBlue;
    }
    // set2 takes the upper part of the box and set1 shrinks to the lower part; both keep the other
    // two ranges.
    set2.r1 = set1.r1;
    set2.g1 = set1.g1;
    set2.b1 = set1.b1;
    switch (axis) {
    case AxisRed:
        set2.r0 = set1.r1 = cutR;
        set2.g0 = set1.g0;
        set2.b0 = set1.b0;
        break;
    case AxisGreen:
        set2.g0 = set1.g1 = cutG;
        set2.r0 = set1.r0;
        set2.b0 = set1.b0;
        break;
    case AxisBlue:
        set2.b0 = set1.b1 = cutB;
        set2.r0 = set1.r0;
        set2.g0 = set1.g0;
        break;
    }
    // Cell counts let WuPalette give single-cell boxes zero variance, since they cannot be cut
    // again.
    set1.volume = (set1.r1 - set1.r0) * (set1.g1 - set1.g0) * (set1.b1 - set1.b0);
    set2.volume = (set2.r1 - set2.r0) * (set2.g1 - set2.g0) * (set2.b1 - set2.b0);
    return true;
}

// Histogram of the picture with per-cell sums, built per band and merged, then turned into
// cumulative moments so that any box's sums take eight look-ups.
bool BuildMoments(const std::uint8_t *pixels, int width, int height, Moments &m)
{
    // Per-band counts are 32-bit, while sums are 64-bit so that large pictures cannot overflow
    // them.
    struct Histogram
    {
        std::vector<std::uint32_t> count;
        std::vector<std::int64_t> red, green, blue, squares;
    };
    // Same band count ParallelBands forms from these arguments; it calls the band function at most
    // that many times, and each call claims its own histogram through nextBand, so no two bands
    // share one.
    const int bands = std::min(WorkerCount(), std::max(1, height / MinRowsPerBand(width)));
    std::vector<Histogram> partial(static_cast<size_t>(std::max(bands, 1)));
    for (Histogram &h : partial) {
        h.count.assign(kCells, 0);
        h.red.assign(kCells, 0);
        h.green.assign(kCells, 0);
        h.blue.assign(kCells, 0);
        h.squares.assign(kCells, 0);
    }
    const size_t stride = static_cast<size_t>(width) * 3;
    std::atomic<int> nextBand = 0;
    ParallelBands(height, MinRowsPerBand(width), [&](int begin, int end) {
        Histogram &h = partial[static_cast<size_t>(nextBand++)];
        const std::uint8_t *p = pixels + begin * stride;
        const std::uint8_t *const last = pixels + end * stride;
        for (; p != last; p += 3) {
            const int r = p[0], g = p[1], b = p[2];
            // Each channel maps to levels 1..32 (200 → 25 + 1 = 26), leaving level 0 as the zero
            // border Volume reads for boxes starting at 0.
            const int cell = CellIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
            ++h.count[cell];
            h.red[cell] += r;
            h.green[cell] += g;
            h.blue[cell] += b;
            // At most 3 × 255² = 195075, which fits an int before widening.
            h.squares[cell] += r * r + g * g + b * b;
        }
    });
    for (const Histogram &h : partial) {
        for (int i = 0; i < kCells; ++i) {
            m.weight[i] += h.count[i];
            m.red[i] += h.red[i];
            m.green[i] += h.green[i];
            m.blue[i] += h.blue[i];
            // The merged arrays start at zero from the Moments constructor.
            m.squares[i] += static_cast<double>(h.squares[i]);
        }
    }
    // Cumulative sums over the three axes.
    for (int r = 1; r < kLevels; ++r) {
        std::array<std::int64_t, kLevels> areaW {}, areaR {}, areaG {}, areaB {};
        std::array<double, kLevels> areaS {};
        for (int g = 1; g < kLevels; ++g) {
            std::int64_t lineW = 0, lineR = 0, lineG = 0, lineB = 0;
            double lineS = 0.0;
            for (int b = 1; b < kLevels; ++b) {
                const int i = CellIndex(r, g, b);
                const int below = CellIndex(r - 1, g, b);
                lineW += m.weight[i];
                lineR += m.red[i];
                lineG += m.green[i];
                lineB += m.blue[i];
                lineS += m.squares[i];
                areaW[b] += lineW;
                areaR[b] += lineR;
                areaG[b] += lineG;
                areaB[b] += lineB;
                areaS[b] += lineS;
                m.weight[i] = m.weight[below] + areaW[b];
                m.red[i] = m.red[below] + areaR[b];
                m.green[i] = m.green[below] + areaG[b];
                m.blue[i] = m.blue[below] + areaB[b];
                m.squares[i] = m.squares[below] + areaS[b];
            }
        }
    }
    // Always true; callers may ignore the result.
    return true;
}

// Wu's palette of at most `colours` entries; returns how many it made.
int WuPalette(const std::uint8_t *pixels, int width, int height, int colours,
    std::vector<std::array<int, 3>> &palette)
{
    Moments m;
    BuildMoments(pixels, width, height, m);
    std::vector<Box> boxes(static_cast<size_t>(colours));
    std::vector<double> variance(static_cast<size_t>(colours), 0.0);
    // The first box is the whole cube (0, 32]³.
    boxes[0].r1 = boxes[0].g1 = boxes[0].b1 = kLevels - 1;
    boxes[0].volume = (kLevels - 1) * (kLevels - 1) * (kLevels - 1);
    int count = colours;
    int next = 0;
    // Each round splits the box of largest variance into boxes[i]. When the cut fails, that box's
    // variance is zeroed and i is reused for the next candidate.
    for (int i = 1; i < count; ++i) {
        if (Cut(boxes[next], boxes[i], m)) {
            variance[next] = boxes[next].volume > 1 ? Variance(boxes[next], m) : 0.0;
            variance[i] = boxes[i].volume > 1 ? Variance(boxes[i], m) : 0.0;
        } else {
            variance[next] = 0.0; // this box cannot be split; try another
            --i;
        }
        // Only boxes 0..i exist so far, so only they compete for the next split.
        next = 0;
        double largest = variance[0];
        for (int k = 1; k <= i; ++k) {
            if (variance[k] > largest) {
                largest = variance[k];
                next = k;
            }
        }
        // No box is left that can be split, so the palette ends with the boxes made so far.
        if (largest <= 0.0) {
            count = i + 1;
            break;
        }
    }
    palette.clear();
    for (int k = 0; k < count; ++k) {
        const std::int64_t w = Volume(boxes[k], m.weight);
        // Boxes holding no pixels give no palette entry, so fewer than `count` colours may come
        // out.
        if (w <= 0)
            continue;
        // Adding w / 2 before the division rounds each channel mean to nearest, halves upward.
        palette.push_back({static_cast<int>((Volume(boxes[k], m.red) + w / 2) / w),
            static_cast<int>((Volume(boxes[k], m.green) + w / 2) / w),
            static_cast<int>((Volume(boxes[k], m.blue) + w / 2) / w)});
    }
    return static_cast<int>(palette.size());
}

// ---- Mapping ----

// Nearest palette entry for colours, cached per cell of 4 × 4 × 4 colour values (the colour at
// the cell's centre decides). Threads fill it together: every writer stores the same value.
class NearestColourCache
{
public:
    explicit NearestColourCache(const std::vector<std::array<int, 3>> &palette)
        : m_palette(palette)
        , m_cells(new std::atomic<std::uint16_t>[kCacheCells])
    {
        for (size_t i = 0; i < kCacheCells; ++i)
            m_cells[i].store(kUnknown, std::memory_order_relaxed);
    }

    int nearest(int r, int g, int b)
    {
        // The top 6 bits of each channel form an 18-bit index, matching the 2^18 cells.
        const size_t cell = (static_cast<size_t>(r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
        std::uint16_t index = m_cells[cell].load(std::memory_order_relaxed);
        if (index == kUnknown) {
            // Clearing the low two bits and setting bit 1 picks the cell's centre value, e.g. 201
            // → 202, so every colour of the cell gets the same answer.
            index = static_cast<std::uint16_t>(search((r & ~3) | 2, (g & ~3) | 2, (b & ~3) | 2));
            m_cells[cell].store(index, std::memory_order_relaxed);
        }
        return index;
    }

private:
    static constexpr size_t kCacheCells = size_t(1) << 18;
    // Palette indices are at most 255, so this value never stands for a real entry.
    static constexpr std::uint16_t kUnknown = 0xFFFF;

    // Plain squared RGB distance over all entries; ties go to the lower index. The largest
    // distance, 3 × 255², fits an int.
    int search(int r, int g, int b) const
    {
        int best = 0;
        int bestDistance = INT_MAX;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const int dr = m_palette[i][0] - r;
            const int dg = m_palette[i][1] - g;
            const int db = m_palette[i][2] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        return best;
    }

    // Held by reference, so the palette vector must outlive the cache.
    const std::vector<std::array<int, 3>> &m_palette;
    std::unique_ptr<std::atomic<std::uint16_t>[]> m_cells;
};

// Fixed band height; dithering restarts with zero error at each band.
constexpr int kDitherBandRows = 256;

// Floyd–Steinberg with serpentine rows over rows [begin, end). Errors are kept in sixteenths.
bool DitherRows(const std::uint8_t *pixels, std::uint8_t *indices, int width, int begin, int end,
    const std::vector<std::array<int, 3>> &palette, NearestColourCache &cache)
{
    // Two error rows with a guard pixel on each side.
    const size_t errorCount = static_cast<size_t>(width + 2) * 3;
    // Scratch per call from the non-throwing allocator, so a failure on a worker thread is
    // reported through the false result.
    auto errorsA = TryAllocate<int>(errorCount);
    auto errorsB = TryAllocate<int>(errorCount);
    if (!errorsA || !errorsB)
        return false;
    // Only the first current row needs clearing here; each next row is cleared before use.
    std::fill(errorsA.get(), errorsA.get() + errorCount, 0);
    // Offsetting by one guard pixel makes x − step at the left end and x + step at the right end
    // valid slots.
    int *current = errorsA.get() + 3;
    int *next = errorsB.get() + 3;
    for (int y = begin; y < end; ++y) {
        // Parity counts from the band's first row, so every band starts left to right wherever it
        // lies.
        const bool leftToRight = ((y - begin) & 1) == 0;
        const int step = leftToRight ? 1 : -1;
        const int xStart = leftToRight ? 0 : width - 1;
        const std::uint8_t *row = pixels + static_cast<size_t>(y) * width * 3;
        std::uint8_t *out = indices + static_cast<size_t>(y) * width;
        // Clears all width + 2 pixels of the next row, guards included.
        std::fill(next - 3, next + (width + 1) * 3, 0);
        for (int x = xStart, n = 0; n < width; ++n, x += step) {
            int value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = std::clamp(row[x * 3 + c] + (current[x * 3 + c] + 8) / 16, 0, 255);
            const int index = cache.nearest(value[0], value[1], value[2]);
            out[x] = static_cast<std::uint8_t>(index);
            for (int c = 0; c < 3; ++c) {
                // Error is taken from the clamped value, so clamping losses are not carried on.
                const int error = value[c] - palette[index][c];
                // Weights 7, 3, 5 and 1 sum to 16: 7 to the next pixel in scan order and 3, 5 and
                // 1 to the row below, behind, under and ahead.
                current[(x + step) * 3 + c] += error * 7;
                next[(x - step) * 3 + c] += error * 3;
                next[x * 3 + c] += error * 5;
                next[(x + step) * 3 + c] += error;
            }
        }
        // The row just filled becomes the current one; the old one is cleared at the start of the
        // next row.
        std::swap(current, next);
    }
    return true;
}

} // namespace

namespace {

int QuantizeImage(const std::uint8_t *pixels, std::uint8_t *out, int width, int height, int colours,
    std::uint32_t *palette)
{
    // colours must lie in 1..256 so every index fits a byte.
    if (!CheckImageArgs(pixels, width, height) || out == nullptr || palette == nullptr
        || colours < 1 || colours > 256) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    LargeBuffer<std::uint8_t> copy;
    // Output bytes are written while input is still read, so an overlapping output forces a
    // private copy of the input.
    pixels = SeparateSource(pixels, ByteCount(width, height), out, ByteCount(width, height), copy);
    if (pixels == nullptr)
        return 0;
    // Cannot overflow: CheckImageArgs limits width × height.
    const int pixelCount = width * height;
    // Entries beyond the colours actually used stay zero.
    std::fill(palette, palette + colours, 0u);

    // Few colours: keep them exactly.
    SmallColourTable table;
    bool few = true;
    // Stops at the first colour beyond `colours`; the exact path is then abandoned.
    for (int i = 0; i < pixelCount && few; ++i)
        few = table.add(PackColour(pixels + static_cast<size_t>(i) * 3), colours);
    if (few) {
        for (int i = 0; i < table.count(); ++i)
            palette[i] = table.colour(i);
        ParallelBands(height, MinRowsPerBand(width), [&](int begin, int end) {
            for (size_t i = static_cast<size_t>(begin) * width;
                 i < static_cast<size_t>(end) * width; ++i)
                out[i] = table.indexOf(PackColour(pixels + i * 3));
        });
        return 1;
    }

    std::vector<std::array<int, 3>> chosen;
    const int made = WuPalette(pixels, width, height, colours, chosen);
    // Reached only if no box held pixels, which a checked non-empty picture does not produce.
    if (made == 0) {
        ImgSetLastError(IMG_ERR_INTERNAL);
        return 0;
    }
    for (int i = 0; i < made; ++i)
        palette[i] = (std::uint32_t(chosen[i][0]) << 16) | (std::uint32_t(chosen[i][1]) << 8)
            | std::uint32_t(chosen[i][2]);
    NearestColourCache cache(chosen);
    // Bands of fixed height are dithered independently, so the result does not depend on the
    // number of cores; the seams do not show.
    const int bandCount = (height + kDitherBandRows - 1) / kDitherBandRows;
    const bool dithered = ParallelBandsOrOutOfMemory(bandCount,
        std::max(1, kMinPixelsPerBand / (width * kDitherBandRows)), [&](int begin, int end) {
            for (int band = begin; band < end; ++band) {
                const int top = band * kDitherBandRows;
                const int bottom = std::min(top + kDitherBandRows, height);
                if (!DitherRows(pixels, out, width, top, bottom, chosen, cache))
                    return false;
            }
            return true;
        });
    // On failure the memory code is already set by ParallelBandsOrOutOfMemory.
    return dithered ? 1 : 0;
}

} // namespace

// Returns 1 on success; on failure 0 with the last error set, including allocation failures thrown
// by the vectors and the cache, which CatchOutOfMemory turns into the memory code.
int ImgQuantize256(const std::uint8_t *pixels, std::uint8_t *out, int width, int height,
    int colours, std::uint32_t *palette)
{
    return CatchOutOfMemory(
        [&] { return QuantizeImage(pixels, out, width, height, colours, palette); });
}
