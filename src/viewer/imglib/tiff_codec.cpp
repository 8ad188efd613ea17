// TIFF through libtiff's RGBA interface, read in bands of strips or tiles so that no full-size
// 32-bit raster is ever allocated. libtiff's messages are swallowed: failures are return values.

#include "viewer/imglib/libcodecs_internal.h"

#include <QFile>

#include <algorithm>
#include <mutex>

#include <tiffio.h>

namespace imglib {

namespace {

// Bytes of strip data a pixel needs at least. Fax coding of white pages beats any other scheme;
// this is far beyond it for anything but a pathological file.
constexpr std::uint64_t kPixelsPerByte = 8192;
// This caps any single allocation libtiff makes while reading at 512 MiB.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(512) << 20;
// This is the upper bound on one band of 32-bit RGBA rows: 16 MiB.
constexpr std::size_t kBandBytes = std::size_t(16) << 20;

// These global handlers catch messages not routed through the per-open handlers; both do nothing.
void SilentHandler(const char *, const char *, va_list) { }

int SilentHandlerExtR(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// call_once makes the installation happen a single time even when several threads decode at once.
void InstallSilentHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(SilentHandler);
        TIFFSetWarningHandler(SilentHandler);
    });
}

tmsize_t SourceRead(thandle_t handle, void *buffer, tmsize_t size)
{
    // Non-positive sizes read nothing; otherwise the source's own read count is passed back to
    // libtiff.
    if (size <= 0)
        return 0;
    return static_cast<tmsize_t>(
        static_cast<ImgSource *>(handle)->read(buffer, static_cast<std::size_t>(size)));
}

// Sources are opened read-only, so writes always report zero bytes.
tmsize_t SourceWrite(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t SourceSeek(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<ImgSource *>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->tell();
    else if (whence == SEEK_END)
        base = source->size();
    // Offsets are resolved against the start, the current position or the end. A sum that wraps
    // around, or a seek the source refuses, returns -1, which libtiff treats as failure.
    std::uint64_t target = base + offset;
    if (target < base || !source->seek(target))
        return static_cast<toff_t>(-1);
    return target;
}

// The source belongs to the caller, so closing here does nothing.
int SourceClose(thandle_t)
{
    return 0;
}

toff_t SourceSize(thandle_t handle)
{
    return static_cast<ImgSource *>(handle)->size();
}

// Bytes in memory are handed to libtiff as a mapping: no copies.
int SourceMap(thandle_t handle, void **base, toff_t *size)
{
    auto *source = static_cast<ImgSource *>(handle);
    // Returning 0 when the source has no memory buffer tells libtiff to read through SourceRead
    // instead.
    if (!source->data())
        return 0;
    *base = const_cast<std::uint8_t *>(source->data());
    *size = source->size();
    return 1;
}

void SourceUnmap(thandle_t, void *, toff_t) { }

struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The options limit libtiff's single allocations and send its messages to the silent handler for
// this open only, and they can be freed once TIFFClientOpenExt returns. The source must outlive
// the returned handle, since every callback works through it.
TiffPtr OpenSource(ImgSource &source)
{
    InstallSilentHandlers();
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, SilentHandlerExtR, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandlerExtR, nullptr);
    TiffPtr tiff(TIFFClientOpenExt("image", "r", &source, SourceRead, SourceWrite, SourceSeek,
        SourceClose, SourceSize, SourceMap, SourceUnmap, options));
    TIFFOpenOptionsFree(options);
    if (!tiff)
        ImgSetLastError(IMG_ERR_BAD_TIF);
    return tiff;
}

// Both tags are required, and sizes that DimensionsAcceptable rejects fail here with
// IMG_ERR_BAD_TIF.
bool ReadSize(TIFF *tiff, int *width, int *height)
{
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h)
        || !DimensionsAcceptable(w, h)) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

struct RgbaImageCloser
{
    void operator()(TIFFRGBAImage *image) const { TIFFRGBAImageEnd(image); }
};

// Premultiplied RGBA (as libtiff delivers it) onto white.
void CompositeRow(const std::uint32_t *rgba, std::uint8_t *rgb, int width)
{
    for (int x = 0; x < width; ++x, rgb += 3) {
        std::uint32_t p = rgba[x];
        // Adding 255 - a to a premultiplied channel blends it over white: a = 0 gives 255, a = 255
        // leaves the colour as it is, and min caps any sum above 255.
        unsigned a = TIFFGetA(p);
        unsigned back = 255 - a;
        rgb[0] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(p) + back));
        rgb[1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(p) + back));
        rgb[2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(p) + back));
    }
}

// The flips libtiff makes for a top-left picture; transposed orientations keep their rows.
void ApplyOrientation(RgbImage &rgb, int orientation)
{
    // mirror reverses the pixels within each row and flip reverses the row order; for example
    // BOTRIGHT needs both and LEFTTOP neither.
    const bool mirror = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT
        || orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const bool flip = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT
        || orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    const std::size_t stride = std::size_t(rgb.width) * 3;
    if (flip)
        for (int y = 0; y < rgb.height / 2; ++y)
            std::swap_ranges(rgb.data() + y * stride, rgb.data() + (y + 1) * stride,
                rgb.data() + (rgb.height - 1 - y) * stride);
    if (mirror)
        for (int y = 0; y < rgb.height; ++y) {
            std::uint8_t *row = rgb.data() + y * stride;
            // Pixels are swapped three bytes at a time, from both ends toward the middle.
            for (int l = 0, r = rgb.width - 1; l < r; ++l, --r)
                std::swap_ranges(row + l * 3, row + l * 3 + 3, row + r * 3);
        }
}

} // namespace

bool TiffHeaderSize(ImgSource &source, int *width, int *height)
{
    TiffPtr tiff = OpenSource(source);
    int w = 0, h = 0;
    if (!tiff || !ReadSize(tiff.get(), &w, &h))
        return false;
    imglib::StoreSize(width, height, w, h);
    return true;
}

RgbImage DecodeTiff(ImgSource &source, int *width, int *height)
{
    TiffPtr tiff = OpenSource(source);
    int w = 0, h = 0;
    if (!tiff || !ReadSize(tiff.get(), &w, &h))
        return {};
    TIFF *t = tiff.get();

    // The strips or tiles must be able to hold the pixels they promise.
    const bool tiled = TIFFIsTiled(t) != 0;
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    std::uint64_t dataBytes = 0;
    // The sum stops growing once it passes the file size and is then clamped to it, so byte counts
    // larger than the file cannot inflate it. Example: 1e10 pixels need at least 1e10 / 8192,
    // about 1.2 million bytes, of strip data.
    for (std::uint32_t i = 0; i < pieces && dataBytes <= source.size(); ++i)
        dataBytes += TIFFGetStrileByteCount(t, i);
    dataBytes = std::min(dataBytes, source.size());
    if (std::uint64_t(w) * std::uint64_t(h) > dataBytes * kPixelsPerByte) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }

    char message[1024] = {};
    // TIFFRGBAImageOK refuses layouts the RGBA interface cannot convert; the message text is not
    // used.
    if (!TIFFRGBAImageOK(t, message)) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, t, 1, message)) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    // From here on TIFFRGBAImageEnd runs on every return and releases libtiff's conversion state.
    std::unique_ptr<TIFFRGBAImage, RgbaImageCloser> imageGuard(&image);
    // Rows come in stored order (libtiff's own flipping works per band, not per picture); the
    // orientation is applied to the whole picture below.
    image.req_orientation = image.orientation;
    // The RGBA state must describe the same size as the tags checked earlier, because rgb and band
    // are sized from w and h.
    if (static_cast<int>(image.width) != w || static_cast<int>(image.height) != h) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }

    // Bands follow the file's own strips or tiles so each is decoded once.
    std::uint32_t bandRows = 0;
    // If the tag is missing, bandRows stays 0 and the clamp below raises it to 1.
    if (tiled)
        TIFFGetField(t, TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &bandRows);
    const std::size_t rowBytes = std::size_t(w) * 4;
    // Example: w of 10000 gives 40000 bytes per row, so a 1000-row strip would need 40 MB; the
    // bands shrink to 16777216 / 40000 = 419 rows.
    bandRows = std::clamp<std::uint32_t>(bandRows, 1, static_cast<std::uint32_t>(h));
    if (bandRows * rowBytes > kBandBytes)
        bandRows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandBytes / rowBytes));

    RgbImage rgb(w, h);
    std::vector<std::uint32_t> band(std::size_t(bandRows) * std::size_t(w));
    for (int y = 0; y < h; y += static_cast<int>(bandRows)) {
        const int rows = std::min(static_cast<int>(bandRows), h - y);
        // row_offset selects the first picture row of each band, and the last band may be shorter.
        image.row_offset = y;
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, band.data(), static_cast<std::uint32_t>(w),
                static_cast<std::uint32_t>(rows))) {
            ImgSetLastError(IMG_ERR_BAD_TIF);
            return {};
        }
        // Each RGBA row is composited onto white straight into its place in rgb, so only one band
        // of 32-bit pixels exists at a time.
        for (int r = 0; r < rows; ++r)
            CompositeRow(band.data() + std::size_t(r) * w,
                rgb.data() + (std::size_t(y) + r) * std::size_t(w) * 3, w);
    }
    // The orientation is applied once to the whole picture, after all bands are in place.
    ApplyOrientation(rgb, image.orientation);
    imglib::StoreSize(width, height, w, h);
    return rgb;
}

} // namespace imglib

int ImgTiffSize(const QString &path, int *width, int *height)
{
    // Only the directory is read: the open and the size tags, with no pixel decoding.
    return imglib::ReadFile(path, [&](imglib::ImgSource &source) {
        return imglib::TiffHeaderSize(source, width, height) ? 1 : 0;
    });
}

RgbImage ImgLoadTiffRgb(const QString &path, int *width, int *height)
{
    return imglib::ReadFile(
        path, [&](imglib::ImgSource &source) { return imglib::DecodeTiff(source, width, height); });
}

int ImgSaveTiff(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    imglib::InstallSilentHandlers();
    // encodeName converts the path into the local 8-bit file-name form that TIFFOpen takes.
    imglib::TiffPtr tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"));
    if (!tiff) {
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return 0;
    }
    TIFF *t = tiff.get();
    // Deflate with horizontal differencing: lossless, compact, read by every current reader.
    const std::size_t stride = std::size_t(width) * 3;
    // Strips hold about 64 KiB each: a width of 1000 gives 3000-byte rows and 21 rows per strip,
    // and rows over 64 KiB get one row each.
    const std::uint32_t rowsPerStrip
        = static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t(64) << 10) / stride));
    // The chain stops at the first tag that fails, leaving ok false so the write loop never runs.
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width))
        && TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height))
        && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8)
        && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
        && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
        && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
        && TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
        && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; ok && y < height; ++y) {
        // The predictor rewrites the row it is given, so it gets a copy.
        std::copy_n(pixels + std::size_t(y) * stride, stride, row.begin());
        ok = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    if (ok)
        ok = TIFFFlush(t) == 1;
    // The handle is closed before the result is reported, so the file is released on both paths.
    tiff.reset();
    if (!ok) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return 0;
    }
    return 1;
}
