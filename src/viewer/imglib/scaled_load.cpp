// The thumbnail load: the codec by content, JPEG straight at the smallest DCT scale that still
// covers the thumbnail.

#include "viewer/imglib/libcodecs_internal.h"

namespace imglib {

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

RgbImage ImgLoadScaled(
    const QString &path, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight)
{
    imglib::FilePtr file = imglib::OpenForRead(path);
    if (!file)
        return {};
    std::uint8_t header[imglib::kFileTypeHeaderBytes] = {};
    const std::size_t count = std::fread(header, 1, sizeof header, file.get());
    const int type = imglib::FileTypeOfHeader(header, count);
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        ImgSetLastError(IMG_ERR_FILE_READ);
        return {};
    }
    imglib::ImgSource source(file.get());
    return imglib::DecodeScaled(source, type, wantWidth, wantHeight, fullWidth, fullHeight);
}
