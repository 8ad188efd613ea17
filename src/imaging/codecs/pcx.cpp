// PCX: 1, 2 and 4 bits packed or in up to four planes (16-colour header palette), 8 bits with
// the 256-colour palette at the end, 24 bits in three planes (a fourth, alpha, is ignored).
// Written as version 5, 24 bits in three RLE planes.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/imglib.h"

#include <algorithm>
#include <array>
#include <vector>

using imgio::ByteView;

namespace {

// Length of the fixed header: pixel data starts right after it, and ImgPcxSize reads no more than
// this.
constexpr int kHeader = 128;

// The header fields the decoder uses, filled by parseHeader; rle is true when the encoding byte is
// 1 and false when it is 0, meaning the bytes are stored as they are.
struct PcxHeader
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int planes = 0;
    int bytesPerLine = 0;
    bool rle = true;
};

// Records the error code and returns a null picture, so a failing decode step can report and leave
// in one statement.
RgbImage fail(int code)
{
    ImgSetLastError(code);
    return {};
}

// The file is accepted only with a full header, first byte 0x0A and encoding 0 or 1. The size
// comes from the inclusive window: xmin 0 and xmax 639 give width 640. Indexed layouts need 1, 2,
// 4 or 8 bits and at most 8 bits over all planes, so 4 bits × 2 planes passes and 4 × 4 does not.
// True colour needs 8 bits in 3 or 4 planes. Each plane line must hold width × bpp bits, counted
// in 64 bits so the product cannot overflow.
bool parseHeader(ByteView file, PcxHeader &h)
{
    if (!file.has(0, kHeader) || file.u8(0) != 0x0A || file.u8(2) > 1) {
        ImgSetLastError(IMG_ERR_FORMAT);
        return false;
    }
    const int xmin = file.u16(4), ymin = file.u16(6), xmax = file.u16(8), ymax = file.u16(10);
    h.rle = file.u8(2) == 1;
    h.bitsPerPixel = file.u8(3);
    h.planes = file.u8(65);
    h.bytesPerLine = file.u16(66);
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    const int bpp = h.bitsPerPixel, planes = h.planes;
    const bool indexed
        = (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) && planes >= 1 && bpp * planes <= 8;
    const bool truecolour = bpp == 8 && (planes == 3 || planes == 4);
    if ((!indexed && !truecolour) || !imgio::SizeAcceptable(h.width, h.height)
        || std::int64_t(h.bytesPerLine) * 8 < std::int64_t(h.width) * bpp) {
        ImgSetLastError(IMG_ERR_FORMAT);
        return false;
    }
    return true;
}

// Decodes the scan lines (planes × bytesPerLine bytes each) one after the other; runs may
// cross line ends.
class LineReader
{
public:
    // The position starts at the first data byte and only moves forward across calls, so lines
    // must be read in order with one reader.
    LineReader(ByteView data, bool rle)
        : m_data(data)
        , m_rle(rle)
    { }
    // Fills count bytes and returns false when the data ends first. Stored data is copied
    // straight. In RLE, a byte with both top bits set is a run of its low six bits (0 … 63) copies
    // of the byte that follows; any other byte is taken as it is. A run longer than the line still
    // needs is finished on the next call. For example, 0xC5 0x10 with 2 bytes left writes 2 and
    // carries 3.
    bool read(std::uint8_t *line, std::size_t count)
    {
        std::size_t filled = 0;
        if (!m_rle) {
            if (!m_data.has(m_at, count))
                return false;
            std::copy_n(m_data.data() + m_at, count, line);
            m_at += count;
            return true;
        }
        while (filled < count) {
            if (m_runLeft > 0) {
                const std::size_t n = std::min<std::size_t>(m_runLeft, count - filled);
                std::fill_n(line + filled, n, m_runValue);
                filled += n;
                m_runLeft -= n;
                continue;
            }
            if (m_at >= m_data.size())
                return false;
            const std::uint8_t b = m_data.u8(m_at++);
            // 0xC0 itself gives a run of zero, which writes nothing and only consumes the pair.
            if ((b & 0xC0) == 0xC0) {
                if (m_at >= m_data.size())
                    return false;
                m_runLeft = b & 0x3F;
                m_runValue = m_data.u8(m_at++);
            } else {
                line[filled++] = b;
            }
        }
        return true;
    }
    std::size_t position() const { return m_at; }

private:
    ByteView m_data;
    bool m_rle;
    std::size_t m_at = 0;
    // Bytes still owed from a run that crossed the end of the previous line.
    std::size_t m_runLeft = 0;
    std::uint8_t m_runValue = 0;
};

} // namespace

// Parses only the header; returns 1 and stores the size when it is accepted, and 0 otherwise.
int ImgPcxSize(const QString &path, int *width, int *height)
{
    const auto head = imgio::ReadFileHead(path, kHeader);
    if (!head)
        return 0;
    PcxHeader h;
    if (!parseHeader(ByteView(*head), h))
        return 0;
    imglib::StoreSize(width, height, h.width, h.height);
    return 1;
}

// Decodes the whole file into 8-bit RGB rows of width × 3 bytes. The size is stored only when
// every line decoded.
RgbImage ImgLoadPcxRgb(const QString &path, int *width, int *height)
{
    const auto bytes = imgio::ReadFileBytes(path);
    if (!bytes)
        return {};
    const ByteView file(*bytes);
    PcxHeader h;
    if (!parseHeader(file, h))
        return {};
    const ByteView data = file.from(kHeader);
    const std::size_t lineBytes = std::size_t(h.planes) * h.bytesPerLine;
    // An RLE byte pair yields at most 63 bytes: refuse sizes the file cannot hold.
    const double needed = double(lineBytes) * h.height;
    // Refuses a header whose lines could not come from this much data. For example, 3 planes × 320
    // bytes × 200 lines is 192000 bytes, which needs at least 6000 data bytes with RLE and 192000
    // without.
    if (needed > double(data.size()) * (h.rle ? 32 : 1))
        return fail(IMG_ERR_FILE_READ);

    std::array<QRgb, 256> palette {};
    // The true-colour layouts parseHeader allows (8 bits × 3 or 4 planes) all exceed 8 bits, so
    // this splits them from the indexed ones.
    const bool indexed = h.planes * h.bitsPerPixel <= 8;
    const int depth = h.bitsPerPixel * h.planes;
    if (indexed && depth == 8) {
        // 256 colours after a 0x0C marker at the very end; grey when it is missing.
        const std::size_t size = file.size();
        // The palette is the last 768 bytes (256 × 3), preceded by the marker; the size test keeps
        // the marker past the header.
        if (size >= kHeader + 769 && file.u8(size - 769) == 0x0C) {
            for (int i = 0; i < 256; ++i) {
                const std::size_t at = size - 768 + 3 * i;
                palette[i] = qRgb(file.u8(at), file.u8(at + 1), file.u8(at + 2));
            }
        } else {
            for (int i = 0; i < 256; ++i)
                palette[i] = qRgb(i, i, i);
        }
    } else if (indexed) {
        // The 16 header entries are 3 bytes each, starting at byte 16.
        for (int i = 0; i < 16; ++i)
            palette[i] = qRgb(file.u8(16 + 3 * i), file.u8(17 + 3 * i), file.u8(18 + 3 * i));
        // Monochrome files often leave the header palette empty: black and white then.
        if (depth == 1 && palette[0] == palette[1]) {
            palette[0] = qRgb(0, 0, 0);
            palette[1] = qRgb(255, 255, 255);
        }
    }

    RgbImage image;
    if (!imgio::TryAllocate(image, h.width, h.height))
        return {};
    // One buffer for all planes of a line; plane p starts at p × bytesPerLine.
    std::vector<std::uint8_t> line(lineBytes);
    LineReader reader(data, h.rle);
    const int bpp = h.bitsPerPixel;
    for (int y = 0; y < h.height; ++y) {
        if (!reader.read(line.data(), lineBytes))
            return fail(IMG_ERR_FILE_READ);
        std::uint8_t *dst = image.data() + std::size_t(y) * h.width * 3;
        // Planes 0, 1 and 2 are red, green and blue; a fourth plane is decoded but not used.
        if (!indexed) {
            const std::uint8_t *r = line.data();
            const std::uint8_t *g = r + h.bytesPerLine;
            const std::uint8_t *b = g + h.bytesPerLine;
            for (int x = 0; x < h.width; ++x) {
                dst[3 * x] = r[x];
                dst[3 * x + 1] = g[x];
                dst[3 * x + 2] = b[x];
            }
            continue;
        }
        // Pixels are packed from the high bits of each byte. With 2 bits, perByte is 4, and pixel
        // 5 sits in byte 1 at shift 8 − 2 × 2 = 4. Plane p supplies index bits p × bpp and up, so
        // 1 bit in 4 planes builds a 4-bit index.
        const int perByte = 8 / bpp;
        const unsigned mask = (1u << bpp) - 1;
        for (int x = 0; x < h.width; ++x) {
            unsigned index = 0;
            const int shift = 8 - bpp * (x % perByte + 1);
            for (int p = 0; p < h.planes; ++p) {
                const std::uint8_t byte = line[std::size_t(p) * h.bytesPerLine + x / perByte];
                index |= ((byte >> shift) & mask) << (p * bpp);
            }
            const QRgb c = palette[index & 0xFF];
            dst[3 * x] = std::uint8_t(qRed(c));
            dst[3 * x + 1] = std::uint8_t(qGreen(c));
            dst[3 * x + 2] = std::uint8_t(qBlue(c));
        }
    }
    imglib::StoreSize(width, height, h.width, h.height);
    return image;
}

// Takes tightly packed RGB rows. Bad arguments return 0 with IMG_ERR_BAD_PARAM, and a failed file
// write returns 0.
int ImgSavePcx(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535
        || !imgio::SizeAcceptable(width, height)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    // A width of 5 gives 6. The pad byte stays 0 because the plane buffer starts zeroed and only
    // the first width bytes are overwritten.
    const int bytesPerLine = (width + 1) & ~1; // even, as the format asks
    if (bytesPerLine > 65535) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    QByteArray out;
    out.reserve(kHeader + qsizetype(width) * height * 3 + height * 6);
    imgio::put8(out, 0x0A);
    imgio::put8(out, 5); // version 5
    imgio::put8(out, 1); // RLE
    imgio::put8(out, 8);
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    // Inclusive window ends, so the reader's xmax − xmin + 1 gives the width back.
    imgio::put16(out, unsigned(width - 1));
    imgio::put16(out, unsigned(height - 1));
    imgio::put16(out, 96);
    imgio::put16(out, 96);
    out.append(48, '\0');
    imgio::put8(out, 0);
    imgio::put8(out, 3); // planes
    imgio::put16(out, unsigned(bytesPerLine));
    imgio::put16(out, 1); // colour
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    // Pads with zeros up to the fixed header length. Planes land at byte 65 and bytesPerLine at
    // 66, where parseHeader reads them.
    out.append(kHeader - out.size(), '\0');

    std::vector<std::uint8_t> plane(bytesPerLine, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *src = pixels + std::size_t(y) * width * 3;
        for (int p = 0; p < 3; ++p) {
            for (int x = 0; x < width; ++x)
                plane[x] = src[3 * x + p];
            // Runs stay inside one plane line; bytes of 0xC0 and more always go as runs.
            for (int x = 0; x < bytesPerLine;) {
                // A run stops at 63, the most six bits hold. For example, 7 7 7 9 goes out as 0xC3
                // 7 then 9, while a single 0xC8 goes out as 0xC1 0xC8.
                int run = 1;
                while (x + run < bytesPerLine && run < 63 && plane[x + run] == plane[x])
                    ++run;
                if (run > 1 || plane[x] >= 0xC0)
                    imgio::put8(out, 0xC0 | run);
                imgio::put8(out, plane[x]);
                x += run;
            }
        }
    }
    return imgio::WriteFileBytes(path, out) ? 1 : 0;
}
