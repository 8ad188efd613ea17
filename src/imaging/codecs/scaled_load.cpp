// The thumbnail load: the codec by content, JPEG straight at the smallest DCT scale that still
// covers the thumbnail.

#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/colour.h"
#include "imaging/codecs/metadata.h"
#include "imaging/codecs/webcodecs.h"

namespace imglib {

// Decodes an already detected type from source. Only JPEG and SVG are given the wanted size; the
// other types decode at full size. The full size goes to the out-parameters only when a picture
// comes back.
RgbImage DecodeScaled(
    ImgSource &source, int type, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight)
{
    int w = 0, h = 0;
    RgbImage rgb;
    switch (type) {
    case IMG_TYPE_JPEG:
        rgb = DecodeJpeg(source, wantWidth, wantHeight, &w, &h);
        break;
    case IMG_TYPE_PNG:
        rgb = DecodePng(source, &w, &h);
        break;
    case IMG_TYPE_TIFF:
        rgb = DecodeTiff(source, &w, &h);
        break;
    case IMG_TYPE_GIF:
        rgb = DecodeGif(source, &w, &h);
        break;
    case IMG_TYPE_WEBP:
    case IMG_TYPE_JXL:
    case IMG_TYPE_SVG: {
        // These readers take the whole file from memory.
        std::vector<std::uint8_t> bytes;
        // The size limit keeps the resize below from asking for an impossible buffer, and the seek
        // makes the read start at byte 0 whatever was read before.
        if (source.size() > std::uint64_t(SIZE_MAX / 2) || !source.seek(0)) {
            ImgSetLastError(IMG_ERR_FILE_READ);
            return {};
        }
        bytes.resize(std::size_t(source.size()));
        // A short read, as from a file that shrank, fails the load rather than decoding a cut
        // buffer.
        if (source.read(bytes.data(), bytes.size()) != bytes.size()) {
            ImgSetLastError(IMG_ERR_FILE_READ);
            return {};
        }
        if (type == IMG_TYPE_WEBP)
            rgb = DecodeWebp(bytes.data(), bytes.size(), &w, &h);
        else if (type == IMG_TYPE_JXL)
            rgb = DecodeJxl(bytes.data(), bytes.size(), &w, &h);
        else
            rgb = DecodeSvg(bytes.data(), bytes.size(), wantWidth, wantHeight, &w, &h);
        break;
    }
    // Types with no decoder here, including an unrecognised header, report IMG_ERR_FORMAT.
    default:
        ImgSetLastError(IMG_ERR_FORMAT);
        return {};
    }
    if (rgb.isNull())
        return {};
    if (fullWidth)
        *fullWidth = w;
    if (fullHeight)
        *fullHeight = h;
    return rgb;
}

} // namespace imglib

namespace {

RgbImage LoadScaledAsStored(
    const QString &path, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight)
{
    imglib::FilePtr file = imglib::OpenForRead(path);
    if (!file)
        return {};
    // Zeroed so that a file shorter than the header leaves known bytes; count tells
    // FileTypeOfHeader how many of them are real.
    std::uint8_t header[imglib::kFileTypeHeaderBytes] = {};
    const std::size_t count = std::fread(header, 1, sizeof header, file.get());
    const int type = imglib::FileTypeOfHeader(header, count);
    // Rewinding is needed because every decoder below expects the stream at its start.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        ImgSetLastError(IMG_ERR_FILE_READ);
        return {};
    }
    int w = 0, h = 0;
    RgbImage rgb;
    // Our own codecs read by path and have no reduced decode: full size.
    switch (type) {
    case IMG_TYPE_BMP: {
        // The open handle is released before these loaders open the file again by path.
        file.reset();
        const QImage bitmap = ImgLoadBmpBitmap(path);
        if (!bitmap.isNull())
            rgb = ImgBitmapToRgb(bitmap, &w, &h);
        break;
    }
    case IMG_TYPE_PCX:
        file.reset();
        rgb = ImgLoadPcxRgb(path, &w, &h);
        break;
    case IMG_TYPE_TGA:
        file.reset();
        rgb = ImgLoadTgaRgb(path, &w, &h);
        break;
    case IMG_TYPE_WMF:
    case IMG_TYPE_EMF:
        file.reset();
        // Metafiles get fixed arguments here instead of the wanted size.
        rgb = ImgLoadMetafileRgb(path, &w, &h, 128, 128, 0x00FFFFFF);
        break;
    default: {
        imglib::ImgSource source(file.get());
        // DecodeScaled stores the full size itself, so this branch returns straight away.
        return imglib::DecodeScaled(source, type, wantWidth, wantHeight, fullWidth, fullHeight);
    }
    }
    if (rgb.isNull())
        return {};
    if (fullWidth)
        *fullWidth = w;
    if (fullHeight)
        *fullHeight = h;
    return rgb;
}

} // namespace

RgbImage ImgLoadScaled(
    const QString &path, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight)
{
    RgbImage rgb = LoadScaledAsStored(path, wantWidth, wantHeight, fullWidth, fullHeight);
    // What is shown is in the display's colours.
    if (!rgb.isNull()) {
        const QByteArray profile = ImgFileIccProfile(path);
        // The conversion is skipped only when neither the file nor the display has a profile.
        if (!profile.isEmpty() || !ImgDisplayProfile().isEmpty())
            ImgConvertRgb(rgb.data(), rgb.width, rgb.height, profile, ImgDisplayProfile());
    }
    return rgb;
}

// Returns 1 when the file cannot be opened or rewound, and for every type but JPEG and TIFF, whose
// own readers give the value.
int ImgFileOrientation(const QString &path)
{
    imglib::FilePtr file = imglib::OpenForRead(path);
    if (!file)
        return 1;
    std::uint8_t header[imglib::kFileTypeHeaderBytes] = {};
    const std::size_t count = std::fread(header, 1, sizeof header, file.get());
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return 1;
    imglib::ImgSource source(file.get());
    switch (imglib::FileTypeOfHeader(header, count)) {
    case IMG_TYPE_JPEG:
        return imglib::JpegOrientation(source);
    case IMG_TYPE_TIFF:
        return imglib::TiffOrientation(source);
    default:
        return 1;
    }
}
