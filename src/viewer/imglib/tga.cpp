// TGA: colour-mapped (1, 9), true colour (2, 10) and grey (3, 11); 8, 15, 16, 24 and 32 bits;
// any origin. Written as type 2 (uncompressed), 24 bits, bottom-left origin.

#include "viewer/imglib/codecio.h"
#include "viewer/imglib/imglib.h"

#include <algorithm>
#include <vector>

using imgio::ByteView;

namespace {

constexpr int kHeader = 18;

// The fields are as read from the 18-byte header; rightToLeft and topDown come from bits 4 and 5
// of the descriptor byte.
struct TgaHeader
{
    int idLength = 0;
    int mapType = 0;
    int type = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    bool rightToLeft = false;
    bool topDown = false;

    // Types 9 to 11 are the RLE forms of 1 to 3, so baseType masks off bit 3: 10 & 7 is 2.
    bool rle() const { return type >= 9; }
    int baseType() const { return type & 7; }
    // Bits are rounded up to whole bytes: 15 gives 2 and 24 gives 3.
    int pixelBytes() const { return (depth + 7) / 8; }
    int mapEntryBytes() const { return (mapEntryBits + 7) / 8; }
};

RgbImage fail(int code)
{
    ImgSetLastError(code);
    return {};
}

// Every rejection sets IMG_ERR_FORMAT, so callers need only the bool.
bool parseHeader(ByteView file, TgaHeader &h)
{
    if (!file.has(0, kHeader)) {
        ImgSetLastError(IMG_ERR_FORMAT);
        return false;
    }
    h.idLength = file.u8(0);
    h.mapType = file.u8(1);
    h.type = file.u8(2);
    h.mapFirst = file.u16(3);
    h.mapLength = file.u16(5);
    h.mapEntryBits = file.u8(7);
    h.width = file.u16(12);
    h.height = file.u16(14);
    h.depth = file.u8(16);
    const int descriptor = file.u8(17);
    h.rightToLeft = descriptor & 0x10;
    h.topDown = descriptor & 0x20;
    // The colour-map type must be 0 or 1 for every image type. Colour-mapped images also need a
    // non-empty map with one of the accepted entry sizes.
    bool ok = h.mapType <= 1 && imgio::SizeAcceptable(h.width, h.height);
    switch (h.baseType()) {
    case 1:
        ok = ok && h.mapType == 1 && (h.depth == 8 || h.depth == 16) && h.mapLength > 0
            && (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24
                || h.mapEntryBits == 32);
        break;
    case 2:
        ok = ok && (h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32);
        break;
    case 3:
        ok = ok && (h.depth == 8 || h.depth == 16); // 16: grey and alpha
        break;
    default:
        ok = false;
    }
    // Worked cases: type 4 fails in the switch, and type 17 has base type 1 but bit 4 set, so it
    // fails here.
    ok = ok && (h.type & ~0x0B) == 0; // 1, 2, 3, 9, 10, 11
    if (!ok)
        ImgSetLastError(IMG_ERR_FORMAT);
    return ok;
}

// 15 and 16 bits are read as a little-endian word whose three 5-bit fields give red, green and
// blue, with the top bit ignored. 24 and 32 bits are stored blue, green, red, and any fourth byte
// is ignored. Any other size is taken as one grey byte.
QRgb colourOf(const std::uint8_t *p, int bits)
{
    switch (bits) {
    case 15:
    case 16: {
        const unsigned v = p[0] | (p[1] << 8);
        return qRgb(imgio::ScaleComponent((v >> 10) & 31, 5),
            imgio::ScaleComponent((v >> 5) & 31, 5), imgio::ScaleComponent(v & 31, 5));
    }
    case 24:
    case 32:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgb(p[0], p[0], p[0]);
    }
}

} // namespace

// Only the 18 header bytes are read, so the sizes are those the header declares after the same
// checks as a full load.
int ImgTgaSize(const QString &path, int *width, int *height)
{
    const auto head = imgio::ReadFileHead(path, kHeader);
    if (!head)
        return 0;
    TgaHeader h;
    if (!parseHeader(ByteView(*head), h))
        return 0;
    if (width)
        *width = h.width;
    if (height)
        *height = h.height;
    return 1;
}

RgbImage ImgLoadTgaRgb(const QString &path, int *width, int *height)
{
    const auto bytes = imgio::ReadFileBytes(path);
    if (!bytes)
        return {};
    const ByteView file(*bytes);
    TgaHeader h;
    if (!parseHeader(file, h))
        return {};

    // Pixel data starts after the header, the image ID and any colour map.
    std::size_t at = kHeader + std::size_t(h.idLength);
    std::vector<QRgb> map;
    // The map's bytes are skipped even when the type does not use them, and only colour-mapped
    // images decode the entries.
    if (h.mapType == 1) {
        const std::size_t mapBytes = std::size_t(h.mapLength) * h.mapEntryBytes();
        if (h.mapEntryBytes() == 0 || !file.has(at, mapBytes))
            return fail(IMG_ERR_FILE_READ);
        if (h.baseType() == 1) {
            map.resize(h.mapLength);
            for (int i = 0; i < h.mapLength; ++i)
                map[i] = colourOf(
                    file.data() + at + std::size_t(i) * h.mapEntryBytes(), h.mapEntryBits);
        }
        at += mapBytes;
    }
    const ByteView data = file.from(at);
    const int pixelBytes = h.pixelBytes();
    // This is checked before raw is allocated, so a header claiming a huge picture over a short
    // file is refused without a large allocation. Example with pixelBytes 3 and 400 data bytes:
    // RLE allows at most 400 * 128 / 4 + 128 = 12928 pixels, and uncompressed data at most 133.
    const std::int64_t count = std::int64_t(h.width) * h.height;
    // A packet of 1 + pixelBytes bytes yields at most 128 pixels.
    if (h.rle() ? count > std::int64_t(data.size()) * 128 / (1 + pixelBytes) + 128
                : count * pixelBytes > std::int64_t(data.size()))
        return fail(IMG_ERR_FILE_READ);

    // Pixels in file order first, then placed by the origin.
    std::vector<std::uint8_t> raw(std::size_t(count) * pixelBytes);
    if (!h.rle()) {
        std::copy_n(data.data(), raw.size(), raw.begin());
    } else {
        std::size_t in = 0, out = 0;
        while (out < raw.size()) {
            if (in >= data.size())
                return fail(IMG_ERR_FILE_READ);
            const unsigned packet = data.u8(in++);
            // n is in bytes and is clamped to the pixels still missing, so a packet running past
            // the end of the picture is cut off instead of writing beyond raw.
            const std::size_t n
                = std::min<std::size_t>((packet & 0x7F) + 1, (raw.size() - out) / pixelBytes)
                * pixelBytes;
            // A run packet repeats one pixel value n / pixelBytes times and consumes just that one
            // value; otherwise it is a raw packet of n literal bytes.
            if (packet & 0x80) {
                if (!data.has(in, pixelBytes))
                    return fail(IMG_ERR_FILE_READ);
                for (std::size_t i = 0; i < n; i += pixelBytes)
                    std::copy_n(data.data() + in, pixelBytes, raw.begin() + out + i);
                in += pixelBytes;
            } else {
                if (!data.has(in, n))
                    return fail(IMG_ERR_FILE_READ);
                std::copy_n(data.data() + in, n, raw.begin() + out);
                in += n;
            }
            out += n;
        }
    }

    RgbImage image(h.width, h.height);
    for (int row = 0; row < h.height; ++row) {
        // Row 0 in file order is the bottom row unless the descriptor says top-down, and columns
        // are mirrored the same way for right-to-left.
        const int y = h.topDown ? row : h.height - 1 - row;
        const std::uint8_t *src = raw.data() + std::size_t(row) * h.width * pixelBytes;
        std::uint8_t *line = image.data() + std::size_t(y) * h.width * 3;
        for (int col = 0; col < h.width; ++col) {
            const int x = h.rightToLeft ? h.width - 1 - col : col;
            const std::uint8_t *p = src + std::size_t(col) * pixelBytes;
            QRgb c;
            if (h.baseType() == 1) {
                // Indices are counted from mapFirst, and an index outside the map yields black
                // instead of failing.
                const int index = (pixelBytes == 1 ? p[0] : p[0] | (p[1] << 8)) - h.mapFirst;
                c = index >= 0 && index < int(map.size()) ? map[index] : qRgb(0, 0, 0);
            } else if (h.baseType() == 3) {
                // For 16-bit grey only the first byte is used; the second (alpha) is ignored.
                c = qRgb(p[0], p[0], p[0]);
            } else {
                c = colourOf(p, h.depth);
            }
            line[3 * x] = std::uint8_t(qRed(c));
            line[3 * x + 1] = std::uint8_t(qGreen(c));
            line[3 * x + 2] = std::uint8_t(qBlue(c));
        }
    }
    if (width)
        *width = h.width;
    if (height)
        *height = h.height;
    return image;
}

int ImgSaveTga(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    // The 65535 limit comes from the 16-bit size fields of the header.
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535
        || !imgio::SizeAcceptable(width, height)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    QByteArray out;
    out.reserve(kHeader + qsizetype(width) * height * 3);
    // The header has no image ID and no colour map, with type 2; the five zero bytes fill the
    // colour-map fields, followed by a zero x and y origin.
    imgio::put8(out, 0);
    imgio::put8(out, 0);
    imgio::put8(out, 2); // uncompressed true colour
    out.append(5, '\0');
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    imgio::put16(out, unsigned(width));
    imgio::put16(out, unsigned(height));
    imgio::put8(out, 24);
    imgio::put8(out, 0); // bottom-left origin
    const qsizetype start = out.size();
    out.resize(start + qsizetype(width) * height * 3);
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data()) + start;
    for (int y = 0; y < height; ++y) {
        // Rows are written bottom first to match the origin, and each pixel's bytes are reversed
        // to blue, green, red.
        const std::uint8_t *src = pixels + std::size_t(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x, dst += 3) {
            dst[0] = src[3 * x + 2];
            dst[1] = src[3 * x + 1];
            dst[2] = src[3 * x];
        }
    }
    return imgio::WriteFileBytes(path, out) ? 1 : 0;
}
