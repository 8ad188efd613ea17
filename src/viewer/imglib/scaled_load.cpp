// The thumbnail load: the codec by content, JPEG straight at the smallest DCT scale that still
// covers the thumbnail.

#include "viewer/imglib/libcodecs_internal.h"

RgbImage ImgLoadScaled(
    const QString &path, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight)
{
    imglib::FilePtr file = imglib::OpenForRead(path);
    if (!file)
        return {};
    // The type comes from the file's content, not its name. A short file leaves the rest of the
    // header zero, and count tells FileTypeOfHeader how much was really read.
    std::uint8_t header[imglib::kFileTypeHeaderBytes] = {};
    const std::size_t count = std::fread(header, 1, sizeof header, file.get());
    const int type = imglib::FileTypeOfHeader(header, count);
    // The decoders read from the start, so the file is rewound after the header probe.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        ImgSetLastError(IMG_ERR_FILE_READ);
        return {};
    }
    // source is declared after file, so it is destroyed first and never outlives the open file.
    imglib::ImgSource source(file.get());
    int w = 0, h = 0;
    RgbImage rgb;
    switch (type) {
    case IMG_TYPE_JPEG:
        // Only JPEG receives the wanted size; the other codecs decode at full size.
        rgb = imglib::DecodeJpeg(source, wantWidth, wantHeight, &w, &h);
        break;
    case IMG_TYPE_PNG:
        rgb = imglib::DecodePng(source, &w, &h);
        break;
    case IMG_TYPE_TIFF:
        rgb = imglib::DecodeTiff(source, &w, &h);
        break;
    case IMG_TYPE_GIF:
        rgb = imglib::DecodeGif(source, &w, &h);
        break;
    default:
        ImgSetLastError(IMG_ERR_FORMAT);
        return {};
    }
    if (rgb.isNull())
        return {};
    // The out-sizes are written only on success, and they hold the size the decoder reported.
    if (fullWidth)
        *fullWidth = w;
    if (fullHeight)
        *fullHeight = h;
    return rgb;
}
