#pragma once

// The imaging library: readers, writers and pixel operations over packed 24-bit RGB buffers.
// Nonzero (or a non-null result) means success; on failure ImgLastError() tells why, with the
// codes of ImageErrorText. Blocks are returned by value and owned by the caller.

#include <QImage>
#include <QString>

class QSvgRenderer;

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// width × height pixels, R, G, B, rows top to bottom, packed (stride 3 × width).
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3)
    { }
    bool isNull() const { return pixels.empty(); }
    std::uint8_t *data() { return pixels.data(); }
    const std::uint8_t *data() const { return pixels.data(); }
    bool operator==(const RgbImage &) const = default;
};

// Error codes (texts: ImageErrorText).
enum ImgError {
    IMG_NO_ERROR = 0,
    IMG_ERR_MEMORY = 1,
    IMG_ERR_FILE_OPEN = 2,
    IMG_ERR_FILE_READ = 3,
    IMG_ERR_FILE_WRITE = 4,
    IMG_ERR_BAD_PARAM = 5,
    IMG_ERR_BAD_BMP = 6,
    IMG_ERR_RLE_BMP = 7,
    IMG_ERR_BAD_GIF = 8,
    IMG_ERR_BAD_JPG = 9,
    IMG_ERR_DEVICE = 10,
    IMG_ERR_GETDIBITS = 11,
    IMG_ERR_NO_GIF = 12,
    IMG_ERR_RESOURCE = 13,
    IMG_ERR_CANCELLED = 14,
    IMG_ERR_FORMAT = 15, // a file of a format the reader does not handle (PCX, TGA, metafiles)
    IMG_ERR_PNG = 16,
    IMG_ERR_INTERNAL = 17,
    IMG_ERR_FONT = 18,
    IMG_ERR_BAD_TIF = 20,
    IMG_ERR_BAD_WEBP = 21,
    IMG_ERR_BAD_JXL = 22,
    IMG_ERR_BAD_SVG = 23,
    IMG_ERR_AVIF = 24, // AVIF cannot be written on this system
    IMG_ERR_BAD_HEIF = 25,
    IMG_ERR_BAD_RAW = 26,
};

// The last failure of this thread.
int ImgLastError();
void ImgSetLastError(int code);

// Largest picture any reader accepts: more is refused before allocating.
inline constexpr std::int64_t kImgMaxPixels = std::int64_t(1) << 28;
inline constexpr int kImgMaxSide = 65535;

// ---- Sizes and readers. Sizes take (path, width, height); readers fill width and height. ----
int ImgJpegSize(const QString &path, int *width, int *height);
// The quality (1 … 100) a JPEG was written at, estimated from its luminance quantisation table
// as libjpeg scales the standard one; 0 when the file has no table or cannot be read.
int ImgJpegQuality(const QString &path);
QImage ImgLoadJpegBitmap(const QString &path);
int ImgBmpSize(const QString &path, int *width, int *height);
QImage ImgLoadBmpBitmap(const QString &path); // .bmp and .pmp
int ImgPngSize(const QString &path, int *width, int *height);
RgbImage ImgLoadPngRgb(const QString &path, int *width, int *height);
int ImgTiffSize(const QString &path, int *width, int *height);
RgbImage ImgLoadTiffRgb(const QString &path, int *width, int *height);
int ImgPcxSize(const QString &path, int *width, int *height);
RgbImage ImgLoadPcxRgb(const QString &path, int *width, int *height);
int ImgGifSize(const QString &path, int *width, int *height);
// colour: preset by the caller (0x00FF0000); the reader leaves it alone.
RgbImage ImgLoadGifRgb(const QString &path, int *width, int *height, int *colour);
int ImgTgaSize(const QString &path, int *width, int *height);
RgbImage ImgLoadTgaRgb(const QString &path, int *width, int *height);
int ImgWebpSize(const QString &path, int *width, int *height);
RgbImage ImgLoadWebpRgb(const QString &path, int *width, int *height);
// The viewer's bitmap (Format_RGB32), with no packed copy on the way.
QImage ImgLoadWebpBitmap(const QString &path, int *width, int *height);
// 1 when the (first) picture of a WebP file is stored lossless.
int ImgWebpIsLossless(const QString &path);
int ImgJxlSize(const QString &path, int *width, int *height);
RgbImage ImgLoadJxlRgb(const QString &path, int *width, int *height);
// SVG and SVGZ: the drawing's own size; the reader draws it fitted into wantWidth × wantHeight
// (its own size when either is ≤ 0), on white.
int ImgSvgSize(const QString &path, int *width, int *height);
RgbImage ImgLoadSvgRgb(const QString &path, int wantWidth, int wantHeight, int *width, int *height);
// A drawing kept to be drawn again at whatever size it is shown, so that it never has to be
// enlarged from pixels.
class ImgSvgDrawing
{
public:
    // False, and null, when the file is no drawing Qt SVG can draw.
    bool load(const QString &path);
    bool isNull() const { return !m_renderer; }
    // The part `part` of the drawing drawn at whole.width() × whole.height(), on white.
    QImage render(const QSize &whole, const QRect &part) const;

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
};
// WMF and EMF drawn at the metafile's own size on the background colour (0x00BBGGRR, as the
// profile keeps colours).
RgbImage ImgLoadMetafileRgb(
    const QString &path, int *width, int *height, int, int, std::uint32_t background);

// ---- Writers: (path, pixels, width, height, ...). ----
int ImgSaveJpeg(
    const QString &path, const std::uint8_t *pixels, int width, int height, int quality, int, int);
int ImgSaveBmp24(const QString &path, const std::uint8_t *pixels, int width, int height);
int ImgSavePng24(
    const QString &path, const std::uint8_t *pixels, int width, int height, double gamma);
int ImgSaveTiff(const QString &path, const std::uint8_t *pixels, int width, int height);
int ImgSavePcx(const QString &path, const std::uint8_t *pixels, int width, int height);
int ImgSaveTga(const QString &path, const std::uint8_t *pixels, int width, int height);
int ImgSaveWmf(const QString &path, const std::uint8_t *pixels, int width, int height, int);
int ImgSaveEmf(const QString &path, const std::uint8_t *pixels, int width, int height);
// quality 1 … 100 as for JPEG; lossless = 1 keeps every pixel exactly. icc and exif, when not
// empty, go into the file's ICCP and EXIF chunks (exif: the TIFF structure, without "Exif\0\0").
int ImgSaveWebp(const QString &path, const std::uint8_t *pixels, int width, int height,
    int quality, int lossless, const QByteArray &icc = {}, const QByteArray &exif = {});
// Puts the profile and EXIF chunks into a WebP file (replacing any it had).
int ImgWebpAddChunks(const QString &path, const QByteArray &icc, const QByteArray &exif);
// AVIF through libheif; only where the installed libheif has an AV1 encoder (ImgCanSaveAvif).
bool ImgCanSaveAvif();
int ImgSaveAvif(const QString &path, const std::uint8_t *pixels, int width, int height,
    int quality, const QByteArray &icc = {});
// indices: width × height palette indices (one byte each); palette: 256 entries 0x00RRGGBB.
int ImgSaveGif8(const QString &path, const std::uint8_t *indices, int width, int height, int, int,
    const std::uint32_t *palette);

// ---- Content test: 0 not recognised, 2 GIF, 6 TIFF, another nonzero code for the others. ----
enum ImgFileTypeCode {
    IMG_TYPE_UNKNOWN = 0,
    IMG_TYPE_BMP = 1,
    IMG_TYPE_GIF = 2,
    IMG_TYPE_JPEG = 3,
    IMG_TYPE_PCX = 4,
    IMG_TYPE_PNG = 5,
    IMG_TYPE_TIFF = 6,
    IMG_TYPE_TGA = 7,
    IMG_TYPE_WMF = 8,
    IMG_TYPE_EMF = 9,
    IMG_TYPE_WEBP = 10,
    IMG_TYPE_JXL = 11,
    IMG_TYPE_SVG = 12,
};
int ImgFileType(const QString &path);

// ---- Bitmaps (QImage, Format_RGB32) and drawing. ----
RgbImage ImgBitmapToRgb(const QImage &bitmap, int *width, int *height);
QImage ImgRgbToBitmap(const std::uint8_t *pixels, int width, int height);
// Stretches the pixels into the destination rectangle.
int ImgDrawRgb(QPainter &painter, const std::uint8_t *pixels, int width, int height, int x, int y,
    int destWidth, int destHeight);

// ---- Colour reduction: out holds width × height × 3 bytes, of which the first width × height
// are palette indices; palette gets `colours` entries 0x00RRGGBB. A picture with no more
// colours than that keeps them exactly; otherwise the palette is made for the picture and the
// pixels are dithered (Floyd–Steinberg). ----
int ImgQuantize256(const std::uint8_t *pixels, std::uint8_t *out, int width, int height,
    int colours, std::uint32_t *palette);

// ---- Pixel operations. ----
// In place; mode 0 = 90° clockwise, 1 = 180°, 2 = 90° anticlockwise (width and height swap).
int ImgRotate(std::uint8_t *pixels, int width, int height, int mode);
// Copies the rectangle [left, right) × [top, bottom) of src (width × height) to dst.
int ImgCrop(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int left, int top,
    int right, int bottom);
// Scales in any direction without aliasing.
int ImgResample(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight);
// Reduces only (the target is nowhere larger): every destination pixel averages every source
// pixel it covers.
int ImgShrink(const std::uint8_t *src, int width, int height, std::uint8_t *dst, int destWidth,
    int destHeight);
// amount 0 … 100: unsharp mask over a Gaussian of 1 pixel, in + amount / 5 × (in − blurred).
int ImgSharpen(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int amount);
// amount 0 … 300: Gaussian blur of sigma amount / 30 pixels.
int ImgBlur(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int amount);
// In place: contrast (−1 … 100) scales the distance from mid-grey 127.5 by 1 + contrast, then
// brightness (−1 … 1) adds brightness × 255; rounded and clamped to 0 … 255.
int ImgBrightnessContrast(
    std::uint8_t *pixels, int width, int height, double brightness, double contrast);
// Grey with the weights of the PGM writer; stays RGB.
int ImgGreyScale(std::uint8_t *pixels, int width, int height);

// ---- Thumbnails and key-frame cells. ----
// Reads the picture whatever its name says (ImgFileType), at a reduced size where the format
// allows it: a JPEG is decoded at the smallest DCT scale n/8 whose picture still covers the
// picture fitted into wantWidth × wantHeight; other formats come at full size. wantWidth or
// wantHeight ≤ 0 asks for the full size. fullWidth and fullHeight get the picture's own size.
// Shrinking the result to the fitted size gives what a full decode shrunk the same way gives,
// within a few levels.
RgbImage ImgLoadScaled(
    const QString &path, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight);

// The writers' extra arguments: ImgSaveJpeg(…, quality, optimize, progressive): optimize = 1
// builds optimal Huffman tables, progressive = 1 writes a progressive file; ImgSaveGif8(…,
// interlaced, transparentIndex, palette): interlaced = 1 interlaces the rows, transparentIndex
// in 0 … 255 marks that index transparent (-1: none); ImgSavePng24's gamma is written as the
// file's gAMA chunk when it lies in (0, 10].
