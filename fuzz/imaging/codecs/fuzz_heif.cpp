// HEIF and AVIF reader: the primary picture and the thumbnails.
#include "imaging/codecs/camera.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int w = 0, h = 0;
    if (!imglib::HeifHeaderSize(data, size, &w, &h))
        return 0;
    imglib::DecodeHeifThumbnail(data, size, 64, 64, &w, &h);
    imglib::DecodeHeif(data, size, &w, &h);
    return 0;
}
