// Writes a seed corpus for the own-codec fuzzers, made by our own writers: one folder per
// reader under the folder given.

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/pnm.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Fills every byte, whatever its channel, with 20 or 230 by whether (i × 7) mod 256 is below 128:
// byte 0 gets 20, and byte 19 (133) gets 230.
RgbImage card(int width, int height)
{
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::uint8_t((i * 7) % 256 < 128 ? 20 : 230);
    return image;
}

// Writes the bytes only when the path opens for writing; a failure leaves nothing behind and is
// not reported.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Low byte first: le16(0x1234) yields 0x34 then 0x12, and only the lower 16 bits of v are kept.
QByteArray le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF));
}

// Two le16 halves, low half first; taking an int64 lets values such as 0xFF000000 and 0x80000005
// pass without overflow, and −1 becomes four 0xFF bytes.
QByteArray le32(std::int64_t v)
{
    return le16(int(v & 0xFFFF)) + le16(int((v >> 16) & 0xFFFF));
}

// The 32-bit size counts 16-bit words: two for itself, one for the function and one per parameter,
// so wmfRecord(0x020B, {0, 0}) gives 5 words, 10 bytes.
QByteArray wmfRecord(int function, std::initializer_list<int> parameters)
{
    QByteArray out = le32(3 + std::int64_t(parameters.size())) + le16(function);
    for (int p : parameters)
        out += le16(p);
    return out;
}

// Type, then the length in bytes: 8 for the two leading fields plus 4 per parameter, so
// emfRecord(9, {10, 10}) is 16 bytes.
QByteArray emfRecord(int type, std::initializer_list<std::int64_t> parameters)
{
    QByteArray out = le32(type) + le32(8 + 4 * std::int64_t(parameters.size()));
    for (std::int64_t p : parameters)
        out += le32(p);
    return out;
}

// Vector records of every kind the metafile reader draws, so the fuzzer starts from them.
QByteArray vectorWmf()
{
    // Each record measures itself, so the list can grow or shrink without touching the header
    // total.
    const QByteArray records = wmfRecord(0x020B, {0, 0}) + wmfRecord(0x020C, {100, 200})
        + wmfRecord(0x02FC, {0, 0xFF, 0, 0}) + wmfRecord(0x02FA, {1, 2, 0, 0, 0xFF})
        + wmfRecord(0x012D, {0}) + wmfRecord(0x012D, {1}) + wmfRecord(0x041B, {50, 100, 0, 0})
        + wmfRecord(0x0418, {100, 200, 50, 100}) + wmfRecord(0x061C, {10, 10, 90, 190, 60, 110})
        + wmfRecord(0x0214, {90, 0}) + wmfRecord(0x0213, {90, 90})
        + wmfRecord(0x0324, {3, 0, 0, 20, 0, 0, 20}) + wmfRecord(0x0325, {3, 0, 0, 20, 10, 0, 20})
        + wmfRecord(0x0538, {2, 3, 3, 0, 0, 10, 0, 0, 10, 5, 5, 15, 5, 5, 15})
        + wmfRecord(0x0106, {2}) + wmfRecord(0x001E, {}) + wmfRecord(0x01F0, {0})
        + wmfRecord(0x0127, {0xFFFF}) + wmfRecord(0x041F, {0xFF, 0, 5, 5})
        + wmfRecord(0x02FB, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The seven header fields make 18 bytes, nine words, so the total is 9 plus the record words
    // plus 3 for the closing wmfRecord(0, {}); halving records.size() works because every record
    // has an even byte count.
    return le16(1) + le16(9) + le16(0x300) + le32(9 + records.size() / 2 + 3) + le16(4) + le32(20)
        + le16(0) + records + wmfRecord(0, {});
}

QByteArray vectorEmf()
{
    const QByteArray records = emfRecord(17, {8}) + emfRecord(9, {10, 10}) + emfRecord(11, {40, 40})
        + emfRecord(10, {0, 0}) + emfRecord(12, {0, 0}) + emfRecord(39, {1, 0, 0xFF, 0})
        + emfRecord(37, {1}) + emfRecord(38, {2, 0, 1, 0, 0xFF00}) + emfRecord(37, {2})
        + emfRecord(43, {1, 1, 5, 5}) + emfRecord(42, {2, 2, 8, 8})
        + emfRecord(44, {0, 0, 9, 9, 2, 2}) + emfRecord(27, {0, 0}) + emfRecord(54, {9, 9})
        + emfRecord(3, {0, 0, 0, 0, 3, 0, 0, 5, 0, 0, 5})
        + emfRecord(86, {0, 0, 0, 0, 3, 0, 5, 5 << 16})
        + emfRecord(8, {0, 0, 0, 0, 2, 6, 3, 3, 0, 0, 4, 0, 0, 4, 1, 1, 2, 1, 1, 2})
        + emfRecord(33, {}) + emfRecord(35, {0x3f800000, 0, 0, 0x3f800000, 0, 0})
        + emfRecord(34, {-1}) + emfRecord(36, {0x3f800000, 0, 0, 0x3f800000, 0x40000000, 0, 2})
        + emfRecord(19, {2}) + emfRecord(37, {0x80000005})
        + emfRecord(2, {0, 0, 0, 0, 4, 0, 0, 1, 1, 2, 2, 3, 3}) + emfRecord(15, {1, 1, 0xFF})
        + emfRecord(95, {3, 0, 0, 0, 0, 0x10000, 3, 0, 0xFF, 0}) + emfRecord(40, {1});
    // The header adds up to 88 bytes, 8 + 32 + 20 + 28, matching the 88 in its second field.
    QByteArray header = le32(1) + le32(88);
    for (std::int64_t v : {0, 0, 39, 39, 0, 0, 1000, 1000})
        header += le32(v);
    // The total length is the header, the records and the 20-byte closing emfRecord(14, {0, 16,
    // 20}).
    header += le32(0x464D4520) + le32(0x10000) + le32(88 + records.size() + 20) + le32(0) + le16(8)
        + le16(0);
    for (std::int64_t v : {0, 0, 0, 1920, 1080, 508, 286})
        header += le32(v);
    return header + records + emfRecord(14, {0, 16, 20});
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // Creates the five reader folders under the given root.
    for (const char *sub : {"bmp", "pcx", "tga", "metafile", "pnm"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    const auto at = [&](const char *sub, const QString &name) {
        return root + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + name;
    };
    // Each size gets one file per writer, named after its size, such as 9x5.bmp.
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(9, 5), QSize(17, 4)}) {
        const RgbImage image = card(size.width(), size.height());
        const QString stem
            = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
        const std::uint8_t *p = image.data();
        const int w = size.width(), h = size.height();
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
    // 32-bit pixels with alpha (B, G, R, A): a BMP with alpha bit fields and a TGA with 8
    // attribute bits, 2 × 1.
    const QByteArray argb = QByteArray::fromHex("0064c800ff000080");
    // The lengths are summed in place: 78 bytes in all with pixels from byte 70, a 2 × 1 image at
    // 32 bits with 8 bytes of pixel data, then the four masks and the argb bytes.
    writeBytes(at("bmp", QStringLiteral("alpha32.bmp")),
        QByteArray("BM") + le32(14 + 40 + 16 + 8) + le32(0) + le32(14 + 40 + 16) + le32(40)
            + le32(2) + le32(1) + le16(1) + le16(32) + le32(6) + le32(8) + le32(0) + le32(0)
            + le32(0) + le32(0) + le32(0x00FF0000) + le32(0x0000FF00) + le32(0x000000FF)
            + le32(0xFF000000) + argb);
    // Twelve fixed bytes, then width 2 and height 1 as 16-bit values, two further bytes, and the
    // same eight pixel bytes as the BMP.
    writeBytes(at("tga", QStringLiteral("alpha32.tga")),
        QByteArray::fromHex("000002000000000000000000") + le16(2) + le16(1)
            + QByteArray::fromHex("2028") + argb);
    writeBytes(at("metafile", QStringLiteral("vector.wmf")), vectorWmf());
    writeBytes(at("metafile", QStringLiteral("vector.emf")), vectorEmf());
    // Holds a comment line and a sample, 300, above the stated maximum of 255.
    writeBytes(at("pnm", QStringLiteral("plain.ppm")), "P3\n# c\n2 1\n255\n1 2 3 300 5 6\n");
    // A 2 × 2 grey image in plain text, with its rows on separate lines.
    writeBytes(at("pnm", QStringLiteral("plain.pgm")), "P2\n2 2\n255\n0 64\n128 255\n");
    return 0;
}
