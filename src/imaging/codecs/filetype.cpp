// The format of a file by its first bytes, never by its name.

#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/webcodecs.h"

#include <cstring>

namespace imglib {

namespace {

unsigned Word(const std::uint8_t *p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

std::uint32_t DoubleWord(const std::uint8_t *p)
{
    return std::uint32_t(Word(p)) | std::uint32_t(Word(p + 2)) << 16;
}

bool IsBmp(const std::uint8_t *b, std::size_t n)
{
    if (n < 18 || b[0] != 'B' || b[1] != 'M')
        return false;
    // The information header's size names one of the known layouts.
    switch (DoubleWord(b + 14)) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

bool IsPcx(const std::uint8_t *b, std::size_t n)
{
    if (n < 128 || b[0] != 0x0A)
        return false;
    const unsigned version = b[1], encoding = b[2], bits = b[3];
    const bool versionOk
        = version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
    const bool bitsOk = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    // Window: xmax ≥ xmin, ymax ≥ ymin; planes 1 to 4.
    const bool windowOk = Word(b + 8) >= Word(b + 4) && Word(b + 10) >= Word(b + 6);
    return versionOk && encoding <= 1 && bitsOk && windowOk && b[65] >= 1 && b[65] <= 4;
}

// TGA has no signature: the header must be consistent in every field that has few valid
// values, which random data and other formats practically never are.
bool IsTga(const std::uint8_t *b, std::size_t n)
{
    if (n < 18)
        return false;
    const unsigned mapType = b[1], imageType = b[2];
    const unsigned mapLength = Word(b + 5), mapEntryBits = b[7];
    const unsigned width = Word(b + 12), height = Word(b + 14), depth = b[16], descriptor = b[17];
    if (mapType > 1 || width == 0 || height == 0 || (descriptor & 0xC0) != 0)
        return false;
    if (mapType == 1
        && (mapLength == 0
            || !(mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24
                || mapEntryBits == 32)))
        return false;
    switch (imageType) {
    case 1:
    case 9: // colour-mapped
        return mapType == 1 && (depth == 8 || depth == 16);
    case 2:
    case 10: // true colour
        return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case 3:
    case 11: // grey
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

bool IsWmf(const std::uint8_t *b, std::size_t n)
{
    if (n >= 4 && DoubleWord(b) == 0x9AC6CDD7u)
        return true; // placeable header
    // Standard header: type 1 (memory) or 2 (disk), header size 9 words, version 1.0 or 3.0.
    return n >= 18 && (Word(b) == 1 || Word(b) == 2) && Word(b + 2) == 9
        && (Word(b + 4) == 0x0100 || Word(b + 4) == 0x0300);
}

bool IsEmf(const std::uint8_t *b, std::size_t n)
{
    return n >= 44 && DoubleWord(b) == 1 && std::memcmp(b + 40, " EMF", 4) == 0;
}

} // namespace

int FileTypeOfHeader(const std::uint8_t *b, std::size_t n)
{
    if (!b)
        return IMG_TYPE_UNKNOWN;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return IMG_TYPE_GIF;
    if (n >= 4
        && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0
            || std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))
        return IMG_TYPE_TIFF;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return IMG_TYPE_JPEG;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return IMG_TYPE_PNG;
    if (IsWebpHeader(b, n))
        return IMG_TYPE_WEBP;
    if (IsJxlHeader(b, n))
        return IMG_TYPE_JXL;
    if (IsBmp(b, n))
        return IMG_TYPE_BMP;
    if (IsEmf(b, n))
        return IMG_TYPE_EMF;
    if (IsWmf(b, n))
        return IMG_TYPE_WMF;
    if (IsPcx(b, n))
        return IMG_TYPE_PCX;
    if (IsTga(b, n))
        return IMG_TYPE_TGA;
    // Text last: no binary format above starts like XML.
    if (IsSvgHeader(b, n))
        return IMG_TYPE_SVG;
    return IMG_TYPE_UNKNOWN;
}

} // namespace imglib

int ImgFileType(const QString &path)
{
    imglib::FilePtr file = imglib::OpenForRead(path);
    if (!file)
        return IMG_TYPE_UNKNOWN;
    std::uint8_t header[imglib::kFileTypeHeaderBytes] = {};
    const std::size_t count = std::fread(header, 1, sizeof header, file.get());
    return imglib::FileTypeOfHeader(header, count);
}
