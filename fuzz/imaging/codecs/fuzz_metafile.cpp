/*
 * Decodes each input as a metafile from a scratch .emf file and traps when a non-null image's byte
 * count is not w × h × 3; one offscreen QGuiApplication is made before any input.
 */
#include "imaging/codecs/codecio.h"
#include "imaging/codecs/imglib.h"
#include "owncodec_fuzz_file.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Big canvases are legal but only slow the search down: the records are what is fuzzed.
    int w = 0, h = 0;
    // A canvas of 2048 × 1024, which is 2^21 pixels, is skipped, while 1024 × 1024 passes.
    if (imgio::MetafileCanvasSize(imgio::ByteView(data, size), 128, 128, &w, &h)
        && std::int64_t(w) * h > 1 << 20)
        return 0;
    const QString path = FuzzInputFile(data, size, ".emf");
    const RgbImage image = ImgLoadMetafileRgb(path, &w, &h, 128, 128, 0x00FFFFFF);
    if (!image.isNull() && image.pixels.size() != std::size_t(w) * std::size_t(h) * 3)
        __builtin_trap();
    return 0;
}
