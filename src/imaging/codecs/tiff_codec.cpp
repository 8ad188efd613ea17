// TIFF through libtiff's RGBA interface, read in bands of strips or tiles so that no full-size
// 32-bit raster is ever allocated. libtiff's messages are swallowed: failures are return values.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/orientation.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <tiffio.h>

namespace imglib {

namespace {

// Passed to libtiff as its largest single allocation, so a file cannot make the library ask for
// more than 512 MiB at once.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(512) << 20;
// Upper bound on one band of 32-bit RGBA rows in DecodeTiff.
constexpr std::size_t kBandBytes = std::size_t(16) << 20;

void SilentHandler(const char *, const char *, va_list) { }

// A non-zero return marks the message as handled, so it goes nowhere.
int SilentHandlerExtR(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

void InstallSilentHandlers()
{
    // call_once sets the global handlers a single time, even when several threads open TIFFs
    // together.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(SilentHandler);
        TIFFSetWarningHandler(SilentHandler);
    });
}

// These callbacks let libtiff read from the ImgSource given as the client handle; the source must
// outlive the TIFF opened on it.
tmsize_t SourceRead(thandle_t handle, void *buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    return static_cast<tmsize_t>(
        static_cast<ImgSource *>(handle)->read(buffer, static_cast<std::size_t>(size)));
}

// Reading only: any write reports zero bytes.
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
    // Offsets are added unsigned to the chosen base; a sum that wraps around, or a seek the source
    // refuses, gives libtiff -1.
    std::uint64_t target = base + offset;
    if (target < base || !source->seek(target))
        return static_cast<toff_t>(-1);
    return target;
}

// The ImgSource belongs to the caller, so closing the TIFF leaves it open.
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
    // A source with no bytes in memory returns 0, and libtiff then reads through SourceRead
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

// The returned handle keeps a pointer to source, so it must be closed before the source goes away.
// A refused file sets IMG_ERR_BAD_TIF.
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
    // The options are needed only for the open call itself.
    TIFFOpenOptionsFree(options);
    if (!tiff)
        ImgSetLastError(IMG_ERR_BAD_TIF);
    return tiff;
}

// The out-parameters are left untouched when a tag is missing or the size is refused.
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

// How many bytes of decoded samples one stored byte can give at most under each compression;
// anything beyond that is a file promising more than its data holds.
std::uint64_t MaxExpansion(std::uint16_t compression)
{
    // Ratios are upper bounds per compression; a compression not listed gets 8192, so an unknown
    // codec is checked only loosely.
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 2731;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return 1024;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JBIG:
        return 16384; // a blank fax line is a few bits
    default:
        return 8192;
    }
}

// The strips or tiles, clipped to the file, must be able to hold the samples they promise:
// checked before anything of the picture's size is allocated.
bool DataCanHoldPicture(TIFF *tiff, std::uint64_t fileSize, int width, int height)
{
    std::uint16_t samples = 1, bits = 1, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Bytes the samples fill, with each row rounded up to whole bytes. For example, 1000 by 1000
    // at 3 samples of 8 bits needs (1000 * 3 * 8 + 7) / 8 * 1000 = 3,000,000 bytes. Under LZW's
    // 2731 that means at least 1098 stored bytes must be found.
    const std::uint64_t needed = (std::uint64_t(width) * std::max<std::uint16_t>(samples, 1)
                                         * std::max<std::uint16_t>(bits, 1)
                                     + 7)
        / 8 * std::uint64_t(height);
    const std::uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t stored = 0;
    // Pieces starting beyond the file add nothing, and the rest are clipped to the file's end. The
    // loop stops once the whole file is accounted for, so a huge piece count costs no more than
    // needed.
    for (std::uint32_t i = 0; i < pieces && stored < fileSize; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tiff, i);
        if (offset < fileSize)
            stored += std::min(count, fileSize - offset);
    }
    stored = std::min(stored, fileSize);
    // At least one stored byte is required.
    return stored > 0 && needed / MaxExpansion(compression) <= stored;
}

bool IsCmyk(TIFF *tiff)
{
    std::uint16_t photometric = 0, inkSet = INKSET_CMYK, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    // Only CMYK ink sets with four or more samples go to DecodeCmyk; other separated images go
    // through libtiff's RGBA path.
    return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)
        && photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && samples >= 4;
}

// CMYK of 8 or 16 bits, which libtiff's RGBA interface leaves out at 16: read strip by strip
// into C, M, Y, K planes of 8 bits, then inked on white. Extra samples are left out.
RgbImage DecodeCmyk(TIFF *tiff, int w, int h, int *width, int *height)
{
    std::uint16_t samples = 4, bits = 8, planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const bool contig = planar == PLANARCONFIG_CONTIG;
    // Tiled CMYK, sample sizes other than 8 or 16, and a zero rows-per-strip are refused.
    if (TIFFIsTiled(tiff) || (bits != 8 && bits != 16) || rowsPerStrip == 0) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    // A rows-per-strip larger than the picture becomes one strip holding every row.
    rowsPerStrip = std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(h));
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    const std::size_t bytesPerSample = bits / 8;
    const std::size_t pixelStride = contig ? samples : 1;
    // Rounded up: 1000 rows at 64 per strip gives 16 strips, the last holding 40 rows.
    const std::uint32_t stripsPerPlane = (static_cast<std::uint32_t>(h) + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t planes = contig ? 1 : 4;
    // Separate planes store all strips of C, then M, Y and K, so four times as many strips are
    // needed; plane p's strip s is strip p * stripsPerPlane + s.
    if (TIFFNumberOfStrips(tiff) < stripsPerPlane * planes) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    std::vector<std::uint8_t> ink;
    std::vector<std::uint8_t> strip;
    RgbImage rgb;
    // One strip buffer is reused for every strip; ink holds each pixel's four 8-bit channels
    // before they are mixed.
    const tmsize_t stripSize = TIFFStripSize(tiff);
    if (stripSize <= 0 || !imgio::TryResize(ink, pixels * 4)
        || !imgio::TryResize(strip, static_cast<std::size_t>(stripSize)) || !imgio::TryAllocate(rgb, w, h))
        return {};
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
            const std::size_t firstRow = std::size_t(s) * rowsPerStrip;
            const std::size_t rows = std::min<std::size_t>(rowsPerStrip, std::size_t(h) - firstRow);
            const std::size_t want = rows * std::size_t(w) * pixelStride * bytesPerSample;
            const tmsize_t got = TIFFReadEncodedStrip(
                tiff, plane * stripsPerPlane + s, strip.data(), static_cast<tmsize_t>(want));
            // A strip that decodes short refuses the whole picture rather than leaving part of it
            // unset.
            if (got < 0 || std::size_t(got) < want) {
                ImgSetLastError(IMG_ERR_BAD_TIF);
                return {};
            }
            const std::size_t count = rows * std::size_t(w);
            std::uint8_t *out = ink.data() + firstRow * std::size_t(w) * 4;
            // Contiguous data fills all four channels from one strip, stepping by samples, which
            // skips any extra samples; separate planes fill only their own channel.
            for (std::uint32_t k = contig ? 0 : plane; k < (contig ? 4u : plane + 1); ++k) {
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t at = i * pixelStride + (contig ? k : 0);
                    std::uint8_t value;
                    if (bytesPerSample == 2) {
                        std::uint16_t wide;
                        std::memcpy(&wide, strip.data() + at * 2, 2);
                        // Rounded to the nearest 8-bit value: 65535 gives 255 and 32768 gives 128.
                        value = static_cast<std::uint8_t>((unsigned(wide) * 255 + 32767) / 65535);
                    } else {
                        value = strip[at];
                    }
                    out[i * 4 + k] = value;
                }
            }
        }
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        // Each ink is taken from white, then darkened by black: C 0 with K 128 gives (255 * 127 +
        // 127) / 255 = 127.
        const unsigned white = 255 - ink[i * 4 + 3];
        for (int c = 0; c < 3; ++c)
            rgb.pixels[i * 3 + c]
                = static_cast<std::uint8_t>(((255 - ink[i * 4 + c]) * white + 127) / 255);
    }
    // Rows were read in stored order, so the orientation tag is applied here, as in DecodeTiff.
    if (!OrientUpright(rgb, orientation))
        return {};
    imglib::StoreSize(width, height, rgb.width, rgb.height);
    return rgb;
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
        unsigned a = TIFFGetA(p);
        // Premultiplied values need only the missing coverage added. For example, a = 0 turns any
        // pixel white, and a = 128 with red 100 gives 227.
        unsigned back = 255 - a;
        rgb[0] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(p) + back));
        rgb[1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(p) + back));
        rgb[2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(p) + back));
    }
}

} // namespace

bool TiffHeaderSize(ImgSource &source, int *width, int *height)
{
    TiffPtr tiff = OpenSource(source);
    int w = 0, h = 0;
    if (!tiff || !ReadSize(tiff.get(), &w, &h))
        return false;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    // Orientations that swap sides report the upright size, which DecodeTiff also returns after
    // turning the picture.
    if (OrientationSwapsSides(orientation))
        std::swap(w, h);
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

    // Done before the CMYK and RGBA split, so both paths are checked before the picture is
    // allocated.
    if (!DataCanHoldPicture(t, source.size(), w, h)) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    const bool tiled = TIFFIsTiled(t) != 0;
    if (IsCmyk(t))
        return DecodeCmyk(t, w, h, width, height);

    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message)) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    TIFFRGBAImage image;
    // The flag of 1 tells libtiff to stop at the first read error rather than carry on.
    if (!TIFFRGBAImageBegin(&image, t, 1, message)) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }
    // The guard ends the RGBA image on every return below. It is destroyed before tiff, which was
    // declared first, so the TIFF is still open when this runs.
    std::unique_ptr<TIFFRGBAImage, RgbaImageCloser> imageGuard(&image);
    // Rows come in stored order (libtiff's own flipping works per band, not per picture, and
    // knows no transposes); the orientation is applied to the whole picture below.
    image.req_orientation = image.orientation;
    // A picture the RGBA reader sizes differently from the tags is refused.
    if (static_cast<int>(image.width) != w || static_cast<int>(image.height) != h) {
        ImgSetLastError(IMG_ERR_BAD_TIF);
        return {};
    }

    // Bands follow the file's own strips or tiles so each is decoded once.
    std::uint32_t bandRows = 0;
    if (tiled)
        TIFFGetField(t, TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &bandRows);
    const std::size_t rowBytes = std::size_t(w) * 4;
    bandRows = std::clamp<std::uint32_t>(bandRows, 1, static_cast<std::uint32_t>(h));
    // A band is kept under kBandBytes: a row of 10000 pixels is 40000 bytes, so a band holds at
    // most 419 rows.
    if (bandRows * rowBytes > kBandBytes)
        bandRows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandBytes / rowBytes));

    RgbImage rgb(w, h);
    // The only 32-bit buffer in the decode, reused for every band.
    std::vector<std::uint32_t> band(std::size_t(bandRows) * std::size_t(w));
    for (int y = 0; y < h; y += static_cast<int>(bandRows)) {
        const int rows = std::min(static_cast<int>(bandRows), h - y);
        // row_offset picks the band's first stored row, and TIFFRGBAImageGet then fills that many
        // rows of width w.
        image.row_offset = y;
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, band.data(), static_cast<std::uint32_t>(w),
                static_cast<std::uint32_t>(rows))) {
            ImgSetLastError(IMG_ERR_BAD_TIF);
            return {};
        }
        for (int r = 0; r < rows; ++r)
            CompositeRow(band.data() + std::size_t(r) * w,
                rgb.data() + (std::size_t(y) + r) * std::size_t(w) * 3, w);
    }
    // Turning may swap width and height, which is why the size is stored from rgb afterwards.
    if (!OrientUpright(rgb, image.orientation))
        return {};
    imglib::StoreSize(width, height, rgb.width, rgb.height);
    return rgb;
}

int TiffOrientation(ImgSource &source)
{
    TiffPtr tiff = OpenSource(source);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (tiff)
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    // Values outside 1 to 8, and a file that cannot be opened, give 1.
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

QByteArray TiffIccProfile(ImgSource &source)
{
    TiffPtr tiff = OpenSource(source);
    std::uint32_t size = 0;
    void *profile = nullptr;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &size, &profile) || !profile
        || size == 0)
        return {};
    // The profile's memory belongs to the TIFF, which closes on return, so its bytes are copied
    // into the array first.
    return QByteArray(static_cast<const char *>(profile), qsizetype(size));
}

} // namespace imglib

int ImgTiffSize(const QString &path, int *width, int *height)
{
    // The ImgSource lives only inside the callback, which is where the TIFF is opened and closed.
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
    // pixels must hold height rows of width RGB triples, top row first, as the orientation tag
    // written below states.
    if (!pixels || width <= 0 || height <= 0) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    imglib::InstallSilentHandlers();
    imglib::TiffPtr tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"));
    if (!tiff) {
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return 0;
    }
    TIFF *t = tiff.get();
    // Deflate with horizontal differencing: lossless, compact, read by every current reader.
    const std::size_t stride = std::size_t(width) * 3;
    // Strips of about 64 KiB: a 1000-pixel row is 3000 bytes, giving 21 rows per strip; a row
    // longer than 64 KiB gets a strip of its own.
    const std::uint32_t rowsPerStrip
        = static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t(64) << 10) / stride));
    // The chain stops at the first field libtiff refuses, and then no rows are written.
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
    // The file is closed before any error is reported.
    tiff.reset();
    if (!ok) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return 0;
    }
    return 1;
}
