// Camera raw through LibRaw: the preview the camera embedded, and the development of the raw
// data itself.

#include "imaging/codecs/camera.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/orientation.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace imglib {

namespace {

// LibRaw's state is large: it lives on the heap.
std::unique_ptr<LibRaw> OpenRaw(const std::uint8_t *data, std::size_t size)
{
    if (!data || size < 16) {
        ImgSetLastError(IMG_ERR_BAD_RAW);
        return {};
    }
    std::unique_ptr<LibRaw> raw;
    try {
        raw = std::make_unique<LibRaw>(
            LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    } catch (const std::bad_alloc &) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    // A damaged header may claim any size: LibRaw refuses raw data larger than this before
    // allocating it. Even a lossy raw file holds a byte for every four samples.
    const std::uint64_t megabytes = std::uint64_t(size) * 4 / (1024 * 1024) + 16;
    raw->imgdata.params.max_raw_memory_mb = unsigned(std::min<std::uint64_t>(megabytes, 2048));
    // LibRaw reads the buffer only; the cast is its interface's.
    if (raw->open_buffer(const_cast<std::uint8_t *>(data), size) != LIBRAW_SUCCESS) {
        ImgSetLastError(IMG_ERR_BAD_RAW);
        return {};
    }
    return raw;
}

// The orientation tag (1 … 8) that LibRaw's flip code stands for.
int OrientationOfFlip(int flip)
{
    static constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

// The developed picture's upright sizes.
void ReportSizes(const LibRaw &raw, int *width, int *height)
{
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    const bool swap = OrientationSwapsSides(OrientationOfFlip(sizes.flip));
    if (width)
        *width = swap ? sizes.height : sizes.width;
    if (height)
        *height = swap ? sizes.width : sizes.height;
}

struct ProcessedFree
{
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedPtr = std::unique_ptr<libraw_processed_image_t, ProcessedFree>;

// An 8-bit RGB bitmap of LibRaw's as our picture; null when it is anything else.
RgbImage FromBitmap(const libraw_processed_image_t &image)
{
    if (image.type != LIBRAW_IMAGE_BITMAP || image.colors != 3 || image.bits != 8
        || !DimensionsAcceptable(image.width, image.height)
        || std::size_t(image.data_size) < std::size_t(image.width) * image.height * 3)
        return {};
    RgbImage result;
    try {
        result = RgbImage(image.width, image.height);
    } catch (const std::bad_alloc &) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    std::memcpy(result.data(), image.data, result.pixels.size());
    return result;
}

} // namespace

RgbImage DecodeRawPreview(const std::uint8_t *data, std::size_t size, int minWidth, int minHeight,
    int *width, int *height)
{
    const std::unique_ptr<LibRaw> raw = OpenRaw(data, size);
    if (!raw)
        return {};
    ReportSizes(*raw, width, height);
    try {
        if (raw->unpack_thumb() != LIBRAW_SUCCESS)
            return {};
        int error = 0;
        const ProcessedPtr thumb(raw->dcraw_make_mem_thumb(&error));
        if (!thumb || error != LIBRAW_SUCCESS)
            return {};
        RgbImage preview;
        if (thumb->type == LIBRAW_IMAGE_JPEG) {
            // The camera's JPEG carries no turn of its own that counts: the raw's does.
            preview = DecodeJpegMemory(thumb->data, thumb->data_size);
        } else {
            preview = FromBitmap(*thumb);
        }
        const int orientation = OrientationOfFlip(raw->imgdata.sizes.flip);
        if (preview.isNull() || !OrientUpright(preview, orientation))
            return {};
        if (!CoversBox(preview.width, preview.height, minWidth, minHeight))
            return {};
        return preview;
    } catch (...) {
        return {};
    }
}

RgbImage DecodeRaw(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    const std::unique_ptr<LibRaw> raw = OpenRaw(data, size);
    if (!raw)
        return {};
    libraw_output_params_t &params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 8;
    params.output_color = 1; // sRGB
    try {
        int error = 0;
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
            ImgSetLastError(IMG_ERR_BAD_RAW);
            return {};
        }
        const ProcessedPtr image(raw->dcraw_make_mem_image(&error));
        if (!image || error != LIBRAW_SUCCESS) {
            ImgSetLastError(IMG_ERR_BAD_RAW);
            return {};
        }
        RgbImage result = FromBitmap(*image);
        if (result.isNull()) {
            ImgSetLastError(IMG_ERR_BAD_RAW);
            return {};
        }
        if (width)
            *width = result.width;
        if (height)
            *height = result.height;
        return result;
    } catch (const std::bad_alloc &) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    } catch (...) {
        ImgSetLastError(IMG_ERR_BAD_RAW);
        return {};
    }
}

bool RawHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    const std::unique_ptr<LibRaw> raw = OpenRaw(data, size);
    if (!raw)
        return false;
    ReportSizes(*raw, width, height);
    return true;
}

} // namespace imglib

RgbImage ImgLoadRawPreview(
    const QString &path, int minWidth, int minHeight, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeRawPreview(data, size, minWidth, minHeight, width, height);
    });
}

RgbImage ImgLoadRawRgb(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeRaw(data, size, width, height);
    });
}

int ImgRawSize(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return int(imglib::RawHeaderSize(data, size, width, height));
    });
}
