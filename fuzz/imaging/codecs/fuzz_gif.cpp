// GIF reader.
#include "imaging/codecs/libcodecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    int w = 0, h = 0;
    imglib::ImgSource header(data, size);
    // Only inputs whose header is accepted reach DecodeGif, which gets its own ImgSource over the
    // same bytes.
    if (!imglib::GifHeaderSize(header, &w, &h))
        return 0;
    imglib::ImgSource source(data, size);
    imglib::DecodeGif(source, &w, &h);
    return 0;
}
