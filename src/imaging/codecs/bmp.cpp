// BMP (also read for .pmp): 1/2/4/8/16/24/32 bits, either row order, bit fields, RLE4 and RLE8,
// OS/2 core headers. Written as 24-bit bottom-up BI_RGB.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/imglib.h"

using imgio::ByteView;

namespace {

// Size of the file header that comes before the info block; its offset 10 holds the pixel data
// offset.
constexpr int kFileHeader = 14;

// The info block and the pixel data of a BMP file, or false (IMG_ERR_BAD_BMP) when the file
// header is damaged or its offset lies.
bool splitBmp(ByteView file, ByteView &info, ByteView &bits)
{
    // The file header and at least a 12-byte core header must be present.
    if (!file.has(0, kFileHeader + 12) || file.u8(0) != 'B' || file.u8(1) != 'M') {
        ImgSetLastError(IMG_ERR_BAD_BMP);
        return false;
    }
    const std::uint32_t headerSize = file.u32(kFileHeader);
    const std::uint32_t offBits = file.u32(10);
    // The pixel offset must lie past the info header and inside the file. info then covers
    // everything between the file header and the pixels, palette and masks included.
    if (headerSize < 12 || offBits < kFileHeader + headerSize || offBits > file.size()) {
        ImgSetLastError(IMG_ERR_BAD_BMP);
        return false;
    }
    info = file.sub(kFileHeader, offBits - kFileHeader);
    bits = file.from(offBits);
    return true;
}

} // namespace

int ImgBmpSize(const QString &path, int *width, int *height)
{
    // Reads only the first 14 + 124 = 138 bytes, enough for the largest info header, so sizing a
    // huge BMP does not load it.
    const auto head = imgio::ReadFileHead(path, kFileHeader + 124);
    if (!head)
        return 0;
    const ByteView file(*head);
    if (!file.has(0, kFileHeader + 12) || file.u8(0) != 'B' || file.u8(1) != 'M') {
        ImgSetLastError(IMG_ERR_BAD_BMP);
        return 0;
    }
    int w = 0, h = 0;
    if (!imgio::DibHeaderSize(file.from(kFileHeader), &w, &h)) {
        ImgSetLastError(IMG_ERR_BAD_BMP);
        return 0;
    }
    imglib::StoreSize(width, height, w, h);
    return 1;
}

QImage ImgLoadBmpBitmap(const QString &path)
{
    const auto bytes = imgio::ReadFileBytes(path);
    if (!bytes)
        return {};
    ByteView info, bits;
    if (!splitBmp(ByteView(*bytes), info, bits))
        return {};
    // DecodeDib accepts a palette shorter than its bit depth allows when colorsUsed is 0.
    return imgio::DecodeDib(info, bits);
}

int ImgSaveBmp24(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0 || !imgio::SizeAcceptable(width, height)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    // Rows are padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const qint64 stride = ((qint64(width) * 3 + 3) / 4) * 4;
    const qint64 imageBytes = stride * height;
    // File and image sizes go into 32-bit header fields, so the total must fit in them.
    if (imageBytes + 54 > 0xFFFFFFFFLL) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    QByteArray out;
    out.reserve(54 + imageBytes);
    // A 14-byte file header followed by a 40-byte info header, 54 bytes in all, which is also the
    // pixel offset.
    out.append("BM");
    imgio::put32(out, std::uint32_t(54 + imageBytes));
    imgio::put32(out, 0);
    imgio::put32(out, 54);
    imgio::put32(out, 40);
    imgio::put32(out, std::uint32_t(width));
    imgio::put32(out, std::uint32_t(height));
    imgio::put16(out, 1);
    imgio::put16(out, 24);
    imgio::put32(out, 0); // BI_RGB
    imgio::put32(out, std::uint32_t(imageBytes));
    imgio::put32(out, 3780); // 96 dpi
    imgio::put32(out, 3780);
    imgio::put32(out, 0);
    imgio::put32(out, 0);
    const qsizetype start = out.size();
    out.resize(start + imageBytes, '\0');
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so output row y takes source row height − 1 − y; each pixel
        // is reordered from R, G, B to B, G, R.
        const std::uint8_t *src = pixels + qint64(height - 1 - y) * width * 3;
        auto *dst = reinterpret_cast<std::uint8_t *>(out.data()) + start + y * stride;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return imgio::WriteFileBytes(path, out) ? 1 : 0;
}
