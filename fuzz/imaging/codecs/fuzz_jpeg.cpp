// JPEG reader: header, full-size bitmap and the reduced thumbnail decode.
#include "imaging/codecs/libcodecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int w = 0, h = 0;
    imglib::ImgSource header(data, size);
    if (!imglib::JpegHeaderSize(header, &w, &h))
        return 0;
    imglib::ImgSource full(data, size);
    imglib::DecodeJpegBitmap(full);
    imglib::ImgSource scaled(data, size);
    imglib::DecodeJpeg(scaled, 64, 64, &w, &h);
    return 0;
}
