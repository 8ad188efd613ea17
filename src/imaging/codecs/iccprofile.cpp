// Where each format keeps its ICC profile. Every length is checked against the bytes there.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/colour.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/webcodecs.h"

#include <cstring>
#include <map>

#include <jxl/decode_cxx.h>
#include <zlib.h>

namespace imglib {

namespace {

// 4 MiB, the largest inflated PNG or JPEG XL profile accepted.
constexpr std::size_t kMaxProfile = std::size_t(4) << 20;

// Big-endian 16-bit read; BigLong joins two of these into 32 bits.
unsigned BigWord(const std::uint8_t *p)
{
    return unsigned(p[0]) << 8 | p[1];
}

std::uint32_t BigLong(const std::uint8_t *p)
{
    return std::uint32_t(BigWord(p)) << 16 | BigWord(p + 2);
}

// APP2 segments "ICC_PROFILE\0", sequence number, count, then a part of the profile; the parts
// are joined in their numbered order.
QByteArray JpegProfile(const std::uint8_t *b, std::size_t n)
{
    // sizeof tag is 12 and includes the terminating zero, so memcmp also checks the zero after the
    // name.
    static const char tag[] = "ICC_PROFILE";
    std::map<int, QByteArray> parts;
    int count = 0;
    // Starts after the two-byte start-of-image marker.
    std::size_t at = 2;
    while (at + 4 <= n && b[at] == 0xFF) {
        const unsigned marker = b[at + 1];
        // A repeated 0xFF is fill before the real marker byte.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break; // the picture data starts: no more markers before it
        const std::size_t length = BigWord(b + at + 2);
        // The length counts its own two bytes, so anything under 2, or a segment running past the
        // buffer, ends the scan.
        if (length < 2 || at + 2 + length > n)
            break;
        const std::uint8_t *data = b + at + 4;
        const std::size_t size = length - 2;
        // More than 14 bytes leaves room for the 12-byte tag, the sequence byte and the count byte
        // before any profile data.
        if (marker == 0xE2 && size > 14 && std::memcmp(data, tag, sizeof tag) == 0) {
            // count comes from the last matching segment, and a repeated sequence number replaces
            // the earlier part.
            count = data[13];
            parts[data[12]] = QByteArray(reinterpret_cast<const char *>(data + 14),
                qsizetype(size - 14));
        }
        at += 2 + length;
    }
    // The number of distinct parts must equal count, and each number 1 … count must exist: with
    // count 3, parts {0, 1, 2} pass this size test but fail at 3 below.
    if (count == 0 || int(parts.size()) != count)
        return {};
    QByteArray profile;
    for (int i = 1; i <= count; ++i) {
        const auto part = parts.find(i);
        if (part == parts.end())
            return {};
        profile += part->second;
    }
    return profile;
}

QByteArray Inflate(const std::uint8_t *b, std::size_t n)
{
    QByteArray out;
    z_stream stream {};
    // inflateInit expects a zlib header, not raw deflate.
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef *>(b);
    stream.avail_in = uInt(n);
    char buffer[16384];
    int result = Z_OK;
    // Loops while inflate makes progress; input that runs out before the stream ends stops it with
    // a result other than Z_STREAM_END, and the result is discarded.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Output beyond kMaxProfile is abandoned, so a small compressed chunk cannot inflate
        // without bound.
        if (std::size_t(out.size()) > kMaxProfile) {
            result = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// iCCP: a name of 1 … 79 bytes, a zero, the method (0), the deflated profile.
QByteArray PngProfile(const std::uint8_t *b, std::size_t n)
{
    // Starts after the 8-byte PNG signature.
    std::size_t at = 8;
    while (at + 12 <= n) {
        const std::size_t length = BigLong(b + at);
        const std::uint8_t *type = b + at + 4;
        // Each chunk is length plus 12 bytes (length, type and CRC), which must fit in what
        // remains.
        if (length > n - at - 12)
            break;
        const std::uint8_t *data = b + at + 8;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "iCCP", 4) == 0) {
            // A name of at most 79 bytes puts its zero within the first 80.
            const void *end = std::memchr(data, 0, std::min<std::size_t>(length, 80));
            if (!end)
                return {};
            // Skips the name, its zero and the method byte: a zero at offset 3 gives skip 5.
            const std::size_t skip = std::size_t(static_cast<const std::uint8_t *>(end) - data) + 2;
            if (skip > length)
                return {};
            return Inflate(data + skip, length - skip);
        }
        at += 12 + length;
    }
    return {};
}

QByteArray WebpProfile(const std::uint8_t *b, std::size_t n)
{
    // Starts after the 12-byte RIFF header.
    std::size_t at = 12;
    while (at + 8 <= n) {
        // RIFF chunk lengths are little-endian.
        const std::uint32_t length = std::uint32_t(b[at + 4]) | std::uint32_t(b[at + 5]) << 8
            | std::uint32_t(b[at + 6]) << 16 | std::uint32_t(b[at + 7]) << 24;
        if (length > n - at - 8)
            break;
        if (std::memcmp(b + at, "ICCP", 4) == 0)
            return QByteArray(reinterpret_cast<const char *>(b + at + 8), qsizetype(length));
        // Chunks are padded to an even size: length 7 advances 8 + 7 + 1 = 16 bytes.
        at += 8 + length + (length & 1);
    }
    return {};
}

QByteArray JxlProfile(const std::uint8_t *b, std::size_t n)
{
    auto decoder = JxlDecoderMake(nullptr);
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_COLOR_ENCODING)
            != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), b, n) != JXL_DEC_SUCCESS)
        return {};
    // Closing the input makes a truncated file end in an error instead of a request for more data.
    JxlDecoderCloseInput(decoder.get());
    // Any result but the colour-encoding event, such as an error, gives no profile.
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_COLOR_ENCODING)
        return {};
    std::size_t size = 0;
    // A size of 0 or one over kMaxProfile is treated as having no profile.
    if (JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size)
            != JXL_DEC_SUCCESS
        || size == 0 || size > kMaxProfile)
        return {};
    QByteArray profile(qsizetype(size), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
            reinterpret_cast<std::uint8_t *>(profile.data()), size)
        != JXL_DEC_SUCCESS)
        return {};
    return profile;
}

} // namespace

QByteArray IccProfileOf(const std::uint8_t *data, std::size_t size)
{
    if (!data)
        return {};
    // The format is chosen from the header bytes, not from the file name.
    switch (FileTypeOfHeader(data, size)) {
    case IMG_TYPE_JPEG:
        return JpegProfile(data, size);
    case IMG_TYPE_PNG:
        return PngProfile(data, size);
    case IMG_TYPE_TIFF: {
        ImgSource source(data, size);
        return TiffIccProfile(source);
    }
    case IMG_TYPE_WEBP:
        return WebpProfile(data, size);
    case IMG_TYPE_JXL:
        return JxlProfile(data, size);
    default:
        return {};
    }
}

} // namespace imglib

QByteArray ImgFileIccProfile(const QString &path)
{
    // JPEG, PNG and WebP keep the profile before the picture data.
    constexpr qint64 kHead = qint64(1) << 20;
    // Reads at most the first MiB, and the JPEG, PNG and WebP scans end at the end of that head.
    const std::optional<QByteArray> head = imgio::ReadFileHead(path, kHead);
    if (!head)
        return {};
    const auto *start = reinterpret_cast<const std::uint8_t *>(head->constData());
    const int type = imglib::FileTypeOfHeader(start, std::size_t(head->size()));
    if (type == IMG_TYPE_JPEG || type == IMG_TYPE_PNG || type == IMG_TYPE_WEBP)
        return imglib::IccProfileOf(start, std::size_t(head->size()));
    // TIFF and JPEG XL are read whole before their profile is looked up; any other type has none.
    if (type != IMG_TYPE_TIFF && type != IMG_TYPE_JXL)
        return {};
    std::vector<std::uint8_t> bytes;
    if (!imglib::ReadWholeFile(path, bytes))
        return {};
    return imglib::IccProfileOf(bytes.data(), bytes.size());
}
