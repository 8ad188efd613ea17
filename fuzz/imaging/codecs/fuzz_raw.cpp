// Camera raw reader: the embedded preview and the development.
#include "imaging/codecs/camera.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int w = 0, h = 0;
    if (!imglib::RawHeaderSize(data, size, &w, &h))
        return 0;
    imglib::DecodeRawPreview(data, size, 1, 1, &w, &h);
    imglib::DecodeRaw(data, size, &w, &h);
    return 0;
}
