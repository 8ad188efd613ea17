// HEIF and AVIF through libheif: the primary picture and the embedded thumbnails.

#include "imaging/codecs/camera.h"
#include "imaging/codecs/libcodecs_internal.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace imglib {

namespace {

// Deleters that hand each libheif object to its matching free or release call, so the early
// returns below give back whatever they already hold.
struct ContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

// The decoder plug-ins are loaded once for the whole run.
void StartLibheif()
{
    // The static flag makes concurrent first callers wait until heif_init has returned once; later
    // calls return at once.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// Records the code as this thread's last error and returns a null RgbImage (no pixels, so isNull()
// is true).
RgbImage Fail(int code)
{
    ImgSetLastError(code);
    return {};
}

// The file's context and its primary picture; null (error set) when the file does not parse.
ContextPtr OpenContext(const std::uint8_t *data, std::size_t size, HandlePtr &primary)
{
    StartLibheif();
    // Inputs under 12 bytes are refused before any libheif object is made.
    if (!data || size < 12) {
        ImgSetLastError(IMG_ERR_BAD_HEIF);
        return {};
    }
    ContextPtr context(heif_context_alloc());
    if (!context) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    // The library refuses larger pictures before it allocates them.
    heif_context_set_maximum_image_size_limit(context.get(), kImgMaxSide);
    heif_image_handle *handle = nullptr;
    // The context reads the caller's buffer in place rather than copying it, so data must stay
    // valid while the context and its handles live; every caller here keeps both inside the scope
    // that owns the buffer.
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code
            != heif_error_Ok
        || heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok
        || !handle) {
        ImgSetLastError(IMG_ERR_BAD_HEIF);
        return {};
    }
    primary.reset(handle);
    return context;
}

// The most pixels a file of this many bytes can hold: even a flat picture takes a byte for
// every two thousand pixels, so a few damaged bytes never ask for a huge picture.
std::int64_t MostPixels(std::size_t size)
{
    // A 50,000-byte file allows 50,000 × 2048 = 102,400,000 pixels; under 4096 bytes the 8 Mi
    // floor applies, and from 131,072 bytes up kImgMaxPixels is the cap.
    return std::min<std::int64_t>(
        kImgMaxPixels, std::max<std::int64_t>(std::int64_t(8) << 20, std::int64_t(size) * 2048));
}

// The picture of one handle as 8-bit RGB, its transforms applied (libheif's default).
RgbImage DecodeHandle(heif_image_handle *handle, std::size_t fileSize)
{
    const int claimedWidth = heif_image_handle_get_width(handle);
    const int claimedHeight = heif_image_handle_get_height(handle);
    // The handle's claimed size is checked before anything is decoded: 4000 × 3000 = 12,000,000
    // pixels passes only for files of at least 5,860 bytes.
    if (!DimensionsAcceptable(claimedWidth, claimedHeight)
        || std::int64_t(claimedWidth) * claimedHeight > MostPixels(fileSize))
        return Fail(IMG_ERR_BAD_HEIF);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return Fail(IMG_ERR_MEMORY);
    // Rotation, mirroring and cropping are applied, and high-bit-depth samples are reduced to 8
    // bits, so each interleaved pixel is exactly three bytes.
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    if (heif_decode_image(
            handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get())
                .code
            != heif_error_Ok
        || !decoded)
        return Fail(IMG_ERR_BAD_HEIF);
    const ImagePtr image(decoded);
    // The size is read again from the decoded picture because applied transforms can change it: a
    // 90° rotation swaps width and height, a crop shrinks them.
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t *plane
        = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Each row of the plane must hold at least width × 3 bytes, or the row copies below would read
    // past it.
    if (!plane || !DimensionsAcceptable(width, height) || stride < width * 3)
        return Fail(IMG_ERR_BAD_HEIF);
    RgbImage result;
    // The RgbImage constructor allocates width × height × 3 bytes, so an allocation failure
    // becomes IMG_ERR_MEMORY instead of an exception.
    try {
        result = RgbImage(width, height);
    } catch (const std::bad_alloc &) {
        return Fail(IMG_ERR_MEMORY);
    }
    const std::size_t row = std::size_t(width) * 3;
    // Rows are copied one by one because the plane's stride can exceed the packed row: at width
    // 100, 300 bytes go into each packed row even when the stride is larger.
    for (int y = 0; y < height; ++y)
        std::memcpy(result.data() + std::size_t(y) * row, plane + std::size_t(y) * stride, row);
    return result;
}

// Writes the handle's width and height into whichever pointers are non-null.
void Report(heif_image_handle *handle, int *width, int *height)
{
    if (width)
        *width = heif_image_handle_get_width(handle);
    if (height)
        *height = heif_image_handle_get_height(handle);
}

} // namespace

RgbImage DecodeHeif(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    HandlePtr primary;
    const ContextPtr context = OpenContext(data, size, primary);
    if (!context)
        return {};
    // width and height are written only when decoding succeeds; on failure they keep the caller's
    // values.
    RgbImage image = DecodeHandle(primary.get(), size);
    if (!image.isNull()) {
        if (width)
            *width = image.width;
        if (height)
            *height = image.height;
    }
    return image;
}

RgbImage DecodeHeifThumbnail(const std::uint8_t *data, std::size_t size, int minWidth,
    int minHeight, int *width, int *height)
{
    HandlePtr primary;
    const ContextPtr context = OpenContext(data, size, primary);
    if (!context)
        return {};
    // The primary picture's size is reported first, so the caller has it even when no thumbnail is
    // returned.
    Report(primary.get(), width, height);
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    // A file without thumbnails gives a null image without setting an error.
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    // listed, not count, bounds the loop, since the library may fill in fewer IDs than it
    // reported.
    const int listed
        = heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);
    // The smallest that still fills the cell: it decodes fastest and is scaled least.
    HandlePtr best;
    // Among the thumbnails CoversBox accepts, the one with the smallest area wins, and an equal
    // area keeps the earlier one: of 640 × 480 and 320 × 240, both accepted, 320 × 240 is decoded.
    std::int64_t bestArea = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle *thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary.get(), ids[std::size_t(i)], &thumbnail).code
                != heif_error_Ok
            || !thumbnail)
            continue;
        // held releases a rejected handle at the end of the iteration; moving it into best
        // releases the previous best instead.
        HandlePtr held(thumbnail);
        const int w = heif_image_handle_get_width(thumbnail);
        const int h = heif_image_handle_get_height(thumbnail);
        const std::int64_t area = std::int64_t(w) * h;
        if (CoversBox(w, h, minWidth, minHeight) && (!best || area < bestArea)) {
            best = std::move(held);
            bestArea = area;
        }
    }
    if (!best)
        return {};
    // The whole file's size is passed so that MostPixels bounds the thumbnail by the same byte
    // count.
    return DecodeHandle(best.get(), size);
}

QByteArray HeifExif(const std::uint8_t *data, std::size_t size)
{
    HandlePtr primary;
    const ContextPtr context = OpenContext(data, size, primary);
    if (!context)
        return {};
    heif_item_id id = 0;
    // Only the first Exif block is requested; a file without one returns empty.
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), "Exif", &id, 1) != 1)
        return {};
    const std::size_t length = heif_image_handle_get_metadata_size(primary.get(), id);
    // A block must hold more than its 4-byte offset and cannot exceed the whole file.
    if (length <= 4 || length > size)
        return {};
    QByteArray block(qsizetype(length), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(primary.get(), id, block.data()).code != heif_error_Ok)
        return {};
    // The block starts with the offset of the TIFF header after these four bytes.
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(block.constData());
    // The offset is big-endian: bytes 00 00 00 06 give 6, so the result starts at byte 10 of the
    // block.
    const std::uint32_t offset = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
        | std::uint32_t(bytes[2]) << 8 | bytes[3];
    // An offset of exactly length − 4 gives an empty result; anything larger would reach past the
    // block.
    if (offset > length - 4)
        return {};
    return block.mid(qsizetype(4 + offset));
}

// Only parses the container and reads the primary handle's size; nothing is decoded.
bool HeifHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    HandlePtr primary;
    const ContextPtr context = OpenContext(data, size, primary);
    if (!context)
        return false;
    Report(primary.get(), width, height);
    return true;
}

} // namespace imglib

// The lambda captures width and height by reference and forwards the bytes DecodeWholeFile
// supplies.
RgbImage ImgLoadHeifRgb(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeHeif(data, size, width, height);
    });
}

RgbImage ImgLoadHeifThumbnail(
    const QString &path, int minWidth, int minHeight, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeHeifThumbnail(data, size, minWidth, minHeight, width, height);
    });
}

int ImgHeifSize(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        // The bool becomes 1 or 0, matching the library's rule that nonzero means success.
        return int(imglib::HeifHeaderSize(data, size, width, height));
    });
}
