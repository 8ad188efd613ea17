/*
 * Generates a synthetic picture for each image format in the table and writes it with the
 * program's own codec functions, leaving existing files untouched. testCard paints the picture,
 * ImgBitmapToRgb turns it into an RGB buffer, and the table's function writes that buffer.
 * saveGif, saveJpeg and savePng wrap codec calls that take fixed extra arguments into the
 * four-argument form the table needs.
 */
#include "tools/samples.h"

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/pnm.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <vector>

namespace {

// A photograph-like test card: gradients, a disc and fine stripes.
QImage testCard(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red rises from left to right and green from top to bottom, while blue follows a sine
            // of fx + fy shifted by the seed, so it stays between 0 and 254.
            const double fx = double(x) / width, fy = double(y) / height;
            const int r = int(255 * fx);
            const int g = int(255 * fy);
            const int b = int(127 + 127 * std::sin((fx + fy + seed) * 6.28));
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hue steps 67 degrees per seed and wraps at 360: seed 1 gives 67, and seed 6 gives 42.
    painter.setBrush(QColor::fromHsv((seed * 67) % 360, 200, 230));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.6, height * 0.45), width * 0.2, height * 0.25);
    return image;
}

// GIF goes through the quantiser, as the program saves it.
int saveGif(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    std::vector<std::uint8_t> indices(std::size_t(width) * height * 3);
    std::array<std::uint32_t, 256> palette {};
    return ImgQuantize256(pixels, indices.data(), width, height, 256, palette.data())
        && ImgSaveGif8(path, indices.data(), width, height, 0, -1, palette.data());
}

int saveJpeg(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    return ImgSaveJpeg(path, pixels, width, height, 75, 1, 0);
}

int savePng(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    return ImgSavePng24(path, pixels, width, height, 0.45);
}

} // namespace

// One picture in every image format the browser lists, each written by our own writers.
bool WriteImageSamples(const QString &folder)
{
    bool ok = true;
    const struct
    {
        const char *name;
        int width, height;
        int (*write)(const QString &, const std::uint8_t *, int, int);
    } pictures[] = {
        {"landscape.jpg", 640, 400, saveJpeg},
        {"portrait.png", 300, 420, savePng},
        {"card.bmp", 320, 240, ImgSaveBmp24},
        {"sketch.pmp", 200, 150, ImgSaveBmp24},
        {"banner.gif", 360, 120, saveGif},
        {"scan.tif", 400, 300, ImgSaveTiff},
        {"shadow.pgm", 256, 256, WritePgm},
        {"tiles.ppm", 240, 240, WritePpm},
        {"texture.tga", 256, 192, ImgSaveTga},
        {"drawing.emf", 300, 200, ImgSaveEmf},
    };
    int seed = 1;
    for (const auto &picture : pictures) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(picture.name);
        if (!QFileInfo::exists(path)) {
            int width = 0, height = 0;
            const RgbImage rgb
                = ImgBitmapToRgb(testCard(picture.width, picture.height, seed), &width, &height);
            // ok is tested last so that one failure never skips the later pictures; the buffer's
            // reported width and height are passed rather than the table's.
            ok = !rgb.isNull() && picture.write(path, rgb.data(), width, height) && ok;
        }
        // Skipped files still advance the seed, so each picture's colours stay fixed by its
        // position in the table.
        ++seed;
    }
    return ok;
}
