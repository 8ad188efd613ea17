// Writes a seed corpus for the own-codec fuzzers, made by our own writers: one folder per
// reader under the folder given.

#include "viewer/imglib/imglib.h"
#include "viewer/imglib/pnm.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Fills every byte, all channels alike, with 20 or 230 by its index. A value of (i*7) % 256 below
// 128 gives 20, so bytes 0 to 18 are 20 and byte 19 (133) is 230, making stripes of sharp
// contrast.
RgbImage card(int width, int height)
{
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::uint8_t((i * 7) % 256 < 128 ? 20 : 230);
    return image;
}

// Writes the bytes as given. When the file cannot be opened, nothing is written and nothing is
// reported.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // One folder per reader; the WMF and EMF seeds share metafile.
    for (const char *sub : {"bmp", "pcx", "tga", "metafile", "pnm"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    const auto at = [&](const char *sub, const QString &name) {
        return root + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + name;
    };
    // Small sizes, from a single pixel up, none of them square beyond the first.
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(9, 5), QSize(17, 4)}) {
        const RgbImage image = card(size.width(), size.height());
        const QString stem
            = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
        const std::uint8_t *p = image.data();
        const int w = size.width(), h = size.height();
        // Each writer gets the same pixels, and no result is checked.
        ImgSaveBmp24(at("bmp", stem + QStringLiteral(".bmp")), p, w, h);
        ImgSavePcx(at("pcx", stem + QStringLiteral(".pcx")), p, w, h);
        ImgSaveTga(at("tga", stem + QStringLiteral(".tga")), p, w, h);
        ImgSaveWmf(at("metafile", stem + QStringLiteral(".wmf")), p, w, h, 0);
        ImgSaveEmf(at("metafile", stem + QStringLiteral(".emf")), p, w, h);
        WritePpm(at("pnm", stem + QStringLiteral(".ppm")), p, w, h);
        WritePgm(at("pnm", stem + QStringLiteral(".pgm")), p, w, h);
    }
    // The flavours our writers do not make: RLE8 BMP, plain PNM.
    writeBytes(at("bmp", QStringLiteral("rle8.bmp")),
        QByteArray::fromHex("424d4e000000000000004600000028000000040000000200000001000800010000"
                            "000800000000000000000000000400000000000000000000000000ff0000ff0000"
                            "ff0000000401000004020001"));
    // A plain (P3) 2 by 1 picture with a comment line. Its fourth sample, 300, is above the stated
    // maximum of 255.
    writeBytes(at("pnm", QStringLiteral("plain.ppm")), "P3\n# c\n2 1\n255\n1 2 3 300 5 6\n");
    // A plain (P2) 2 by 2 grey picture whose samples run from 0 to 255.
    writeBytes(at("pnm", QStringLiteral("plain.pgm")), "P2\n2 2\n255\n0 64\n128 255\n");
    return 0;
}
