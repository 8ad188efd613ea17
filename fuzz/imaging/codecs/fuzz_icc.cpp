// Where each format keeps its profile, and the profile itself into a conversion.
#include "imaging/codecs/colour.h"
#include "imaging/codecs/webcodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imglib::IccProfileOf(data, size);
    // The bytes as a profile: a damaged one must be refused, never trusted.
    std::uint8_t pixels[4 * 3] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 10, 200, 30};
    ImgConvertRgb(pixels, 2, 2,
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), {});
    return 0;
}
