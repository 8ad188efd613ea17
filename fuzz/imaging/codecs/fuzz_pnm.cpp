/*
 * Reads each input from a scratch .ppm file and traps on a non-null image wider or taller than
 * 4096 or not w × h × 3 bytes long.
 */
#include "imaging/codecs/pnm.h"
#include "owncodec_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzInputFile(data, size, ".ppm");
    int w = 0, h = 0;
    const RgbImage image = ReadPnm(path, &w, &h);
    if (!image.isNull()
        && (w > 4096 || h > 4096 || image.pixels.size() != std::size_t(w) * std::size_t(h) * 3))
        __builtin_trap();
    return 0;
}
