#pragma once

// Bounded access to the bytes of an outside file, shared by our own readers: every read is
// checked against the real end of the data, so sizes and offsets from a file are never trusted.

#include "imaging/codecs/storesize.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

struct RgbImage;
void ImgSetLastError(int code);

namespace imgio {

// A read-only window on bytes; reads past its end fail instead of overrunning.
class ByteView
{
public:
    ByteView() = default;
    ByteView(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }
    explicit ByteView(const QByteArray &bytes)
        : m_data(reinterpret_cast<const std::uint8_t *>(bytes.constData()))
        , m_size(static_cast<std::size_t>(bytes.size()))
    { }

    const std::uint8_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool has(std::size_t offset, std::size_t count) const
    {
        return offset <= m_size && count <= m_size - offset;
    }
    // The bytes [offset, offset + count), or an empty view with ok = false.
    ByteView sub(std::size_t offset, std::size_t count, bool *ok = nullptr) const
    {
        const bool fits = has(offset, count);
        if (ok)
            *ok = fits;
        return fits ? ByteView(m_data + offset, count) : ByteView();
    }
    ByteView from(std::size_t offset) const
    {
        return offset <= m_size ? ByteView(m_data + offset, m_size - offset) : ByteView();
    }
    std::uint8_t u8(std::size_t at) const { return at < m_size ? m_data[at] : 0; }
    std::uint16_t u16(std::size_t at) const
    {
        return has(at, 2) ? std::uint16_t(m_data[at] | (m_data[at + 1] << 8)) : 0;
    }
    std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const
    {
        return has(at, 4) ? std::uint32_t(m_data[at]) | (std::uint32_t(m_data[at + 1]) << 8)
                | (std::uint32_t(m_data[at + 2]) << 16) | (std::uint32_t(m_data[at + 3]) << 24)
                          : 0;
    }
    std::int32_t s32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }

private:
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

// Whole file contents; nullopt (and the error code IMG_ERR_FILE_OPEN or IMG_ERR_FILE_READ set)
// when the file cannot be read.
std::optional<QByteArray> ReadFileBytes(const QString &path);
// At most the first `count` bytes of a file (for the size operations).
std::optional<QByteArray> ReadFileHead(const QString &path, qint64 count);

// True when width × height is a picture any reader may allocate (both sides at least 1).
bool SizeAcceptable(std::int64_t width, std::int64_t height);

// Sizes a buffer; false (IMG_ERR_MEMORY) when the memory is not there.
template<typename Buffer>
bool TryResize(Buffer &buffer, std::size_t size)
{
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc &) {
        buffer = Buffer();
        ImgSetLastError(1); // IMG_ERR_MEMORY
        return false;
    }
}
// An RgbImage of that size, or false (IMG_ERR_MEMORY).
bool TryAllocate(RgbImage &image, int width, int height);

// Writes all bytes to a new file; false (error code set) on any failure.
bool WriteFileBytes(const QString &path, const QByteArray &bytes);
// The same through a temporary beside the file, renamed over it only when all was written, so a
// failed write leaves what was there.
bool CommitFileBytes(const QString &path, const QByteArray &bytes);

// Little-endian appends for the writers.
inline void put8(QByteArray &out, unsigned v)
{
    out.append(static_cast<char>(v & 0xFF));
}
inline void put16(QByteArray &out, unsigned v)
{
    put8(out, v);
    put8(out, v >> 8);
}
inline void put32(QByteArray &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// 0..255 from a component of `bits` bits (1..8 or more), rounded.
inline std::uint8_t ScaleComponent(std::uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return static_cast<std::uint8_t>(value >> (bits - 8));
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// A colour under a coverage of alpha / 255, put on white: how every reader shows transparency.
inline std::uint8_t OnWhite(unsigned colour, unsigned alpha)
{
    return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// A DIB (BITMAPINFOHEADER or BITMAPCOREHEADER, palette and masks) decoded from memory; `info`
// starts at the header, `bits` holds the pixel data. Used by the BMP reader and the metafile
// bitmap records. Sets IMG_ERR_BAD_BMP and returns a null image on damage.
QImage DecodeDib(ByteView info, ByteView bits);
// The same for a DIB whose pixel data follows its palette directly (metafile records); the
// palette length comes from the header alone.
QImage DecodePackedDib(ByteView dib);
// The size a DIB header states, when it is one we would decode.
bool DibHeaderSize(ByteView info, int *width, int *height);

// Largest metafile canvas: a few bytes of vector records may ask for any size, so metafiles get
// a tighter bound than pictures whose size the file's data must back.
inline constexpr std::int64_t kMetafileMaxPixels = std::int64_t(1) << 26;
// The canvas size ImgLoadMetafileRgb would draw a WMF or EMF at; false when it would refuse it.
bool MetafileCanvasSize(
    ByteView file, int fallbackWidth, int fallbackHeight, int *width, int *height);

} // namespace imgio
