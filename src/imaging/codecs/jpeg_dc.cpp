// DC-only decode of baseline JPEG for thumbnails. Most of a photo's entropy-coded bits are AC
// symbols; one table lookup steps over several of them at once (their codes and their value
// bits), as nothing but their count matters for finding the next block's DC.

#include "imaging/codecs/jpeg_dc.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace imglib {

namespace {

// Bits looked at by one lookup.
constexpr int kLookBits = 14;
constexpr std::uint32_t kLookSize = 1u << kLookBits;

struct HuffTable
{
    std::array<std::int32_t, 18> maxCode {}; // the largest code of each length; -1: none
    std::array<std::int32_t, 17> valueOffset {};
    std::array<std::uint8_t, 256> values {};
    // (length << 8 | symbol) of the code the next kLookBits bits start with; 0: longer.
    std::array<std::uint16_t, kLookSize> single {};
    // AC: the run of whole symbols (code and value bits) the next kLookBits bits hold, as
    // bits used | positions advanced << 4 | ends the block << 12; 0: not even one symbol.
    std::array<std::uint16_t, kLookSize> run {};
};

// The canonical code of a DHT table; false where libjpeg refuses the table.
bool BuildTable(const JHUFF_TBL &source, bool dc, HuffTable &table)
{
    std::array<std::uint8_t, 257> sizes {};
    int count = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = source.bits[length];
        if (count + n > 256)
            return false;
        for (int i = 0; i < n; ++i)
            sizes[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(length);
    }
    if (count == 0)
        return false;
    std::array<std::uint32_t, 256> codes {};
    std::uint32_t code = 0;
    int size = sizes[0];
    for (int p = 0; sizes[static_cast<std::size_t>(p)];) {
        while (sizes[static_cast<std::size_t>(p)] == size)
            codes[static_cast<std::size_t>(p++)] = code++;
        if (code >= (1u << size))
            return false;
        code <<= 1;
        ++size;
    }
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = source.bits[length];
        if (n) {
            table.valueOffset[static_cast<std::size_t>(length)]
                = p - static_cast<std::int32_t>(codes[static_cast<std::size_t>(p)]);
            p += n;
            table.maxCode[static_cast<std::size_t>(length)]
                = static_cast<std::int32_t>(codes[static_cast<std::size_t>(p - 1)]);
        } else {
            table.maxCode[static_cast<std::size_t>(length)] = -1;
        }
    }
    table.maxCode[17] = INT32_MAX;
    std::copy(std::begin(source.huffval), std::end(source.huffval), table.values.begin());
    if (dc)
        for (int i = 0; i < count; ++i)
            if (table.values[static_cast<std::size_t>(i)] > 15)
                return false;

    table.single.fill(0);
    for (int i = 0; i < count; ++i) {
        const int length = sizes[static_cast<std::size_t>(i)];
        if (length > kLookBits)
            break;
        const std::uint32_t first = codes[static_cast<std::size_t>(i)] << (kLookBits - length);
        const std::uint32_t last = (codes[static_cast<std::size_t>(i)] + 1) << (kLookBits - length);
        for (std::uint32_t at = first; at < last; ++at)
            table.single[at] = static_cast<std::uint16_t>(
                length << 8 | table.values[static_cast<std::size_t>(i)]);
    }
    if (dc)
        return true;
    for (std::uint32_t index = 0; index < kLookSize; ++index) {
        int used = 0, advance = 0, ends = 0;
        while (used < kLookBits) {
            // The known bits moved to the top; a code longer than them is not known yet.
            const std::uint16_t entry = table.single[(index << used) & (kLookSize - 1)];
            const int length = entry >> 8;
            if (length == 0 || length > kLookBits - used)
                break;
            const int run = (entry >> 4) & 15, bits = entry & 15;
            if (bits == 0 && run != 15) {
                used += length;
                ends = 1;
                break;
            }
            if (used + length + bits > kLookBits)
                break;
            used += length + bits;
            advance += bits ? run + 1 : 16;
        }
        table.run[index] = static_cast<std::uint16_t>(used | advance << 4 | ends << 12);
    }
    return true;
}

// The entropy-coded bytes, most significant bit first, stuffed zero bytes removed. At a marker
// or the end of the data zero bits are fed instead, counted in padBits: a decode that used any
// of them was cut short.
struct BitReader
{
    const std::uint8_t *at = nullptr;
    const std::uint8_t *end = nullptr;
    std::uint64_t bits = 0;
    int count = 0;
    int padBits = 0;
    bool stopped = false;

    void Fill()
    {
        while (count <= 56) {
            if (!stopped && end - at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, at, 8);
                word = __builtin_bswap64(word);
                // As many whole bytes as fit, when none of them is 0xFF (no stuffing, no
                // marker); the test may see a 0xFF that is not there, never miss one.
                const int take = (64 - count) >> 3;
                const std::uint64_t wanted = ~std::uint64_t(0) << (64 - 8 * take);
                const std::uint64_t inverted = ~word;
                if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u & wanted)
                    == 0) {
                    bits |= (word & wanted) >> count;
                    count += 8 * take;
                    at += take;
                    continue;
                }
            }
            std::uint64_t byte = 0;
            if (!stopped && at < end) {
                byte = *at;
                if (byte != 0xFF) {
                    ++at;
                } else if (end - at >= 2 && at[1] == 0) {
                    at += 2;
                } else {
                    stopped = true;
                    byte = 0;
                }
            } else {
                stopped = true;
            }
            if (stopped)
                padBits += 8;
            bits |= byte << (56 - count);
            count += 8;
        }
    }
    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(bits >> (64 - n)); }
    void Drop(int n)
    {
        bits <<= n;
        count -= n;
    }
    bool UsedPadding() const { return count < padBits; }
};

// One symbol from its canonical code; -1 for a code the table does not have.
inline int DecodeSlow(BitReader &reader, const HuffTable &table)
{
    for (int length = 1; length <= 16; ++length) {
        const std::int32_t code = static_cast<std::int32_t>(reader.Peek(length));
        if (code <= table.maxCode[static_cast<std::size_t>(length)]) {
            reader.Drop(length);
            return table.values[static_cast<std::size_t>(
                (code + table.valueOffset[static_cast<std::size_t>(length)]) & 0xFF)];
        }
    }
    return -1;
}

struct Component
{
    int h = 1, v = 1;
    int quant = 0;
    const HuffTable *dc = nullptr;
    const HuffTable *ac = nullptr;
    int blocksWide = 0, blocksHigh = 0;
    std::vector<std::int16_t> values; // each block's DC coefficient
    std::int64_t predictor = 0;
};

// Decodes one block: its DC difference, then the AC symbols stepped over.
inline bool DecodeBlock(BitReader &reader, Component &component, std::int16_t &out)
{
    if (reader.count < 32)
        reader.Fill();
    int size;
    const std::uint16_t entry = component.dc->single[reader.Peek(kLookBits)];
    if (entry) {
        reader.Drop(entry >> 8);
        size = entry & 0xFF;
    } else {
        size = DecodeSlow(reader, *component.dc);
        if (size < 0)
            return false;
    }
    std::int32_t difference = 0;
    if (size) {
        difference = static_cast<std::int32_t>(reader.Peek(size));
        reader.Drop(size);
        if (difference < (1 << (size - 1)))
            difference += static_cast<std::int32_t>((~0u << size) + 1);
    }
    component.predictor += difference;
    if (component.predictor > INT_MAX || component.predictor < INT_MIN)
        return false;
    // libjpeg keeps the coefficient in 16 bits, then scales it by the table's step.
    out = static_cast<std::int16_t>(component.predictor);

    const HuffTable &ac = *component.ac;
    for (int k = 1;;) {
        if (reader.count < 32)
            reader.Fill();
        const std::uint16_t run = ac.run[reader.Peek(kLookBits)];
        const int used = run & 15, advance = (run >> 4) & 0xFF, ends = run >> 12;
        if (used && k + advance + ends <= 64) {
            reader.Drop(used);
            k += advance;
            if (ends || k >= 64)
                return true;
            continue;
        }
        const int symbol = DecodeSlow(reader, ac);
        if (symbol < 0)
            return false;
        const int r = symbol >> 4, s = symbol & 15;
        if (s) {
            reader.Drop(s);
            k += r + 1;
        } else if (r == 15) {
            k += 16;
        } else {
            return true;
        }
        if (k >= 64)
            return true;
    }
}

// A component's 1/8 sample as libjpeg's 1 × 1 inverse DCT gives it, range limit included.
inline int Sample(std::int32_t coefficient, int step)
{
    const std::int32_t value = (coefficient * step + 4) >> 3;
    const std::int32_t wrapped = ((value + 512) & 1023) - 512;
    return std::clamp(wrapped + 128, 0, 255);
}

struct ColourTables
{
    std::array<int, 256> crRed {}, cbBlue {}, crGreen {}, cbGreen {};
    ColourTables()
    {
        constexpr int kShift = 16;
        constexpr std::int64_t kHalf = std::int64_t(1) << (kShift - 1);
        auto fix = [](double x) { return static_cast<std::int64_t>(x * 65536.0 + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const std::int64_t x = i - 128;
            crRed[static_cast<std::size_t>(i)]
                = static_cast<int>((fix(1.40200) * x + kHalf) >> kShift);
            cbBlue[static_cast<std::size_t>(i)]
                = static_cast<int>((fix(1.77200) * x + kHalf) >> kShift);
            crGreen[static_cast<std::size_t>(i)] = static_cast<int>(-fix(0.71414) * x);
            cbGreen[static_cast<std::size_t>(i)] = static_cast<int>(-fix(0.34414) * x + kHalf);
        }
    }
};

} // namespace

bool DecodeJpegDc(
    const jpeg_decompress_struct &info, const std::uint8_t *data, std::size_t size, RgbImage &out)
{
    const int components = info.num_components;
    if (info.progressive_mode || info.arith_code || info.data_precision != 8
        || info.comps_in_scan != components || info.Ss != 0 || info.Se != 63 || info.Ah != 0
        || info.Al != 0 || info.saw_Adobe_marker)
        return false;
    if (!(components == 1 && info.jpeg_color_space == JCS_GRAYSCALE)
        && !(components == 3 && info.jpeg_color_space == JCS_YCbCr))
        return false;
    const int width = static_cast<int>(info.image_width);
    const int height = static_cast<int>(info.image_height);
    const int outWidth = (width + 7) / 8, outHeight = (height + 7) / 8;
    if (out.width != outWidth || out.height != outHeight || out.isNull())
        return false;

    std::array<HuffTable, 4> dcTables, acTables;
    std::array<bool, 4> dcBuilt {}, acBuilt {};
    std::array<Component, 3> parts;
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info *given = info.cur_comp_info[c];
        if (!given || given != &info.comp_info[c])
            return false;
        Component &part = parts[static_cast<std::size_t>(c)];
        part.h = given->h_samp_factor;
        part.v = given->v_samp_factor;
        const int dcNo = given->dc_tbl_no, acNo = given->ac_tbl_no, qNo = given->quant_tbl_no;
        if (dcNo < 0 || dcNo > 3 || acNo < 0 || acNo > 3 || qNo < 0 || qNo >= NUM_QUANT_TBLS
            || !info.dc_huff_tbl_ptrs[dcNo] || !info.ac_huff_tbl_ptrs[acNo]
            || !info.quant_tbl_ptrs[qNo])
            return false;
        part.quant = info.quant_tbl_ptrs[qNo]->quantval[0];
        if (!dcBuilt[static_cast<std::size_t>(dcNo)]) {
            if (!BuildTable(*info.dc_huff_tbl_ptrs[dcNo], true, dcTables[static_cast<std::size_t>(dcNo)]))
                return false;
            dcBuilt[static_cast<std::size_t>(dcNo)] = true;
        }
        if (!acBuilt[static_cast<std::size_t>(acNo)]) {
            if (!BuildTable(*info.ac_huff_tbl_ptrs[acNo], false, acTables[static_cast<std::size_t>(acNo)]))
                return false;
            acBuilt[static_cast<std::size_t>(acNo)] = true;
        }
        part.dc = &dcTables[static_cast<std::size_t>(dcNo)];
        part.ac = &acTables[static_cast<std::size_t>(acNo)];
    }

    // Sampling: luma 1 or 2 in each direction, chroma 1 × 1 (or one component alone, whose
    // factors do not matter: its scan is not interleaved).
    int mcusWide, mcusHigh, hShift = 0, vShift = 0;
    if (components == 1) {
        parts[0].h = parts[0].v = 1;
        mcusWide = outWidth;
        mcusHigh = outHeight;
    } else {
        const Component &y = parts[0];
        for (int c = 1; c < 3; ++c)
            if (parts[static_cast<std::size_t>(c)].h != 1 || parts[static_cast<std::size_t>(c)].v != 1)
                return false;
        if (y.h < 1 || y.h > 2 || y.v < 1 || y.v > 2)
            return false;
        hShift = y.h - 1;
        vShift = y.v - 1;
        mcusWide = (width + 8 * y.h - 1) / (8 * y.h);
        mcusHigh = (height + 8 * y.v - 1) / (8 * y.v);
    }
    // Every block costs at least two bits (a DC code and an end of block): a header claiming
    // more blocks than the data can hold is not given their memory.
    const std::uint64_t blocksPerMcu = components == 1 ? 1 : std::uint64_t(parts[0].h) * parts[0].v + 2;
    if (std::uint64_t(mcusWide) * std::uint64_t(mcusHigh) * blocksPerMcu > std::uint64_t(size) * 4)
        return false;
    for (int c = 0; c < components; ++c) {
        Component &part = parts[static_cast<std::size_t>(c)];
        part.blocksWide = mcusWide * part.h;
        part.blocksHigh = mcusHigh * part.v;
        part.values.resize(std::size_t(part.blocksWide) * std::size_t(part.blocksHigh));
    }

    BitReader reader;
    reader.at = data;
    reader.end = data + size;
    const unsigned interval = info.restart_interval;
    unsigned toRestart = interval;
    int nextRestart = 0;
    for (int my = 0; my < mcusHigh; ++my) {
        for (int mx = 0; mx < mcusWide; ++mx) {
            if (interval && toRestart == 0) {
                // The interval's last byte is padded with ones; then its marker, after any fill.
                if (reader.UsedPadding() || reader.count - reader.padBits >= 8)
                    return false;
                const std::uint8_t *at = reader.at;
                if (at >= reader.end || *at != 0xFF)
                    return false;
                while (at < reader.end && *at == 0xFF)
                    ++at;
                if (at >= reader.end || *at != 0xD0 + nextRestart)
                    return false;
                reader = BitReader {at + 1, reader.end};
                nextRestart = (nextRestart + 1) & 7;
                toRestart = interval;
                for (Component &part : parts)
                    part.predictor = 0;
            }
            for (int c = 0; c < components; ++c) {
                Component &part = parts[static_cast<std::size_t>(c)];
                for (int by = 0; by < part.v; ++by) {
                    std::int16_t *row = part.values.data()
                        + std::size_t(my * part.v + by) * std::size_t(part.blocksWide)
                        + std::size_t(mx * part.h);
                    for (int bx = 0; bx < part.h; ++bx)
                        if (!DecodeBlock(reader, part, row[bx]))
                            return false;
                }
            }
            --toRestart;
        }
    }
    if (reader.UsedPadding())
        return false;

    std::uint8_t *pixel = out.data();
    if (components == 1) {
        const Component &y = parts[0];
        for (int row = 0; row < outHeight; ++row) {
            const std::int16_t *values = y.values.data() + std::size_t(row) * std::size_t(y.blocksWide);
            for (int x = 0; x < outWidth; ++x, pixel += 3)
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(Sample(values[x], y.quant));
        }
        return true;
    }
    static const ColourTables tables;
    const Component &y = parts[0], &cb = parts[1], &cr = parts[2];
    for (int row = 0; row < outHeight; ++row) {
        const std::int16_t *lumas = y.values.data() + std::size_t(row) * std::size_t(y.blocksWide);
        const std::size_t chromaRow = std::size_t(row >> vShift) * std::size_t(cb.blocksWide);
        const std::int16_t *blues = cb.values.data() + chromaRow;
        const std::int16_t *reds = cr.values.data() + chromaRow;
        for (int x = 0; x < outWidth; ++x, pixel += 3) {
            const int luma = Sample(lumas[x], y.quant);
            const auto blue = static_cast<std::size_t>(Sample(blues[x >> hShift], cb.quant));
            const auto red = static_cast<std::size_t>(Sample(reds[x >> hShift], cr.quant));
            pixel[0] = static_cast<std::uint8_t>(std::clamp(luma + tables.crRed[red], 0, 255));
            pixel[1] = static_cast<std::uint8_t>(std::clamp(
                luma + ((tables.cbGreen[blue] + tables.crGreen[red]) >> 16), 0, 255));
            pixel[2] = static_cast<std::uint8_t>(std::clamp(luma + tables.cbBlue[blue], 0, 255));
        }
    }
    return true;
}

} // namespace imglib
