/*
 * Reads each input from a scratch .bmp file, size first and then the bitmap, and traps on a
 * non-null bitmap with a side below 1.
 */
#include "imaging/codecs/imglib.h"
#include "owncodec_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzInputFile(data, size, ".bmp");
    int w = 0, h = 0;
    ImgBmpSize(path, &w, &h);
    const QImage image = ImgLoadBmpBitmap(path);
    if (!image.isNull() && (image.width() < 1 || image.height() < 1))
        __builtin_trap();
    return 0;
}
