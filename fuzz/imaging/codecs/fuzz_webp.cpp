// WebP reader: the size, then the first frame with its profile, packed and as the bitmap.
#include "imaging/codecs/webcodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int w = 0, h = 0;
    if (!imglib::WebpHeaderSize(data, size, &w, &h))
        return 0;
    QByteArray icc;
    imglib::DecodeWebp(data, size, &w, &h, &icc);
    imglib::DecodeWebpBitmap(data, size, &w, &h, &icc);
    return 0;
}
