// Writes a seed corpus for the reader fuzzers with our own writers:
//   imglib_make_seeds <folder>   makes <folder>/{jpeg,png,tiff,gif,filetype,webp,svg,icc}/...
#include "hostile_files.h"
#include "imaging/codecs/imglib.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// Fills a width × height RGB picture whose channels vary differently: red follows a sine of x
// between 1 and 255, green ramps from 0 on the top row to 255 on the bottom one, and blue is the
// low byte of x × y.
RgbImage Picture(int width, int height)
{
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = image.data() + (std::size_t(y) * width + x) * 3;
            p[0] = std::uint8_t(128 + 127 * std::sin(x * 0.3));
            // max(1, height - 1) keeps a one-row picture from dividing by zero and leaves its
            // green at 0; for height 5, row 4 gets 4 × 255 / 4 = 255.
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = std::uint8_t((x * y) & 0xFF);
        }
    return image;
}

// Grey (with restart markers) and (Adobe) CMYK JPEGs, which our RGB writer does not make:
// written with libjpeg.
int WriteJpegColourSpace(const QString &path, int width, int height, J_COLOR_SPACE space)
{
    // Returns 1 when the file is written and closed, and 0 when it cannot be opened or closing
    // fails, so main can add the result to its count.
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return 0;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    // Grey input has one sample per pixel, and anything else is taken as four-sample CMYK.
    info.input_components = space == JCS_GRAYSCALE ? 1 : 4;
    info.in_color_space = space;
    // jpeg_set_defaults picks its defaults from in_color_space, so the colour space must be set
    // before it and the changes that follow must come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (space == JCS_CMYK)
        jpeg_set_colorspace(&info, JCS_YCCK);
    else
        info.restart_interval = 2; // restart markers for the DC decoder to step through
    jpeg_start_compress(&info, TRUE);
    // One reused scanline of width × components samples, refilled for each row with a pattern that
    // shifts by 3 per scanline.
    std::vector<JSAMPLE> row(std::size_t(width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = JSAMPLE((i * 5 + info.next_scanline * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Without exactly one folder argument, prints usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char *sub : {"jpeg", "png", "tiff", "gif", "filetype", "webp", "svg", "icc"})
        root.mkpath(QString::fromLatin1(sub));
    auto path = [&](const char *sub, const QString &name) {
        return root.filePath(QString::fromLatin1(sub) + QLatin1Char('/') + name);
    };
    int written = 0;
    // The sizes include 1 × 1 and sides such as 7, 5, 33 and 17 that are not multiples of 8.
    const int sizes[][2] = {{1, 1}, {7, 5}, {16, 16}, {33, 17}, {64, 48}};
    std::vector<std::uint32_t> palette(256);
    // Entry i packs red i, green 255 − i and blue the low byte of 7i, so for i = 1 that is
    // 0x01FE07.
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = std::uint32_t(i << 16 | (255 - i) << 8 | (i * 7 & 0xFF));
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        const RgbImage picture = Picture(w, h);
        const QString stem = QStringLiteral("%1x%2").arg(w).arg(h);
        // The GIF indices reuse each pixel's red byte, one index per pixel.
        std::vector<std::uint8_t> indices(std::size_t(w) * h);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = picture.pixels[i * 3];
        // Each format's seeds go both to its own folder and to filetype, which collects every
        // format.
        for (const char *sub : {"jpeg", "filetype"}) {
            written += ImgSaveJpeg(
                path(sub, stem + QStringLiteral("-q75.jpg")), picture.data(), w, h, 75, 1, 0);
            written += ImgSaveJpeg(
                path(sub, stem + QStringLiteral("-q30-std.jpg")), picture.data(), w, h, 30, 0, 0);
            written += ImgSaveJpeg(
                path(sub, stem + QStringLiteral("-prog.jpg")), picture.data(), w, h, 90, 1, 1);
            written += WriteJpegColourSpace(
                path(sub, stem + QStringLiteral("-grey.jpg")), w, h, JCS_GRAYSCALE);
            written += WriteJpegColourSpace(
                path(sub, stem + QStringLiteral("-ycck.jpg")), w, h, JCS_CMYK);
        }
        for (const char *sub : {"png", "filetype"})
            written += ImgSavePng24(
                path(sub, stem + QStringLiteral(".png")), picture.data(), w, h, 0.45);
        for (const char *sub : {"tiff", "filetype"})
            written += ImgSaveTiff(path(sub, stem + QStringLiteral(".tif")), picture.data(), w, h);
        for (const char *sub : {"webp", "filetype", "icc"}) {
            written += ImgSaveWebp(
                path(sub, stem + QStringLiteral("-q60.webp")), picture.data(), w, h, 60, 0);
            // The 8-byte length is given explicitly because the literal holds NUL bytes that would
            // otherwise end it early.
            written += ImgSaveWebp(path(sub, stem + QStringLiteral("-lossless-iccp.webp")),
                picture.data(), w, h, 75, 1, QByteArray(200, 'p'), QByteArray("II*\0\x08\0\0\0", 8));
        }
        for (const char *sub : {"svg", "filetype"}) {
            // The SVG seeds are written directly, with the picture's size as width and height and
            // a line drawn from corner to corner.
            QFile svg(path(sub, stem + QStringLiteral(".svg")));
            const QByteArray text = QStringLiteral(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                "<circle cx=\"3\" cy=\"3\" r=\"2\" fill=\"red\"/><text x=\"1\" y=\"4\">a</text>"
                "<path d=\"M0 0 L%1 %2\" stroke=\"blue\"/></svg>")
                                        .arg(w)
                                        .arg(h)
                                        .toUtf8();
            // Counts the file only when it opens and every byte is written.
            if (svg.open(QIODevice::WriteOnly) && svg.write(text) == text.size())
                ++written;
        }
        for (const char *sub : {"gif", "filetype"}) {
            written += ImgSaveGif8(path(sub, stem + QStringLiteral(".gif")), indices.data(), w, h,
                0, -1, palette.data());
            written += ImgSaveGif8(path(sub, stem + QStringLiteral("-interlaced-trns.gif")),
                indices.data(), w, h, 1, 3, palette.data());
        }
    }
    // Files that lie about their size, as the damaged-input tests know them.
    for (const hostile::File &file : hostile::Files()) {
        const QString name = QString::fromLatin1(file.name);
        // Names ending in .gif go to the gif folder, and every other hostile file goes to tiff.
        QFile out(path(name.endsWith(QLatin1String(".gif")) ? "gif" : "tiff", name));
        if (out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size())
            ++written;
    }
    // The count is the sum of each writer's return plus one per file written directly.
    std::printf("%d seeds\n", written);
    return 0;
}
