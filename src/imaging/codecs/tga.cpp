// TGA: colour-mapped (1, 9), true colour (2, 10) and grey (3, 11); 8, 15, 16, 24 and 32 bits;
// any origin. Written as type 2 (uncompressed), 24 bits, bottom-left origin.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/imglib.h"

#include <algorithm>
#include <vector>

using imgio::ByteView;

namespace {

// Fixed size of the TGA header; the image ID and the colour map follow it.
constexpr int kHeader = 18;

// Fields as read from the header; the descriptor byte gives attributeBits and the two origin
// flags.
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
    int attributeBits = 0;
    bool rightToLeft = false;
    bool topDown = false;

    // Meaningful only after parseHeader, which admits 9, 10 and 11 as the RLE types.
    bool rle() const { return type >= 9; }
    // Maps each RLE type onto its plain one: 9 to 1, 10 to 2 and 11 to 3.
    int baseType() const { return type & 7; }
    // 15-bit pixels take 2 bytes, as 16-bit ones do.
    int pixelBytes() const { return (depth + 7) / 8; }
    int mapEntryBytes() const { return (mapEntryBits + 7) / 8; }
};

RgbImage fail(int code)
{
    ImgSetLastError(code);
    return {};
}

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
    h.attributeBits = descriptor & 0x0F;
    h.rightToLeft = descriptor & 0x10;
    h.topDown = descriptor & 0x20;
    // A colour map type above 1, or a size SizeAcceptable refuses, fails the header whatever the
    // image type.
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
    // Only bits 0, 1 and 3 may be set; with baseType held to 1 to 3 above, this leaves types 1, 2,
    // 3, 9, 10 and 11.
    ok = ok && (h.type & ~0x0B) == 0; // 1, 2, 3, 9, 10, 11
    if (!ok)
        ImgSetLastError(IMG_ERR_FORMAT);
    return ok;
}

// Reads one stored colour in one of three ways. 15 and 16 bits are read as 5-5-5 with the top bit
// ignored. 24 and 32 bits are read as BGR. Anything else is read as a grey byte.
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

int ImgTgaSize(const QString &path, int *width, int *height)
{
    const auto head = imgio::ReadFileHead(path, kHeader);
    if (!head)
        return 0;
    TgaHeader h;
    if (!parseHeader(ByteView(*head), h))
        return 0;
    imglib::StoreSize(width, height, h.width, h.height);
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

    // The image ID is skipped unread.
    std::size_t at = kHeader + std::size_t(h.idLength);
    std::vector<QRgb> map;
    // A map is stepped over even for true-colour and grey images, but it is decoded only for
    // colour-mapped ones.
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
    // The size check below runs before anything is allocated. For example, 100 bytes of 24-bit RLE
    // data can give at most 100 * 128 / 4 + 128 = 3328 pixels. Plain data must hold every pixel's
    // bytes.
    const std::int64_t count = std::int64_t(h.width) * h.height;
    // A packet of 1 + pixelBytes bytes yields at most 128 pixels.
    if (h.rle() ? count > std::int64_t(data.size()) * 128 / (1 + pixelBytes) + 128
                : count * pixelBytes > std::int64_t(data.size()))
        return fail(IMG_ERR_FILE_READ);

    // Pixels come in file order and go straight to their place by the origin.
    enum class Kind { Mapped, Grey, Rgb15, Bgr24 } kind;
    if (h.baseType() == 1)
        kind = Kind::Mapped;
    else if (h.baseType() == 3)
        kind = Kind::Grey;
    else
        kind = h.depth <= 16 ? Kind::Rgb15 : Kind::Bgr24;
    RgbImage image;
    if (!imgio::TryAllocate(image, h.width, h.height))
        return {};
    // 32-bit true colour with 8 attribute bits carries alpha; it is put on white afterwards.
    std::vector<std::uint8_t> alpha;
    // Alpha is taken only from 32-bit true colour; attribute bits in other formats are ignored.
    const bool withAlpha = kind == Kind::Bgr24 && h.depth == 32 && h.attributeBits == 8;
    if (withAlpha && !imgio::TryResize(alpha, std::size_t(count)))
        return {};
    // Right-to-left files fill each row from its last pixel backwards.
    const std::ptrdiff_t step = h.rightToLeft ? -3 : 3;
    int row = 0, col = 0;
    std::uint8_t *dst = nullptr;
    const auto startRow = [&] {
        // Bottom-left files store the bottom row first: in a 4-row picture, file row 0 goes to y
        // 3.
        const int y = h.topDown ? row : h.height - 1 - row;
        dst = image.data() + std::size_t(y) * h.width * 3 + (h.rightToLeft ? (h.width - 1) * 3 : 0);
    };
    startRow();
    const auto put = [&](const std::uint8_t *p) {
        switch (kind) {
        case Kind::Bgr24:
            dst[0] = p[2];
            dst[1] = p[1];
            dst[2] = p[0];
            // Alpha is indexed by the pixel's place in the image, not in the file, so the
            // compositing pass below lines up with the pixels.
            if (withAlpha)
                alpha[std::size_t(dst - image.data()) / 3] = p[3];
            break;
        case Kind::Grey:
            // Only the first byte is used, so the second byte of 16-bit grey is not read.
            dst[0] = dst[1] = dst[2] = p[0];
            break;
        case Kind::Rgb15: {
            const QRgb c = colourOf(p, 16);
            dst[0] = std::uint8_t(qRed(c));
            dst[1] = std::uint8_t(qGreen(c));
            dst[2] = std::uint8_t(qBlue(c));
            break;
        }
        case Kind::Mapped: {
            // The index is taken relative to mapFirst, little-endian for 16-bit pixels; anything
            // outside the map draws black.
            const int index = (pixelBytes == 1 ? p[0] : p[0] | (p[1] << 8)) - h.mapFirst;
            const QRgb c = index >= 0 && index < int(map.size()) ? map[index] : qRgb(0, 0, 0);
            dst[0] = std::uint8_t(qRed(c));
            dst[1] = std::uint8_t(qGreen(c));
            dst[2] = std::uint8_t(qBlue(c));
            break;
        }
        }
        dst += step;
        if (++col == h.width) {
            col = 0;
            if (++row < h.height)
                startRow();
        }
    };
    if (!h.rle()) {
        const std::uint8_t *p = data.data();
        for (std::int64_t i = 0; i < count; ++i, p += pixelBytes)
            put(p);
    } else {
        std::size_t in = 0;
        std::int64_t done = 0;
        while (done < count) {
            if (in >= data.size())
                return fail(IMG_ERR_FILE_READ);
            const unsigned packet = data.u8(in++);
            // The run is cut to the pixels still wanted, so a packet reaching past the end writes
            // nothing outside the image.
            const std::int64_t n = std::min<std::int64_t>((packet & 0x7F) + 1, count - done);
            if (packet & 0x80) {
                // A run packet holds one pixel repeated n times; a raw packet holds n separate
                // pixels.
                if (!data.has(in, pixelBytes))
                    return fail(IMG_ERR_FILE_READ);
                for (std::int64_t i = 0; i < n; ++i)
                    put(data.data() + in);
                in += pixelBytes;
            } else {
                if (!data.has(in, std::size_t(n) * pixelBytes))
                    return fail(IMG_ERR_FILE_READ);
                for (std::int64_t i = 0; i < n; ++i, in += pixelBytes)
                    put(data.data() + in);
            }
            done += n;
        }
    }
    // Writers that leave the alpha byte at zero everywhere mean an opaque picture.
    if (withAlpha && std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a; })) {
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                std::uint8_t &v = image.pixels[i * 3 + std::size_t(c)];
                v = imgio::OnWhite(v, alpha[i]);
            }
        }
    }
    imglib::StoreSize(width, height, h.width, h.height);
    return image;
}

int ImgSaveTga(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    // 65535 is the most the header's 16-bit width and height fields can hold.
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535
        || !imgio::SizeAcceptable(width, height)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    QByteArray out;
    out.reserve(kHeader + qsizetype(width) * height * 3);
    imgio::put8(out, 0);
    imgio::put8(out, 0);
    imgio::put8(out, 2); // uncompressed true colour
    // The colour map fields are all zero because there is no map.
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
        // The input is RGB rows with the top row first. They are written bottom row first and as
        // BGR, to match the bottom-left origin in the header.
        const std::uint8_t *src = pixels + std::size_t(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x, dst += 3) {
            dst[0] = src[3 * x + 2];
            dst[1] = src[3 * x + 1];
            dst[2] = src[3 * x];
        }
    }
    return imgio::WriteFileBytes(path, out) ? 1 : 0;
}
