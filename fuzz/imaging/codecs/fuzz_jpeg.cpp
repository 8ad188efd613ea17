// JPEG reader: header, full-size bitmap, the reduced thumbnail decode, and the 1/8 decode from
// the DC values against libjpeg's of the same bytes.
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
    imglib::ImgSource dcSource(data, size);
    const RgbImage dc = imglib::DecodeJpeg(dcSource, 1, 1, &w, &h, imglib::JpegDecoder::DcOnly);
    if (!dc.isNull()) {
        imglib::ImgSource libjpegSource(data, size);
        const RgbImage reference
            = imglib::DecodeJpeg(libjpegSource, 1, 1, &w, &h, imglib::JpegDecoder::Libjpeg);
        // What the DC decoder takes on, libjpeg reads as a picture of the same size.
        if (!reference.isNull() && (reference.width != dc.width || reference.height != dc.height))
            __builtin_trap();
    }
    return 0;
}
