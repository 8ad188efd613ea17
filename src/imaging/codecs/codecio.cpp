/*
 * File and DIB helpers shared by the codecs: bounded reads of regular files, plain and atomic
 * writes, size limits, and a BMP/DIB decoder. DecodeDib takes the info block and the pixel bytes
 * separately, as a BMP file lays them out. DecodePackedDib takes one block and works out where the
 * pixels start from the palette size. Both then go through parseHeader, readPalette, and
 * decodeUncompressed or decodeRle. Failures set ImgLastError and return a null image or nullopt.
 */
#include "imaging/codecs/codecio.h"

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <vector>

#include <unistd.h>

namespace imgio {

namespace {

// No picture we accept needs a bigger file: the largest uncompressed BMP plus slack.
constexpr qint64 kMaxFileBytes = kImgMaxPixels * 4 + (qint64(64) << 20);

// Compression codes of the info header; parseHeader refuses any other value.
enum : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_ALPHABITFIELDS = 6,
};

// Sets IMG_ERR_BAD_BMP and returns a null image, so malformed data can be rejected in one line.
QImage badDib()
{
    ImgSetLastError(IMG_ERR_BAD_BMP);
    return {};
}

// A channel bit mask. shift is the position of its lowest set bit and bits the count of set bits;
// 0x03E0 gives shift 5, bits 5. operator() extracts the field and scales it to 8 bits with
// ScaleComponent, using at most 16 bits; a zero mask reads as 0.
struct Mask
{
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Mask(std::uint32_t m = 0)
        : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    std::uint8_t operator()(std::uint32_t value) const
    {
        return mask ? ScaleComponent((value & mask) >> shift, std::min(bits, 16)) : 0;
    }
};

struct DibHeader
{
    std::int64_t width = 0;
    std::int64_t height = 0; // always positive; topDown tells the order
    bool topDown = false;
    // Set for the 12-byte core header, whose palette entries are 3 bytes, not 4.
    bool core = false;
    int bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteStart = 0; // offset in the info block
    Mask red, green, blue;
    Mask alpha; // used only when some pixel has a nonzero alpha (see usesAlpha)
};

// Fills h from the info block and checks it. It returns false for unknown bit depths, mismatched
// compression and depth, or sizes SizeAcceptable refuses. Core-header sizes are unsigned 16-bit,
// so those bitmaps are never top-down.
bool parseHeader(ByteView info, DibHeader &h)
{
    const std::uint32_t size = info.u32(0);
    if (!info.has(0, 12) || size < 12)
        return false;
    if (size == 12) { // OS/2 1.x and Windows 2 core header
        h.core = true;
        h.width = info.u16(4);
        h.height = info.u16(6);
        h.bpp = info.u16(10);
        h.paletteStart = 12;
    } else {
        if (size < 40 || !info.has(0, size))
            return false;
        h.width = info.s32(4);
        h.height = info.s32(8);
        h.bpp = info.u16(14);
        h.compression = info.u32(16);
        h.colorsUsed = info.u32(32);
        h.paletteStart = size;
        if (size == 64 && h.compression > BI_RLE4) // OS/2 2.x: Huffman and RLE24 only there
            return false;
        if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
            const std::size_t maskBytes = h.compression == BI_BITFIELDS ? 12 : 16;
            // In a plain 40-byte header the masks follow the header, so the palette starts 12 or
            // 16 bytes later; longer headers hold the masks inside themselves.
            if (size == 40)
                h.paletteStart += maskBytes;
            if (!info.has(40, 12))
                return false;
            h.red = Mask(info.u32(40));
            h.green = Mask(info.u32(44));
            h.blue = Mask(info.u32(48));
            // The alpha mask at offset 52 is read for BI_ALPHABITFIELDS data or for headers of 56
            // bytes and more.
            if (h.compression == BI_ALPHABITFIELDS || size >= 56)
                h.alpha = Mask(info.u32(52));
        }
    }
    // A negative height means the top row comes first; it is made positive so that later
    // arithmetic needs no sign.
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    switch (h.bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 24:
        break;
    case 16:
    case 32:
        // Uncompressed 16-bit is 5-5-5, and 32-bit is 8-8-8 with the top byte as alpha; usesAlpha
        // decides later whether that byte counts.
        if (h.compression == BI_RGB) {
            h.red = Mask(h.bpp == 16 ? 0x7C00 : 0xFF0000);
            h.green = Mask(h.bpp == 16 ? 0x03E0 : 0x00FF00);
            h.blue = Mask(h.bpp == 16 ? 0x001F : 0x0000FF);
            if (h.bpp == 32)
                h.alpha = Mask(0xFF000000);
        }
        break;
    default:
        return false;
    }
    switch (h.compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
        // RLE data is refused when it is top-down or when its depth does not match the
        // compression: 8 bits for RLE8, 4 for RLE4.
        if (h.bpp != 8 || h.topDown)
            return false;
        break;
    case BI_RLE4:
        if (h.bpp != 4 || h.topDown)
            return false;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (h.bpp != 16 && h.bpp != 32)
            return false;
        break;
    default:
        return false;
    }
    return SizeAcceptable(h.width, h.height);
}

// Bytes of the palette the header asks for; 0 for true colour.
std::size_t paletteEntries(const DibHeader &h)
{
    // Up to 2^bpp entries, fewer when colorsUsed says so: 8 bpp with colorsUsed 16 gives 16.
    if (h.bpp > 8)
        return 0;
    const std::size_t full = std::size_t(1) << h.bpp;
    return h.colorsUsed == 0 ? full : std::min<std::size_t>(h.colorsUsed, full);
}

// Reads the palette; entries beyond the palette's end read as black.
bool readPalette(ByteView info, const DibHeader &h, bool shortAllowed, std::vector<QRgb> &palette)
{
    // All 256 slots exist, so any index byte, even one above the stored count, reads black and
    // stays inside the vector.
    palette.assign(256, qRgb(0, 0, 0));
    if (h.bpp > 8)
        return true;
    // More than 256 colours is refused at any depth.
    if (h.colorsUsed > 256)
        return false;
    const std::size_t entrySize = h.core ? 3 : 4;
    std::size_t count = paletteEntries(h);
    // room counts the whole entries that fit between paletteStart and the end of the block.
    const std::size_t room
        = info.size() > h.paletteStart ? (info.size() - h.paletteStart) / entrySize : 0;
    if (room < count) {
        // Files that leave colorsUsed at 0 may still store a shorter palette; a stated count
        // that does not fit is a lie.
        if (!shortAllowed || h.colorsUsed != 0 || room == 0)
            return false;
        count = room;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = h.paletteStart + i * entrySize;
        // Each entry is stored blue, green, red, plus a reserved byte unless the header is a core
        // header.
        palette[i] = qRgb(info.u8(at + 2), info.u8(at + 1), info.u8(at));
    }
    return true;
}

// Little-endian 32-bit read from bytes that may be unaligned.
inline std::uint32_t pixel32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

// Blends a pixel over white channel by channel with OnWhite, so transparent areas show white.
inline QRgb RgbOnWhite(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return qRgb(OnWhite(r, a), OnWhite(g, a), OnWhite(b, a));
}

// Many writers leave the fourth byte of 32-bit pixels at zero: the alpha counts only when some
// pixel sets it.
bool usesAlpha(const DibHeader &h, ByteView bits, std::int64_t stride)
{
    if (!h.alpha.mask)
        return false;
    // Stops at the first nonzero alpha; if every pixel is zero there, the fourth byte is ignored.
    for (std::int64_t row = 0; row < h.height; ++row) {
        const std::uint8_t *src = bits.data() + row * stride;
        for (std::int64_t x = 0; x < h.width; ++x)
            if (pixel32(src + 4 * x) & h.alpha.mask)
                return true;
    }
    return false;
}

QImage decodeUncompressed(const DibHeader &h, const std::vector<QRgb> &palette, ByteView bits)
{
    // rowBytes is the data one row needs, and stride pads it to 4 bytes: width 3 at 24 bpp needs 9
    // bytes and has a stride of 12.
    const std::int64_t rowBytes = (h.width * h.bpp + 7) / 8;
    const std::int64_t stride = ((h.width * h.bpp + 31) / 32) * 4;
    // The last row may lack its padding; anything shorter is truncated.
    if (std::int64_t(bits.size()) < stride * (h.height - 1) + rowBytes)
        return badDib();
    QImage image(int(h.width), int(h.height), QImage::Format_RGB32);
    if (image.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    const int width = int(h.width);
    // Only 32-bit pixels use alpha; a 16-bit alpha mask is ignored.
    const bool alpha = h.bpp == 32 && usesAlpha(h, bits, stride);
    for (std::int64_t row = 0; row < h.height; ++row) {
        const std::uint8_t *src = bits.data() + row * stride;
        // Bottom-up files fill the image from its last scan line.
        const int y = int(h.topDown ? row : h.height - 1 - row);
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        switch (h.bpp) {
        case 1:
        case 2:
        case 4: {
            const int perByte = 8 / h.bpp;
            const unsigned mask = (1u << h.bpp) - 1;
            for (int x = 0; x < width; ++x) {
                // Pixels are packed from the high bits down. At 4 bpp an even x uses shift 4 and
                // an odd x shift 0; at 1 bpp, x % 8 = 0 uses shift 7.
                const int shift = 8 - h.bpp * (x % perByte + 1);
                dst[x] = palette[(src[x / perByte] >> shift) & mask];
            }
            break;
        }
        case 8:
            for (int x = 0; x < width; ++x)
                dst[x] = palette[src[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                // 16-bit pixels are little-endian.
                const std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
                dst[x] = qRgb(h.red(v), h.green(v), h.blue(v));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 32:
            if (alpha) {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t v = pixel32(src + 4 * x);
                    dst[x] = RgbOnWhite(h.red(v), h.green(v), h.blue(v), h.alpha(v));
                }
            } else if (h.red.mask == 0xFF0000 && h.green.mask == 0xFF00 && h.blue.mask == 0xFF) {
                for (int x = 0; x < width; ++x)
                    dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
            } else {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t v = pixel32(src + 4 * x);
                    dst[x] = qRgb(h.red(v), h.green(v), h.blue(v));
                }
            }
            break;
        }
    }
    return image;
}

// RLE8 and RLE4 with end-of-line, end-of-bitmap and delta escapes. Pixels the data skips keep
// palette index 0.
QImage decodeRle(const DibHeader &h, const std::vector<QRgb> &palette, ByteView bits)
{
    // A run of two bytes yields at most 255 pixels; allow deltas some room beyond that, but a
    // tiny file cannot claim a vast picture.
    if (h.width * h.height > std::int64_t(bits.size() + 16) * 512)
        return badDib();
    const bool four = h.compression == BI_RLE4;
    const std::int64_t width = h.width, height = h.height;
    std::vector<std::uint8_t> index;
    // Palette indices are collected first and mapped to colours once decoding ends.
    if (!TryResize(index, std::size_t(width * height)))
        return {};
    std::int64_t x = 0, y = 0; // y counts rows from the bottom
    std::size_t at = 0;
    const std::size_t end = bits.size();
    // Writes are clipped to the picture, but x still advances, so a row's later pixels keep their
    // place.
    auto put = [&](unsigned value) {
        if (x < width && y < height)
            index[std::size_t(y * width + x)] = std::uint8_t(value);
        ++x;
    };
    bool finished = false;
    while (!finished) {
        if (at + 2 > end) {
            // Data ran out without an end-of-bitmap: accept it only on the last row.
            if (y < height - 1)
                return badDib();
            break;
        }
        const unsigned count = bits.u8(at), value = bits.u8(at + 1);
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x < width; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            finished = true;
            break;
        case 2: // delta
            if (at + 2 > end)
                return badDib();
            // A delta moves right and up, since rows count from the bottom; landing beyond the
            // picture ends decoding at the height check below.
            x += bits.u8(at);
            y += bits.u8(at + 1);
            at += 2;
            break;
        default: { // absolute run, padded to a 16-bit boundary
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > end)
                return badDib();
            for (unsigned i = 0; i < value; ++i) {
                const unsigned b = bits.u8(at + (four ? i / 2 : i));
                put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            // Absolute runs are padded to an even byte count: 3 pixels in RLE8 take 3 bytes plus 1
            // pad, and 5 in RLE4 take 3 bytes plus 1.
            at += (bytes + 1) & ~std::size_t(1);
            break;
        }
        }
        // Going past the top row ends decoding even without an end-of-bitmap marker.
        if (y >= height)
            finished = true;
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    for (std::int64_t row = 0; row < height; ++row) {
        // index rows count from the bottom, so row 0 goes to the last scan line.
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(int(height - 1 - row)));
        const std::uint8_t *src = index.data() + row * width;
        for (std::int64_t col = 0; col < width; ++col)
            dst[col] = palette[src[col]];
    }
    return image;
}

// shortPalette lets a BMP file's palette be shorter than its header implies. Packed DIBs need the
// full count because their pixel start is worked out from it.
QImage decode(ByteView info, ByteView bits, const DibHeader &h, bool shortPalette)
{
    std::vector<QRgb> palette;
    if (!readPalette(info, h, shortPalette, palette))
        return badDib();
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4)
        return decodeRle(h, palette, bits);
    return decodeUncompressed(h, palette, bits);
}

} // namespace

// Reads the whole file and refuses, with IMG_ERR_MEMORY, one larger than kMaxFileBytes.
std::optional<QByteArray> ReadFileBytes(const QString &path)
{
    return ReadFileHead(path, kMaxFileBytes);
}

std::optional<QByteArray> ReadFileHead(const QString &path, qint64 count)
{
    // Only regular files: a pipe or a device has no size to bound the read by.
    const int fd = OpenRegularFileForRead(path);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return std::nullopt;
    }
    const qint64 size = file.size();
    // Only whole-file reads are refused for size; a head read is limited by count instead.
    if (count >= kMaxFileBytes && size > kMaxFileBytes) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return std::nullopt;
    }
    QByteArray bytes;
    // A failed allocation throws bad_alloc and is reported as IMG_ERR_MEMORY.
    try {
        if (size > 0)
            bytes = file.read(std::min(count, size));
    } catch (const std::bad_alloc &) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return std::nullopt;
    }
    // A null result counts as a failure only when QFile reports an error; an empty file returns an
    // empty array, not nullopt.
    if (bytes.isNull() && file.error() != QFileDevice::NoError) {
        ImgSetLastError(IMG_ERR_FILE_READ);
        return std::nullopt;
    }
    return bytes;
}

// Allocates width × height × 3 bytes. The size fields change only once the buffer exists, so a
// failed attempt leaves them as they were.
bool TryAllocate(RgbImage &image, int width, int height)
{
    if (!TryResize(image.pixels, std::size_t(width) * std::size_t(height) * 3))
        return false;
    image.width = width;
    image.height = height;
    return true;
}

// Width and height are 64-bit, so their product cannot overflow before it is compared with
// kImgMaxPixels.
bool SizeAcceptable(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= kImgMaxSide && height <= kImgMaxSide
        && width * height <= kImgMaxPixels;
}

// Truncates and writes the path directly. close() is checked separately because buffered data may
// fail only there.
bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and renames it over path on commit. If commit is never
// reached, the old file stays as it was and the temporary file is discarded.
bool CommitFileBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return false;
    }
    return true;
}

// For BMP files, the file header's offset has already split the info block from the pixel data.
QImage DecodeDib(ByteView info, ByteView bits)
{
    DibHeader h;
    if (!parseHeader(info, h))
        return badDib();
    return decode(info, bits, h, true);
}

// For a DIB held in one block, the pixels follow the header, masks and palette directly. A 40-byte
// header at 8 bpp with colorsUsed 0 puts them at 40 + 256 × 4 = 1064.
QImage DecodePackedDib(ByteView dib)
{
    DibHeader h;
    if (!parseHeader(dib, h))
        return badDib();
    const std::size_t entrySize = h.core ? 3 : 4;
    const std::size_t bitsStart = h.paletteStart + paletteEntries(h) * entrySize;
    // Checks only that the computed start lies inside the block; decoding checks that the pixel
    // data is long enough.
    if (!dib.has(bitsStart, 0))
        return badDib();
    return decode(dib.sub(0, bitsStart), dib.from(bitsStart), h, false);
}

// Reads sizes only, with no palette or pixels; the height is already positive.
bool DibHeaderSize(ByteView info, int *width, int *height)
{
    DibHeader h;
    if (!parseHeader(info, h))
        return false;
    *width = int(h.width);
    *height = int(h.height);
    return true;
}

} // namespace imgio
