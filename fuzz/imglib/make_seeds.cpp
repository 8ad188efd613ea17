// Writes a seed corpus for the reader fuzzers with our own writers:
//   imglib_make_seeds <folder>   makes <folder>/{jpeg,png,tiff,gif,filetype}/...
#include "viewer/imglib/imglib.h"

#include <QDir>
#include <QString>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Fills a width by height RGB picture, three bytes per pixel, so each channel varies its own way
// across the seeds: red follows a sine of x, green a vertical ramp, blue the low byte of x*y.
RgbImage Picture(int width, int height)
{
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row-major offset of pixel (x, y), with the product taken in std::size_t.
            std::uint8_t *p = image.data() + (std::size_t(y) * width + x) * 3;
            // Stays within 1 to 255 around 128; at x = 0 it is 128.
            p[0] = std::uint8_t(128 + 127 * std::sin(x * 0.3));
            // The top row is 0 and the bottom row 255. std::max keeps the divisor at least 1, so a
            // one-row picture divides by 1, not 0. With height 5, row 2 gives 2*255/4 = 127.
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            // Keeps the low byte of x*y. For example, x = 33 and y = 16 give 528 & 0xFF = 16.
            p[2] = std::uint8_t((x * y) & 0xFF);
        }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        // Exit code 2 when the folder is not given.
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char *sub : {"jpeg", "png", "tiff", "gif", "filetype"})
        root.mkpath(QString::fromLatin1(sub));
    // Builds <folder>/<sub>/<name> under the root given on the command line.
    auto path = [&](const char *sub, const QString &name) {
        return root.filePath(QString::fromLatin1(sub) + QLatin1Char('/') + name);
    };
    int written = 0;
    // Width and height pairs, from a single pixel to sizes that are not square.
    const int sizes[][2] = {{1, 1}, {7, 5}, {16, 16}, {33, 17}, {64, 48}};
    std::vector<std::uint32_t> palette(256);
    // Entry i packs i, 255 - i and (i*7) & 0xFF into bits 16-23, 8-15 and 0-7. Entry 1 is 0x01FE07
    // and entry 255 is 0xFF00F9.
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = std::uint32_t(i << 16 | (255 - i) << 8 | (i * 7 & 0xFF));
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        const RgbImage picture = Picture(w, h);
        const QString stem = QStringLiteral("%1x%2").arg(w).arg(h);
        std::vector<std::uint8_t> indices(std::size_t(w) * h);
        // The GIF's palette indices are the picture's first channel, one byte per pixel.
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = picture.pixels[i * 3];
        // Every seed is written twice, into its own format's folder and into filetype, so filetype
        // holds all four formats. The three JPEG seeds differ in the numbers passed and in their
        // names.
        for (const char *sub : {"jpeg", "filetype"}) {
            written += ImgSaveJpeg(
                path(sub, stem + QStringLiteral("-q75.jpg")), picture.data(), w, h, 75, 1, 0);
            written += ImgSaveJpeg(
                path(sub, stem + QStringLiteral("-q30-std.jpg")), picture.data(), w, h, 30, 0, 0);
            written += ImgSaveJpeg(
                path(sub, stem + QStringLiteral("-prog.jpg")), picture.data(), w, h, 90, 1, 1);
        }
        for (const char *sub : {"png", "filetype"})
            written += ImgSavePng24(
                path(sub, stem + QStringLiteral(".png")), picture.data(), w, h, 0.45);
        for (const char *sub : {"tiff", "filetype"})
            written += ImgSaveTiff(path(sub, stem + QStringLiteral(".tif")), picture.data(), w, h);
        for (const char *sub : {"gif", "filetype"}) {
            written += ImgSaveGif8(path(sub, stem + QStringLiteral(".gif")), indices.data(), w, h,
                0, -1, palette.data());
            written += ImgSaveGif8(path(sub, stem + QStringLiteral("-interlaced-trns.gif")),
                indices.data(), w, h, 1, 3, palette.data());
        }
    }
    // The count printed is the sum of the save calls' results.
    std::printf("%d seeds\n", written);
    return 0;
}
