// PNG through libpng. libpng reports errors by longjmp, so the C++ objects of a decode live in
// the caller's frame (PngJob) and the jumping function holds only plain values.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/libcodecs_internal.h"

#include <algorithm>
#include <csetjmp>

#include <png.h>

namespace imglib {

namespace {

// deflate never expands more than about 1032:1; a header that promises more than the file can
// hold is refused before anything is allocated.
constexpr std::uint64_t kDeflateRatio = 1040;

// Jumps back to the setjmp in RunPng or RunPngWrite. The message is dropped, so a decode reports
// whatever job.error holds.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) { }

// Gets its ImgSource from png_set_read_fn. A short read becomes a libpng error, so a truncated
// file fails the whole decode.
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto *source = static_cast<ImgSource *>(png_get_io_ptr(png));
    if (source->read(data, length) != length)
        png_error(png, "truncated");
}

// Everything with a destructor that a decode needs is kept here, in the caller's frame. error
// starts at IMG_ERR_PNG, and RunPng changes it only when allocating libpng's structures fails.
// rows holds pointers into rgb or rgba.
struct PngJob
{
    ImgSource *source = nullptr;
    bool headerOnly = false;
    int width = 0;
    int height = 0;
    int error = IMG_ERR_PNG;
    RgbImage rgb;
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
};

// Transparency goes onto white.
using imgio::OnWhite;

// 16-bit samples are composited before they are reduced: one rounding, not two.
void CompositeRow16(const std::uint8_t *rgba, std::uint8_t *rgb, int width)
{
    // Each 16-bit sample is big-endian and is mixed with white before the reduction to 8 bits.
    // Alpha 0 gives mixed 65535, which becomes 255. Colour 32768 at alpha 65535 keeps 32768, and
    // (32768 × 255 + 32767) / 65535 gives 128.
    for (int x = 0; x < width; ++x, rgba += 8, rgb += 3) {
        const std::uint64_t alpha = unsigned(rgba[6]) << 8 | rgba[7];
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t colour = unsigned(rgba[2 * c]) << 8 | rgba[2 * c + 1];
            const std::uint64_t mixed = (colour * alpha + 65535 * (65535 - alpha) + 32767) / 65535;
            rgb[c] = static_cast<std::uint8_t>((mixed * 255 + 32767) / 65535);
        }
    }
}

// Wide rows carry 8 bytes per pixel, others 4. The output always has 3 bytes per pixel.
void CompositeRow(const std::uint8_t *rgba, std::uint8_t *rgb, int width, bool wide)
{
    if (wide) {
        CompositeRow16(rgba, rgb, width);
        return;
    }
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        rgb[0] = OnWhite(rgba[0], rgba[3]);
        rgb[1] = OnWhite(rgba[1], rgba[3]);
        rgb[2] = OnWhite(rgba[2], rgba[3]);
    }
}

// Creates the structs before setjmp, because only then does a jump have a buffer to return to.
// After a jump both structs are freed and false is returned; the buffers in job are freed later by
// its owner. A header-only job returns after the size checks.
bool RunPng(PngJob &job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        job.error = IMG_ERR_MEMORY;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job.error = IMG_ERR_MEMORY;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, job.source, PngRead);
    png_set_user_limits(png, kImgMaxSide, kImgMaxSide);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!DimensionsAcceptable(width, height))
        png_error(png, "size");
    job.width = static_cast<int>(width);
    job.height = static_cast<int>(height);
    // Stops before any pixel buffer is sized.
    if (job.headerOnly) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    // Each row holds rowbytes plus one filter byte. For example, 10000 × 10000 8-bit RGB is about
    // 300 MB, which needs a file of roughly 288 KB or more.
    const std::uint64_t rawBytes
        = (std::uint64_t(png_get_rowbytes(png, info)) + 1) * std::uint64_t(height);
    if (rawBytes > job.source->size() * kDeflateRatio + 4096)
        png_error(png, "more pixels than data");

    // Palette and low-bit grey expand to 8 bits, and a tRNS chunk becomes an alpha channel. That
    // is why tRNS also counts as alpha.
    png_set_expand(png);
    const bool alpha
        = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Without alpha, or at 8 bits, 16-bit samples are scaled to 8 bits by libpng. With alpha at 16
    // bits they stay 16 bits until CompositeRow16.
    const bool wide = depth == 16 && alpha;
    if (!wide)
        png_set_scale_16(png);
    if (!(colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // After the transforms, only 3 channels at 8 bits, or 4 channels at the expected depth, can be
    // written into the buffers below.
    if ((channels != 3 && channels != 4) || (channels == 3 && wide)
        || png_get_bit_depth(png, info) != (wide ? 16 : 8))
        png_error(png, "unexpected layout");
    const std::size_t rgbaStride = std::size_t(job.width) * (wide ? 8 : 4);

    job.rgb = RgbImage(job.width, job.height);
    const std::size_t stride = std::size_t(job.width) * 3;
    // Without alpha, libpng writes straight into the result rows.
    if (channels == 3) {
        job.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            job.rows[y] = job.rgb.data() + y * stride;
        png_read_image(png, job.rows.data());
    } else if (passes == 1) {
        job.rgba.resize(rgbaStride);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, job.rgba.data(), nullptr);
            CompositeRow(job.rgba.data(), job.rgb.data() + y * stride, job.width, wide);
        }
    } else {
        job.rgba.resize(rgbaStride * height);
        job.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            job.rows[y] = job.rgba.data() + y * rgbaStride;
        png_read_image(png, job.rows.data());
        for (png_uint_32 y = 0; y < height; ++y)
            CompositeRow(job.rows[y], job.rgb.data() + y * stride, job.width, wide);
    }
    // Chunks after the pixels do not change them; a damaged tail is not worth a refusal.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Turns a failed job into the last-error code.
bool Run(PngJob &job)
{
    if (RunPng(job))
        return true;
    ImgSetLastError(job.error);
    return false;
}

} // namespace

// The size is stored only on success, and the picture is moved out of the job.
RgbImage DecodePng(ImgSource &source, int *width, int *height)
{
    PngJob job;
    job.source = &source;
    if (!Run(job))
        return {};
    imglib::StoreSize(width, height, job.width, job.height);
    return std::move(job.rgb);
}

bool PngHeaderSize(ImgSource &source, int *width, int *height)
{
    PngJob job;
    job.source = &source;
    job.headerOnly = true;
    if (!Run(job))
        return false;
    imglib::StoreSize(width, height, job.width, job.height);
    return true;
}

} // namespace imglib

// Returns 1 when the PNG header is accepted, otherwise 0.
int ImgPngSize(const QString &path, int *width, int *height)
{
    return imglib::ReadFile(path, [&](imglib::ImgSource &source) {
        return imglib::PngHeaderSize(source, width, height) ? 1 : 0;
    });
}

RgbImage ImgLoadPngRgb(const QString &path, int *width, int *height)
{
    return imglib::ReadFile(
        path, [&](imglib::ImgSource &source) { return imglib::DecodePng(source, width, height); });
}

namespace imglib {

namespace {

struct PngWriteJob
{
    std::FILE *file = nullptr;
    const std::uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    double gamma = 0;
};

// Writes 8-bit RGB without interlacing, one row of width × 3 bytes at a time. A gAMA chunk is
// added only for gamma in (0, 10]. Errors give false without setting a code.
bool RunPngWrite(const PngWriteJob &job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
        static_cast<png_uint_32>(job.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The caller's gamma is the file gamma (0.45 for pixels meant for a 2.2 display).
    if (job.gamma > 0.0 && job.gamma <= 10.0)
        png_set_gAMA(png, info, job.gamma);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(job.width) * 3;
    for (int y = 0; y < job.height; ++y)
        png_write_row(png, job.pixels + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

} // namespace imglib

// The flush and close are checked first: when the file itself failed, IMG_ERR_FILE_WRITE wins over
// IMG_ERR_PNG.
int ImgSavePng24(
    const QString &path, const std::uint8_t *pixels, int width, int height, double gamma)
{
    if (!pixels || width <= 0 || height <= 0) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    imglib::FilePtr file = imglib::OpenForWrite(path);
    if (!file)
        return 0;
    imglib::PngWriteJob job {file.get(), pixels, width, height, gamma};
    bool written = imglib::RunPngWrite(job);
    bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    // release hands the stream to fclose, so the FilePtr no longer owns it.
    if (std::fclose(file.release()) != 0)
        flushed = false;
    if (!flushed) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return 0;
    }
    if (!written) {
        ImgSetLastError(IMG_ERR_PNG);
        return 0;
    }
    return 1;
}
