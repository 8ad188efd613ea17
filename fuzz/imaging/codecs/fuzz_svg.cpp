// SVG reader: drawn at a small size, as a thumbnail is.
#include "imaging/codecs/webcodecs.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Text in a drawing needs fonts, which need the application object.
    static int argc = 1;
    static char name[] = "fuzz_svg";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    int w = 0, h = 0;
    if (!imglib::SvgSize(data, size, &w, &h))
        return 0;
    imglib::DecodeSvg(data, size, 64, 64, &w, &h);
    return 0;
}
