// Content sniffing and the thumbnail load that follows it.
#include "imaging/codecs/libcodecs_internal.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int type = imglib::FileTypeOfHeader(data, std::min(size, imglib::kFileTypeHeaderBytes));
    imglib::ImgSource source(data, size);
    int w = 0, h = 0;
    imglib::DecodeScaled(source, type, 70, 70, &w, &h);
    return 0;
}
