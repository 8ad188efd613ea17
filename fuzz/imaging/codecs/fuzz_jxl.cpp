// JPEG XL reader: the size, then the first frame with its profile.
#include "imaging/codecs/webcodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int w = 0, h = 0;
    if (!imglib::JxlHeaderSize(data, size, &w, &h))
        return 0;
    QByteArray icc;
    imglib::DecodeJxl(data, size, &w, &h, &icc);
    return 0;
}
