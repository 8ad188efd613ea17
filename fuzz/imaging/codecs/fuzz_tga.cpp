/*
 * Reads each input from a scratch .tga file, size first, and traps when a non-null image's byte
 * count is not w × h × 3.
 */
#include "imaging/codecs/imglib.h"
#include "owncodec_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzInputFile(data, size, ".tga");
    int w = 0, h = 0;
    ImgTgaSize(path, &w, &h);
    const RgbImage image = ImgLoadTgaRgb(path, &w, &h);
    if (!image.isNull() && image.pixels.size() != std::size_t(w) * std::size_t(h) * 3)
        __builtin_trap();
    return 0;
}
