// Our own BMP, PCX and TGA codecs: round trips, ImageMagick's files in every flavour, hand-made
// files for the flavours ImageMagick does not write, and damaged files.

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/pnm.h"
#include "owncodec_support.h"
#include "support/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Reader = std::function<RgbImage(const QString &)>;

// Goes through a QImage and FromBitmap, unlike the PCX and TGA readers that fill an RgbImage
// directly; a null bitmap gives a null RgbImage.
RgbImage ReadBmp(const QString &path)
{
    return FromBitmap(ImgLoadBmpBitmap(path));
}
// The width and height outputs are dropped here and in the readers below, because comparisons use
// the RgbImage's own size.
RgbImage ReadPcx(const QString &path)
{
    int w = 0, h = 0;
    return ImgLoadPcxRgb(path, &w, &h);
}
RgbImage ReadTga(const QString &path)
{
    int w = 0, h = 0;
    return ImgLoadTgaRgb(path, &w, &h);
}
RgbImage ReadPpm(const QString &path)
{
    int w = 0, h = 0;
    return ReadPnm(path, &w, &h);
}

// One format's writer, its reader and its optional size probe. The name is both the file name and,
// without its "x." prefix, the test-name suffix.
struct RoundTrip
{
    const char *name;
    int (*write)(const QString &, const std::uint8_t *, int, int);
    Reader read;
    // Null for PPM, which has no size probe; the test then skips the size check.
    int (*size)(const QString &, int *, int *);
};

class OwnCodecRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// The pixels must match exactly, with no tolerance. The same path is rewritten for each size. For
// BMP, a row 37 pixels wide is 111 bytes and is padded to 112, so a wrong padding shows as skewed
// rows.
TEST_P(OwnCodecRoundTrip, WriterThenReaderGivesTheSamePixels)
{
    const RoundTrip &c = GetParam();
    TempFolder folder;
    // Odd widths exercise row padding; one pixel wide and one high are the edges.
    for (const QSize size : {QSize(37, 23), QSize(1, 1), QSize(1, 9), QSize(64, 1)}) {
        const RgbImage card = TestCard(size.width(), size.height());
        const QString path = folder.file(QString::fromLatin1(c.name));
        ASSERT_EQ(c.write(path, card.data(), card.width, card.height), 1) << c.name;
        EXPECT_EQ(c.read(path), card) << c.name << " " << size.width() << "x" << size.height();
        // Only formats with a size probe check that the header reports the size that was written.
        if (c.size) {
            int w = 0, h = 0;
            ASSERT_EQ(c.size(path, &w, &h), 1);
            EXPECT_EQ(QSize(w, h), size);
        }
    }
}

// The suffix is the name after its first two characters, so "x.bmp" gives "bmp".
INSTANTIATE_TEST_SUITE_P(Formats, OwnCodecRoundTrip,
    ::testing::Values(RoundTrip {"x.bmp", ImgSaveBmp24, ReadBmp, ImgBmpSize},
        RoundTrip {"x.pcx", ImgSavePcx, ReadPcx, ImgPcxSize},
        RoundTrip {"x.tga", ImgSaveTga, ReadTga, ImgTgaSize},
        RoundTrip {"x.ppm", WritePpm, ReadPpm, nullptr}),
    [](const auto &param) { return std::string(param.param.name).substr(2); });

// Null data, zero width and negative height must each return 0 and leave no file at the shared
// path; ImgLastError is only checked after the null-data call.
TEST(OwnCodecWriters, RefuseBadArgumentsWithoutWriting)
{
    TempFolder folder;
    const RgbImage card = TestCard(4, 4);
    for (auto write : {ImgSaveBmp24, ImgSavePcx, ImgSaveTga}) {
        const QString path = folder.file(QStringLiteral("bad.out"));
        EXPECT_EQ(write(path, nullptr, 4, 4), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
        EXPECT_EQ(write(path, card.data(), 0, 4), 0);
        EXPECT_EQ(write(path, card.data(), 4, -1), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A folder that does not exist cannot take the file.
    EXPECT_EQ(ImgSaveBmp24(folder.file(QStringLiteral("no/such/x.bmp")), card.data(), 4, 4), 0);
    // The open failure has its own error code, apart from the bad-parameter one.
    EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
}

// Offsets follow PcxHeader's layout: 0 is the marker, 1 the version, 2 the encoding, 3 the bits
// per plane, 65 the plane count and 66 the low byte of bytes per line. Only the parity of the line
// length is checked.
TEST(OwnCodecWriters, PcxIsVersion5ThreePlaneRle)
{
    TempFolder folder;
    const RgbImage card = TestCard(5, 3);
    const QString path = folder.file(QStringLiteral("x.pcx"));
    ASSERT_EQ(ImgSavePcx(path, card.data(), 5, 3), 1);
    const QByteArray bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 128);
    EXPECT_EQ(quint8(bytes[0]), 0x0A);
    EXPECT_EQ(quint8(bytes[1]), 5);
    EXPECT_EQ(quint8(bytes[2]), 1);
    EXPECT_EQ(quint8(bytes[3]), 8);
    EXPECT_EQ(quint8(bytes[65]), 3);
    EXPECT_EQ(quint8(bytes[66]) % 2, 0); // even bytes per line
}

TEST(OwnCodecWriters, TgaIsUncompressedTrueColour)
{
    TempFolder folder;
    const RgbImage card = TestCard(5, 3);
    const QString path = folder.file(QStringLiteral("x.tga"));
    ASSERT_EQ(ImgSaveTga(path, card.data(), 5, 3), 1);
    const QByteArray bytes = ReadAll(path);
    // Byte 2 is the image type and byte 16 the depth, as TgaHeader lays them out. The size 18 +
    // 5·3·3 = 63 leaves no room for an ID, a colour map or a footer.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[16], 24);
    EXPECT_EQ(bytes.size(), 18 + 5 * 3 * 3);
}

// ---- ImageMagick's files ----

struct Flavour
{
    // The part before ':' is the convert coder that fixes the output format, and the part after it
    // is the file name.
    const char *name; // file name; its extension picks our reader
    const char *options; // convert options before the output name
    bool fewColours; // start from a picture that fits a palette
    // The offset before the colon is decimal, and the bytes after it are hex.
    const char *probe; // "offset:hex": bytes the file must hold there, so the flavour is sure
};

class ImageMagickFlavour : public ::testing::TestWithParam<Flavour>
{
};

TEST_P(ImageMagickFlavour, DecodesLikeImageMagick)
{
    // A missing ImageMagick fails the test instead of skipping it.
    if (ImageMagick().isEmpty())
        FAIL() << "ImageMagick is needed (package imagemagick)";
    const Flavour &f = GetParam();
    TempFolder folder;
    // Flavours with a small palette start from 12 colours, so the 16-colour and RLE files get real
    // runs and few palette entries.
    const RgbImage source = f.fewColours ? FewColours(37, 23, 12) : TestCard(37, 23);
    const QString sourcePath = folder.file(QStringLiteral("source.ppm"));
    ASSERT_EQ(WritePpm(sourcePath, source.data(), source.width, source.height), 1);
    const QString name = QString::fromLatin1(f.name);
    const QString path = folder.file(name.section(QLatin1Char(':'), -1));
    QStringList arguments {sourcePath};
    arguments += QString::fromLatin1(f.options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The coder prefix decides the written format, whatever the file extension says.
    arguments += name.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':') + path;
    ASSERT_TRUE(RunImageMagick(arguments)) << f.name << " " << f.options;
    const QByteArray bytes = ReadAll(path);
    const QString probe = QString::fromLatin1(f.probe);
    // The probe is compared as hex text, so a mismatch prints both sides readably.
    const QByteArray expected = QByteArray::fromHex(probe.section(QLatin1Char(':'), 1).toLatin1());
    EXPECT_EQ(bytes.mid(probe.section(QLatin1Char(':'), 0, 0).toInt(), expected.size()).toHex(),
        expected.toHex())
        << "not the flavour meant";
    // The reference PPM goes into the same scratch folder as the flavour file.
    const RgbImage reference = ImageMagickDecode(path, folder.path());
    ASSERT_FALSE(reference.isNull());
    RgbImage ours;
    // Anything that is not .bmp or .pcx goes to the TGA reader.
    if (path.endsWith(QLatin1String(".bmp")))
        ours = ReadBmp(path);
    else if (path.endsWith(QLatin1String(".pcx")))
        ours = ReadPcx(path);
    else
        ours = ReadTga(path);
    ASSERT_FALSE(ours.isNull()) << "error " << ImgLastError();
    // One level of difference per channel is allowed for rounding, for example when 5-bit channels
    // are scaled up to 8 bits.
    EXPECT_LE(MaxDifference(ours, reference), 1) << f.name << " " << f.options;
}

// Each test is named after the file name without its extension, for example "BMP3:rgb24.bmp" gives
// "rgb24". The BMP2 probes start at offset 14, right after the 14-byte file header, because the
// core header is laid out differently from the 40-byte one that BmpFile writes.
INSTANTIATE_TEST_SUITE_P(Bmp, ImageMagickFlavour,
    ::testing::Values(Flavour {"BMP3:rgb24.bmp", "", false, "28:180000000000"},
        Flavour {"BMP3:pal8.bmp", "+dither -colors 256 -type palette -compress None", false,
            "28:080000000000"},
        Flavour {"BMP3:pal4.bmp", "+dither -colors 16 -type palette -compress None", true,
            "28:040000000000"},
        Flavour {"BMP3:mono1.bmp", "+dither -colors 2 -type palette", false, "28:010000000000"},
        Flavour {"BMP3:rle8.bmp", "+dither -colors 256 -type palette -compress RLE", false,
            "28:080001000000"},
        Flavour {"BMP3:rle8few.bmp", "+dither -colors 256 -type palette -compress RLE", true,
            "28:080001000000"},
        Flavour {"BMP2:core8.bmp", "+dither -colors 256 -type palette", false,
            "14:0c000000250017000100"},
        Flavour {"BMP2:core24.bmp", "", false, "14:0c0000002500170001001800"},
        Flavour {"BMP:rgb565.bmp", "-define bmp:subtype=RGB565", false, "28:100003000000"},
        Flavour {"BMP:rgb555.bmp", "-define bmp:subtype=RGB555", false, "28:100003000000"},
        Flavour {"BMP:argb32.bmp", "-alpha on", false, "28:200003000000"}),
    [](const auto &param) {
        return QString::fromLatin1(param.param.name)
            .section(':', 1)
            .section('.', 0, 0)
            .toStdString();
    });

// The probes at offset 64 cover the reserved byte and the plane count, in PcxHeader's layout.
INSTANTIATE_TEST_SUITE_P(Pcx, ImageMagickFlavour,
    ::testing::Values(Flavour {"PCX:rgb.pcx", "", false, "64:0003"},
        Flavour {"PCX:pal.pcx", "+dither -colors 256 -type palette", false, "64:0001"},
        Flavour {"PCX:few.pcx", "+dither -colors 256 -type palette", true, "64:0001"},
        Flavour {"PCX:mono.pcx", "+dither -colors 2 -type palette", false, "64:0001"}),
    [](const auto &param) {
        return QString::fromLatin1(param.param.name)
            .section(':', 1)
            .section('.', 0, 0)
            .toStdString();
    });

// The probes read byte 2 (image type), bytes 1–2 (map type and image type) or bytes 16–17 (depth
// and descriptor), in TgaHeader's layout.
INSTANTIATE_TEST_SUITE_P(Tga, ImageMagickFlavour,
    ::testing::Values(Flavour {"TGA:type2.tga", "", false, "2:02"},
        Flavour {"TGA:type10.tga", "-compress RLE", false, "2:0a"},
        Flavour {"TGA:type1.tga", "+dither -colors 256 -type palette", false, "1:0101"},
        Flavour {
            "TGA:type9.tga", "+dither -colors 256 -type palette -compress RLE", true, "1:0109"},
        Flavour {"TGA:type3.tga", "-type grayscale", false, "2:03"},
        Flavour {"TGA:type11.tga", "-type grayscale -compress RLE", false, "2:0b"},
        Flavour {"TGA:alpha32.tga", "-alpha on", false, "16:2008"},
        Flavour {"TGA:topleft.tga", "-orient TopLeft", false, "16:1820"},
        Flavour {"TGA:topleftrle.tga", "-orient TopLeft -compress RLE", false, "2:0a"}),
    [](const auto &param) {
        return QString::fromLatin1(param.param.name)
            .section(':', 1)
            .section('.', 0, 0)
            .toStdString();
    });

// ---- Hand-made flavours ----

QByteArray BmpFile(int width, int height, int bpp, std::uint32_t compression,
    const QByteArray &palette, const QByteArray &bits, int headerSize = 40,
    const QByteArray &masks = {})
{
    // The 14-byte file header comes first, then the fields of a 40-byte info header, then the
    // masks, the palette and the pixels. offBits counts everything before the pixels: a 5 × 3
    // 8-bit file with a four-entry palette gives 14 + 40 + 0 + 16 = 70. The colours-used count at
    // offset 46 is always written as 0.
    QByteArray out("BM");
    const int offBits = 14 + headerSize + masks.size() + palette.size();
    Put32(out, std::uint32_t(offBits + bits.size()));
    Put32(out, 0);
    Put32(out, std::uint32_t(offBits));
    Put32(out, std::uint32_t(headerSize));
    // Width and height are written as they are given, so a negative height is stored in two's
    // complement.
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));
    Put16(out, 1);
    Put16(out, unsigned(bpp));
    Put32(out, compression);
    Put32(out, std::uint32_t(bits.size()));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    out.append(masks);
    out.append(palette);
    out.append(bits);
    return out;
}

// Four bytes per entry, in the order blue, green, red, then a zero byte.
QByteArray Palette(const std::vector<QRgb> &colours)
{
    QByteArray out;
    for (QRgb c : colours) {
        Put8(out, qBlue(c));
        Put8(out, qGreen(c));
        Put8(out, qRed(c));
        Put8(out, 0);
    }
    return out;
}

// Expects one digit character per pixel, top row first, with exactly width·height digits, each one
// a valid index into palette.
RgbImage Grid(int width, int height, const std::vector<QRgb> &palette, const char *indices)
{
    RgbImage image(width, height);
    for (int i = 0; i < width * height; ++i) {
        const QRgb c = palette[std::size_t(indices[i] - '0')];
        image.pixels[3 * i] = std::uint8_t(qRed(c));
        image.pixels[3 * i + 1] = std::uint8_t(qGreen(c));
        image.pixels[3 * i + 2] = std::uint8_t(qBlue(c));
    }
    return image;
}

const std::vector<QRgb> kFour = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// The Grid strings list the top row first while the bits start at the bottom row, so the file's
// row 0 is the last string, "11123".
TEST(BmpReader, Rle8WithAbsoluteRunsDeltaAndEndOfLine)
{
    // 5 × 3, bottom row first. Row 0: run of 2 × 1, absolute 1, 2, 3 (padded). Row 1: delta
    // (2, 0), then one 2; the skipped pixels keep index 0. Row 2: 1, then an early end of line
    // ends the picture.
    const QByteArray bits = QByteArray::fromHex("0201"
                                                "000301020300"
                                                "0000"
                                                "00020200"
                                                "0102"
                                                "0000"
                                                "0101"
                                                "0000"
                                                "0001");
    TempFolder folder;
    const QString path
        = folder.write(QStringLiteral("rle8.bmp"), BmpFile(5, 3, 8, 1, Palette(kFour), bits));
    EXPECT_EQ(ReadBmp(path),
        Grid(5, 3, kFour,
            "10000"
            "00200"
            "11123"));
}

// As above, the file's row 0 is the last Grid string and row 2 is the first.
TEST(BmpReader, Rle4WithOddAbsoluteRunAndDeltaAcrossRows)
{
    // 6 × 3, bottom row first. Row 0: a run of 5 alternating 1 and 2, a run of one 3. Row 1:
    // an absolute run of 3 nibbles 3, 2, 1, then a delta (1, 1) to row 2, x 4: a run of 3, 3.
    const QByteArray bits = QByteArray::fromHex("0512"
                                                "0133"
                                                "0000"
                                                "0003"
                                                "3210"
                                                "00020101"
                                                "0233"
                                                "0001");
    TempFolder folder;
    const QString path
        = folder.write(QStringLiteral("rle4.bmp"), BmpFile(6, 3, 4, 2, Palette(kFour), bits));
    EXPECT_EQ(ReadBmp(path),
        Grid(6, 3, kFour,
            "000033"
            "321000"
            "121213"));
}

// 7 pixels at 3 bytes each is 21 bytes, padded to a stride of 24; the 54-byte offset is 14 + 40.
// The loop copies the rows last to first, and the height at offset 22 becomes −5, which marks the
// rows as top-down.
TEST(BmpReader, TopDownRowsAreReadTopFirst)
{
    TempFolder folder;
    const RgbImage card = TestCard(7, 5);
    const QString bottomUp = folder.file(QStringLiteral("up.bmp"));
    ASSERT_EQ(ImgSaveBmp24(bottomUp, card.data(), 7, 5), 1);
    QByteArray bytes = ReadAll(bottomUp);
    const int stride = 24, offBits = 54;
    QByteArray flipped = bytes.left(offBits);
    for (int row = 4; row >= 0; --row)
        flipped.append(bytes.mid(offBits + row * stride, stride));
    Poke32(flipped, 22, std::uint32_t(-5));
    const QString path = folder.write(QStringLiteral("down.bmp"), flipped);
    EXPECT_EQ(ReadBmp(path), card);
    int w = 0, h = 0;
    ASSERT_EQ(ImgBmpSize(path, &w, &h), 1);
    // The size probe must report the height as 5, not −5.
    EXPECT_EQ(h, 5);
}

TEST(BmpReader, SixteenAndThirtyTwoBitsWithoutBitFields)
{
    // 2 × 1: pure red and a mid grey. 5-5-5 scales 31 to 255 and 16 to 132.
    QByteArray bits16;
    // 0x7C00 is 31 << 10, full red. The grey has 16 in every field, and 16·255/31 ≈ 131.6 rounds
    // to 132.
    Put16(bits16, 0x7C00);
    Put16(bits16, (16 << 10) | (16 << 5) | 16);
    QByteArray bits32;
    Put32(bits32, 0x00FF0000);
    Put32(bits32, 0x00808080);
    TempFolder folder;
    const RgbImage red16
        = ReadBmp(folder.write(QStringLiteral("a.bmp"), BmpFile(2, 1, 16, 0, {}, bits16)));
    EXPECT_EQ(red16.pixels, (std::vector<std::uint8_t> {255, 0, 0, 132, 132, 132}));
    const RgbImage red32
        = ReadBmp(folder.write(QStringLiteral("b.bmp"), BmpFile(2, 1, 32, 0, {}, bits32)));
    // At 32 bits without masks, each byte is taken whole with no scaling, so 0x80 reads as 128.
    EXPECT_EQ(red32.pixels, (std::vector<std::uint8_t> {255, 0, 0, 128, 128, 128}));
}

// Compression 3 puts the 12 mask bytes after the 40-byte header, and BmpFile adds them to offBits.
// 0x30002010 then gives R 0x10 from the low byte, G 0x20 and B 0x30 from the top byte; bits 16–23
// are not used.
TEST(BmpReader, BitFieldsAfterAnInfoHeader)
{
    // 32 bits with the channels in unusual places: R in the low byte, B in the top byte.
    QByteArray masks;
    Put32(masks, 0x000000FF);
    Put32(masks, 0x0000FF00);
    Put32(masks, 0xFF000000);
    QByteArray bits;
    Put32(bits, 0x30002010u);
    TempFolder folder;
    const RgbImage image = ReadBmp(
        folder.write(QStringLiteral("bf.bmp"), BmpFile(1, 1, 32, 3, {}, bits, 40, masks)));
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t> {0x10, 0x20, 0x30}));
}

// With colours-used at 0, an 8-bit depth implies 256 entries, but only 16 palette bytes lie before
// offBits.
TEST(BmpReader, PaletteShorterThanTheDepthAllows)
{
    // 8 bits with only four entries stored and colorsUsed left at 0.
    const QByteArray bits = QByteArray::fromHex("00010203");
    TempFolder folder;
    const RgbImage image = ReadBmp(
        folder.write(QStringLiteral("short.bmp"), BmpFile(4, 1, 8, 0, Palette(kFour), bits)));
    EXPECT_EQ(image, Grid(4, 1, kFour, "0123"));
}

// The minimum corner is written as 0 and the maximum as size − 1. The 48-byte map at offset 16
// holds up to 16 header colours, zero-filled otherwise. Byte 64 is 0, then the plane count, the
// bytes per line and 1 for palette info, and the rest is zero-padded to 128 bytes. rle only sets
// the encoding byte; the caller must encode the data.
QByteArray PcxHeader(int width, int height, int bpp, int planes, int bytesPerLine, bool rle,
    const std::vector<QRgb> &palette16 = {})
{
    QByteArray out;
    Put8(out, 0x0A);
    Put8(out, 5);
    Put8(out, rle ? 1 : 0);
    Put8(out, unsigned(bpp));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, unsigned(width - 1));
    Put16(out, unsigned(height - 1));
    Put16(out, 72);
    Put16(out, 72);
    QByteArray map(48, '\0');
    for (std::size_t i = 0; i < palette16.size() && i < 16; ++i) {
        map[int(3 * i)] = char(qRed(palette16[i]));
        map[int(3 * i + 1)] = char(qGreen(palette16[i]));
        map[int(3 * i + 2)] = char(qBlue(palette16[i]));
    }
    out.append(map);
    Put8(out, 0);
    Put8(out, unsigned(planes));
    Put16(out, unsigned(bytesPerLine));
    Put16(out, 1);
    out.append(128 - out.size(), '\0');
    return out;
}

// Every byte is written as a literal except those of 0xC0 and above, which could pass for a count
// and so become a run of one: 0xD0 becomes C1 D0. The result is valid RLE with no real runs.
QByteArray PcxRle(const QByteArray &raw)
{
    QByteArray out;
    for (char c : raw) {
        if (quint8(c) >= 0xC0)
            Put8(out, 0xC1);
        Put8(out, quint8(c));
    }
    return out;
}

// Ten 1-bit pixels need 2 bytes per line. The first file has an all-zero header map and must show
// black and white; the second is uncompressed and must take the header's two colours.
TEST(PcxReader, MonochromeWithAndWithoutHeaderPalette)
{
    // 10 × 2, one bit: bytes per line 2. Row 0: 1010101010, row 1: 0000011111.
    const QByteArray raw = QByteArray::fromHex("AA80"
                                               "07C0");
    TempFolder folder;
    const std::vector<QRgb> bw = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const RgbImage plain = ReadPcx(
        folder.write(QStringLiteral("m.pcx"), PcxHeader(10, 2, 1, 1, 2, true) + PcxRle(raw)));
    EXPECT_EQ(plain,
        Grid(10, 2, bw,
            "1010101010"
            "0000011111"));
    const std::vector<QRgb> own = {qRgb(10, 20, 30), qRgb(200, 100, 50)};
    const RgbImage tinted = ReadPcx(
        folder.write(QStringLiteral("t.pcx"), PcxHeader(10, 2, 1, 1, 2, false, own) + raw));
    EXPECT_EQ(tinted,
        Grid(10, 2, own,
            "1010101010"
            "0000011111"));
}

// Indices 1, 3, 6 and 9 are 0001, 0011, 0110 and 1001. Bit 0 of each gives 1101 and so D0 after
// padding; bits 1, 2 and 3 give 60, 20 and 10.
TEST(PcxReader, SixteenColoursPlanarAndPacked)
{
    std::vector<QRgb> ega;
    for (int i = 0; i < 16; ++i)
        ega.push_back(qRgb(i * 16, 255 - i * 16, (i * 77) % 256));
    // 4 × 1 with indices 1, 3, 6, 9. Planar: four planes of one bit each, plane p holding
    // bit p of every index.
    const QByteArray planar = QByteArray::fromHex("D0"
                                                  "60"
                                                  "20"
                                                  "10");
    TempFolder folder;
    const RgbImage a = ReadPcx(folder.write(
        QStringLiteral("planar.pcx"), PcxHeader(4, 1, 1, 4, 1, true, ega) + PcxRle(planar)));
    EXPECT_EQ(a, Grid(4, 1, ega, "1369"));
    // Packed: one plane of 4 bits.
    const QByteArray packed = QByteArray::fromHex("1369");
    const RgbImage b = ReadPcx(folder.write(
        QStringLiteral("packed.pcx"), PcxHeader(4, 1, 4, 1, 2, true, ega) + PcxRle(packed)));
    EXPECT_EQ(b, Grid(4, 1, ega, "1369"));
}

// C4 is 0xC0 plus a count of 4, followed by the value 7. With 2 bytes per line, the run fills both
// lines, and each index 7 must come out as (7, 7, 7) when no palette follows.
TEST(PcxReader, RunsMayCrossLineEnds)
{
    // 2 × 2, 8 bits, a grey palette missing: one run of four 7s covers both lines.
    const QByteArray data = QByteArray::fromHex("C407");
    TempFolder folder;
    const RgbImage image
        = ReadPcx(folder.write(QStringLiteral("run.pcx"), PcxHeader(2, 2, 8, 1, 2, true) + data));
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(12, 7));
}

// Writes the 18-byte header; the map-type byte is 1 only when mapLength is non-zero, and both
// origin fields are 0.
QByteArray TgaHeader(int type, int width, int height, int depth, int descriptor, int mapFirst = 0,
    int mapLength = 0, int mapBits = 0)
{
    QByteArray out;
    Put8(out, 0);
    Put8(out, mapLength ? 1 : 0);
    Put8(out, unsigned(type));
    Put16(out, unsigned(mapFirst));
    Put16(out, unsigned(mapLength));
    Put8(out, unsigned(mapBits));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, unsigned(width));
    Put16(out, unsigned(height));
    Put8(out, unsigned(depth));
    Put8(out, unsigned(descriptor));
    return out;
}

// The four alpha levels of the alpha tests: clear, half, nearly opaque and opaque, over the
// colours (200, 100, 0), (0, 0, 255), (10, 20, 30) and (1, 2, 3).
const std::uint32_t kAlphaPixels[4] = {0x00C86400, 0x800000FF, 0xF00A141E, 0xFF010203};
// PNG's own rule, c·a/255 + 255·(1 − a/255) rounded: what every reader must show.
const std::vector<std::uint8_t> kOnWhite
    = {255, 255, 255, 127, 127, 255, 24, 34, 43, 1, 2, 3};

// For the BMP files, compression 6 with a fourth mask reads the top byte as alpha. A plain 32-bit
// BMP only uses alpha when that byte is non-zero somewhere. Descriptor 0x28 means top-left origin
// with 8 alpha bits, while 0x20 alone has no alpha bits, so alpha is ignored even when it is
// non-zero.
TEST(OwnCodecAlpha, ThirtyTwoBitPixelsGoOnWhiteLikePng)
{
    QByteArray argb; // B, G, R, A per pixel, as both formats store them
    QByteArray noAlpha;
    for (std::uint32_t p : kAlphaPixels) {
        Put32(argb, p);
        // Clearing the top byte keeps the colours and leaves every alpha at zero.
        Put32(noAlpha, p & 0x00FFFFFF);
    }
    QByteArray masks;
    for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        Put32(masks, m);
    // The stored colours unchanged, as a reader shows them when alpha is ignored.
    const std::vector<std::uint8_t> opaque = {200, 100, 0, 0, 0, 255, 10, 20, 30, 1, 2, 3};
    struct Case
    {
        const char *name;
        QByteArray file;
        bool bmp;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"bmp plain 32 bits", BmpFile(4, 1, 32, 0, {}, argb), true, kOnWhite},
        {"bmp alpha bit fields", BmpFile(4, 1, 32, 6, {}, argb, 40, masks), true, kOnWhite},
        // A fourth byte left at zero everywhere is padding, not a clear picture.
        {"bmp plain, alpha all zero", BmpFile(4, 1, 32, 0, {}, noAlpha), true, opaque},
        {"tga 8 alpha bits", TgaHeader(2, 4, 1, 32, 0x28) + argb, false, kOnWhite},
        {"tga 8 alpha bits, all zero", TgaHeader(2, 4, 1, 32, 0x28) + noAlpha, false, opaque},
        {"tga without alpha bits", TgaHeader(2, 4, 1, 32, 0x20) + argb, false, opaque},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(
            c.bmp ? QStringLiteral("alpha.bmp") : QStringLiteral("alpha.tga"), c.file);
        const RgbImage image = c.bmp ? ReadBmp(path) : ReadTga(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixels, c.expected);
    }
    // The same pixels as a PNG with alpha give the same picture.
    QImage rgba(4, 1, QImage::Format_ARGB32);
    // The ARGB32 QImage takes the same words, with alpha in the top byte.
    for (int x = 0; x < 4; ++x)
        rgba.setPixel(x, 0, kAlphaPixels[x]);
    const QString png = folder.file(QStringLiteral("alpha.png"));
    ASSERT_TRUE(rgba.save(png, "PNG"));
    int w = 0, h = 0;
    EXPECT_EQ(ImgLoadPngRgb(png, &w, &h).pixels, kOnWhite);
}

// Descriptor 0x10 sets right-to-left with the bottom origin, so the expected pixels, top row
// first, are white, blue, green and red.
TEST(TgaReader, SixteenBitsRightToLeftBottomUp)
{
    // 2 × 2, origin bottom right: the first pixel in the file is the bottom right one.
    QByteArray data;
    Put16(data, 0x7C00); // red: bottom right
    Put16(data, 0x03E0); // green: bottom left
    Put16(data, 0x001F); // blue: top right
    Put16(data, 0x7FFF); // white: top left
    TempFolder folder;
    const RgbImage image
        = ReadTga(folder.write(QStringLiteral("a.tga"), TgaHeader(2, 2, 2, 16, 0x10) + data));
    EXPECT_EQ(
        image.pixels, (std::vector<std::uint8_t> {255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0}));
}

// Each pixel value minus the first entry number, 10, indexes the stored map. Value 9 falls before
// the map and is expected as black.
TEST(TgaReader, ColourMapWithFirstEntryOffset)
{
    // The map holds entries 10..12 (15-bit); pixel values are entry numbers; 9 lies outside.
    QByteArray map;
    Put16(map, 0x7C00);
    Put16(map, 0x03E0);
    Put16(map, 0x001F);
    const QByteArray pixels = QByteArray::fromHex("0a0b0c09");
    TempFolder folder;
    const RgbImage image = ReadTga(folder.write(
        QStringLiteral("m.tga"), TgaHeader(1, 4, 1, 8, 0x20, 10, 3, 15) + map + pixels));
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t> {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}));
}

// 0x83 has the high bit set, so it is a run whose count is the low bits plus one, 4. 0x01 is a raw
// packet of 2. Colours are stored as B, G, R, so 0a1428 reads as (40, 20, 10). The run fills the
// first row and the first pixel of the second.
TEST(TgaReader, RlePacketsCrossRows)
{
    // 3 × 2, 24 bits, top-down: one run packet of 4 pixels, one raw packet of 2.
    const QByteArray data = QByteArray::fromHex("83"
                                                "0a1428"
                                                "01"
                                                "010203"
                                                "040506");
    TempFolder folder;
    const RgbImage image
        = ReadTga(folder.write(QStringLiteral("r.tga"), TgaHeader(10, 3, 2, 24, 0x20) + data));
    EXPECT_EQ(image.pixels,
        (std::vector<std::uint8_t> {
            40, 20, 10, 40, 20, 10, 40, 20, 10, 40, 20, 10, 3, 2, 1, 6, 5, 4}));
}

// ---- Damaged files ----

struct Damage
{
    const char *name;
    // The test also accepts "rle", which starts from Rle8Bmp and is read as a BMP.
    const char *format; // "bmp", "pcx" or "tga"
    // Takes the valid file's bytes and returns the damaged ones.
    std::function<QByteArray(QByteArray)> change;
    // The ImgLastError value the failed read must leave.
    int error;
};

// A 9 × 7 TestCard from our own writer. BMP rows of 27 bytes are padded to 28, giving 54 + 7·28 =
// 250 bytes, and the TGA file is 18 + 189 = 207 bytes. The folder is local, so only the bytes
// outlive the call.
QByteArray Valid(const QString &format, int width = 9, int height = 7)
{
    TempFolder folder;
    const RgbImage card = TestCard(width, height);
    const QString path = folder.file(QStringLiteral("v.") + format);
    if (format == QLatin1String("bmp"))
        ImgSaveBmp24(path, card.data(), width, height);
    else if (format == QLatin1String("pcx"))
        ImgSavePcx(path, card.data(), width, height);
    else
        ImgSaveTga(path, card.data(), width, height);
    return ReadAll(path);
}

// A 4 × 2 8-bit RLE picture with the four-entry palette, so its pixels start at offset 70.
QByteArray Rle8Bmp()
{
    return BmpFile(4, 2, 8, 1, Palette(kFour),
        QByteArray::fromHex("0401"
                            "0000"
                            "0402"
                            "0001"));
}

class DamagedFile : public ::testing::TestWithParam<Damage>
{
};

TEST_P(DamagedFile, IsRefusedWithTheErrorCode)
{
    const Damage &d = GetParam();
    const QString format = QString::fromLatin1(d.format);
    TempFolder folder;
    const QByteArray bytes = d.change(format == QLatin1String("rle") ? Rle8Bmp() : Valid(format));
    const QString ext = format == QLatin1String("rle") ? QStringLiteral("bmp") : format;
    const QString path = folder.write(QStringLiteral("bad.") + ext, bytes);
    // Clearing the error first stops a code left over from an earlier read from passing the check.
    ImgSetLastError(IMG_NO_ERROR);
    RgbImage image;
    if (ext == QLatin1String("bmp"))
        image = ReadBmp(path);
    else if (ext == QLatin1String("pcx"))
        image = ReadPcx(path);
    else
        image = ReadTga(path);
    // Pixels are never written for a damaged file, so the BMP, PCX and TGA readers must each give
    // a null image.
    EXPECT_TRUE(image.isNull()) << d.name;
    EXPECT_EQ(ImgLastError(), d.error) << d.name;
}

QByteArray Truncate(QByteArray b, int keep)
{
    b.truncate(keep);
    return b;
}

INSTANTIATE_TEST_SUITE_P(All, DamagedFile,
    ::testing::Values(
        Damage {"BmpEmpty", "bmp", [](QByteArray) { return QByteArray(); }, IMG_ERR_BAD_BMP},
        Damage {"BmpWrongMagic", "bmp",
            [](QByteArray b) {
                b[0] = 'X';
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpTruncatedPixels", "bmp",
            [](QByteArray b) { return Truncate(b, b.size() - 30); }, IMG_ERR_BAD_BMP},
        Damage {"BmpTruncatedHeader", "bmp", [](QByteArray b) { return Truncate(b, 30); },
            IMG_ERR_BAD_BMP},
        Damage {"BmpZeroWidth", "bmp",
            [](QByteArray b) {
                // Offset 18 is the width, in BmpFile's layout.
                Poke32(b, 18, 0);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpHugeInSmallFile", "bmp",
            [](QByteArray b) {
                // 60000 × 3 bytes per row × 60000 rows is 10.8 billion bytes, past 2^32, against a
                // 250-byte file.
                Poke32(b, 18, 60000);
                Poke32(b, 22, 60000);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpWiderThanItsData", "bmp",
            [](QByteArray b) {
                // 3000 pixels at 3 bytes is 9000 bytes per row, so 27 million bytes are claimed.
                Poke32(b, 18, 3000);
                Poke32(b, 22, 3000);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpOffsetPastEnd", "bmp",
            [](QByteArray b) {
                // Offset 10 holds offBits, which now points far past the end of the file.
                Poke32(b, 10, 0x7FFFFFF0);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpOffsetInsideHeader", "bmp",
            [](QByteArray b) {
                // 20 lies inside the 54-byte headers.
                Poke32(b, 10, 20);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpHeaderSizeLie", "bmp",
            [](QByteArray b) {
                // Offset 14 is the info-header size, now far larger than the file.
                Poke32(b, 14, 0x10000000);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpOddDepth", "bmp",
            [](QByteArray b) {
                // Offset 28 is the depth; 7 is not a depth that BMP uses.
                Poke16(b, 28, 7);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpUnknownCompression", "bmp",
            [](QByteArray b) {
                // Offset 30 is the compression field; the reader must refuse 4.
                Poke32(b, 30, 4);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpPaletteCountLie", "rle",
            [](QByteArray b) {
                // Offset 46 is colours-used. 200 entries claim 800 palette bytes, but only 16 lie
                // before offBits 70.
                Poke32(b, 46, 200);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpPaletteCountTooLarge", "rle",
            [](QByteArray b) {
                // 100000 entries are more than 8 bits can index.
                Poke32(b, 46, 100000);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"BmpRleTruncated", "rle", [](QByteArray b) { return Truncate(b, b.size() - 6); },
            IMG_ERR_BAD_BMP},
        Damage {"BmpRleVast", "rle",
            [](QByteArray b) {
                // 30000 × 8000 is 240 million pixels claimed from a few bytes of RLE.
                Poke32(b, 18, 30000);
                Poke32(b, 22, 8000);
                return b;
            },
            IMG_ERR_BAD_BMP},
        Damage {"PcxWrongMagic", "pcx",
            [](QByteArray b) {
                // Byte 0 is the PCX marker.
                b[0] = 0x0B;
                return b;
            },
            IMG_ERR_FORMAT},
        Damage {"PcxTruncatedHeader", "pcx", [](QByteArray b) { return Truncate(b, 100); },
            IMG_ERR_FORMAT},
        Damage {"PcxTruncatedData", "pcx", [](QByteArray b) { return Truncate(b, b.size() - 20); },
            IMG_ERR_FILE_READ},
        Damage {"PcxZeroSize", "pcx",
            [](QByteArray b) {
                // The width is xmax − xmin + 1, which is 0 − 1 + 1 = 0.
                Poke16(b, 8, 0);
                Poke16(b, 4, 1);
                return b;
            },
            IMG_ERR_FORMAT},
        Damage {"PcxHugeInSmallFile", "pcx",
            [](QByteArray b) {
                // 10000 × 10000 with 10000 bytes per line passes the header checks, and the data
                // runs out, so a read error is expected.
                Poke16(b, 8, 9999);
                Poke16(b, 10, 9999);
                Poke16(b, 66, 10000);
                return b;
            },
            IMG_ERR_FILE_READ},
        Damage {"PcxLineShorterThanWidth", "pcx",
            [](QByteArray b) {
                // Offset 66 holds the bytes per line; 2 is less than the 9-pixel width.
                Poke16(b, 66, 2);
                return b;
            },
            IMG_ERR_FORMAT},
        Damage {"PcxUnknownDepth", "pcx",
            [](QByteArray b) {
                // Byte 3 is the bits per plane.
                b[3] = 5;
                return b;
            },
            IMG_ERR_FORMAT},
        Damage {"TgaTruncatedHeader", "tga", [](QByteArray b) { return Truncate(b, 10); },
            IMG_ERR_FORMAT},
        Damage {"TgaTruncatedData", "tga", [](QByteArray b) { return Truncate(b, b.size() - 1); },
            IMG_ERR_FILE_READ},
        Damage {"TgaZeroWidth", "tga",
            [](QByteArray b) {
                // Offset 12 is the width, in TgaHeader's layout.
                Poke16(b, 12, 0);
                return b;
            },
            IMG_ERR_FORMAT},
        Damage {"TgaHugeInSmallFile", "tga",
            [](QByteArray b) {
                // 10000 × 10000 × 3 is 300 million bytes claimed from a 207-byte file.
                Poke16(b, 12, 10000);
                Poke16(b, 14, 10000);
                return b;
            },
            IMG_ERR_FILE_READ},
        Damage {"TgaHugeRle", "tga",
            [](QByteArray b) {
                // Type 10 reads the raw pixels as packets, and 60000 × 4000 pixels run far past
                // the data.
                b[2] = 10;
                Poke16(b, 12, 60000);
                Poke16(b, 14, 4000);
                return b;
            },
            IMG_ERR_FILE_READ},
        Damage {"TgaUnknownType", "tga",
            [](QByteArray b) {
                b[2] = 32;
                return b;
            },
            IMG_ERR_FORMAT},
        Damage {"TgaColourMapPastEnd", "tga",
            [](QByteArray b) {
                // Map type 1, image type 1 at 8 bits, and 65535 entries of 24 bits at offset 5
                // claim 196605 map bytes in a 207-byte file.
                b[1] = 1;
                b[2] = 1;
                b[16] = 8;
                Poke16(b, 5, 65535);
                b[7] = 24;
                return b;
            },
            IMG_ERR_FILE_READ},
        Damage {"TgaIdPastEnd", "tga",
            [](QByteArray b) {
                // An ID length of 255 puts the ID's end at 18 + 255 bytes, but only 100 are kept.
                b[0] = char(255);
                return Truncate(b, 100);
            },
            IMG_ERR_FILE_READ}),
    [](const auto &param) { return std::string(param.param.name); });

// Only the BMP reader's error code is checked; the TGA and metafile readers must just return null.
TEST(OwnCodecReaders, DevicesAndFoldersAreNotRead)
{
    // /dev/zero never ends: reading it as a picture must not try.
    TempFolder folder;
    for (const QString &path : {QStringLiteral("/dev/zero"), folder.path()}) {
        EXPECT_TRUE(ReadBmp(path).isNull());
        EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
        EXPECT_TRUE(ReadTga(path).isNull());
        int w = 0, h = 0;
        EXPECT_TRUE(ImgLoadMetafileRgb(path, &w, &h, 128, 128, 0).isNull());
    }
}

// Each size probe must return 0 for the missing file; only the BMP read's error code is checked.
TEST(OwnCodecReaders, MissingFileIsAnOpenError)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("none.bmp"));
    EXPECT_TRUE(ReadBmp(path).isNull());
    EXPECT_EQ(ImgLastError(), IMG_ERR_FILE_OPEN);
    int w = 0, h = 0;
    EXPECT_EQ(ImgTgaSize(path, &w, &h), 0);
    EXPECT_EQ(ImgPcxSize(path, &w, &h), 0);
    EXPECT_EQ(ImgBmpSize(path, &w, &h), 0);
}

} // namespace
