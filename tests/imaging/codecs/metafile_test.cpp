// WMF and EMF: our writers read back exactly, hand-made metafiles with vector and bitmap records
// draw where they should, and damaged ones are refused.

#include "imaging/codecs/imglib.h"
#include "owncodec_support.h"
#include "platform/colorref.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// COLORREF keeps red in the low byte, then green, then blue, so a background of 0x00102030 reads
// back as qRgb(0x30, 0x20, 0x10); this value sets all three to 255.
constexpr COLORREF kWhite = 0x00FFFFFF;

// Passes 128 × 128 as the fallback size for files that give none (the size-less WMF test reads
// back 128 × 128), and writes width and height only through pointers that are non-null.
RgbImage LoadMetafile(
    const QString &path, int *w = nullptr, int *h = nullptr, COLORREF background = kWhite)
{
    int width = 0, height = 0;
    RgbImage image = ImgLoadMetafileRgb(path, &width, &height, 128, 128, background);
    if (w)
        *w = width;
    if (h)
        *h = height;
    return image;
}

// Rows run top-down with three bytes per pixel, red, green, blue, and no row padding, so pixel (x,
// y) starts at byte (y × width + x) × 3; nothing checks the bounds.
QRgb PixelAt(const RgbImage &image, int x, int y)
{
    const std::uint8_t *p = image.data() + (std::size_t(y) * image.width + x) * 3;
    return qRgb(p[0], p[1], p[2]);
}

TEST(MetafileWriters, WmfAndEmfReadBackExactly)
{
    TempFolder folder;
    // 1 × 1 is the smallest picture and 5 × 64 a tall one; 37 × 3 = 111 bytes per row is not a
    // multiple of four, so the reader must undo the writers' DIB row padding.
    for (const QSize size : {QSize(37, 23), QSize(1, 1), QSize(5, 64)}) {
        const RgbImage card = TestCard(size.width(), size.height());
        const QString wmf = folder.file(QStringLiteral("x.wmf"));
        const QString emf = folder.file(QStringLiteral("x.emf"));
        ASSERT_EQ(ImgSaveWmf(wmf, card.data(), card.width, card.height, 0), 1);
        ASSERT_EQ(ImgSaveEmf(emf, card.data(), card.width, card.height), 1);
        int w = 0, h = 0;
        EXPECT_EQ(LoadMetafile(wmf, &w, &h), card);
        EXPECT_EQ(QSize(w, h), size);
        EXPECT_EQ(LoadMetafile(emf, &w, &h), card);
        EXPECT_EQ(QSize(w, h), size);
    }
}

TEST(MetafileWriters, WmfIsPlaceableWithOneStretchDib)
{
    TempFolder folder;
    const RgbImage card = TestCard(4, 3);
    const QString path = folder.file(QStringLiteral("x.wmf"));
    ASSERT_EQ(ImgSaveWmf(path, card.data(), 4, 3, 0), 1);
    const QByteArray bytes = ReadAll(path);
    // The placeable key is stored little-endian, so its bytes appear reversed at the very start.
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("d7cdc69a")));
    // The checksum is the XOR of the ten words before it.
    unsigned sum = 0;
    // The first 20 bytes hold ten little-endian words: the key as two words, the handle, the four
    // box coordinates, the inch and the reserved double word; the stored checksum follows at bytes
    // 20 and 21.
    for (int i = 0; i < 20; i += 2)
        sum ^= quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8);
    EXPECT_EQ(sum, unsigned(quint8(bytes[20]) | (quint8(bytes[21]) << 8)));
    // 0x0F43 stored little-endian is the byte pair 43 0F, and it must occur exactly once in the
    // whole file.
    EXPECT_EQ(bytes.count(QByteArray::fromHex("430f")), 1); // META_STRETCHDIB
}

// Records of a WMF, each a function and its 16-bit parameters in file order.
class Wmf
{
public:
    // Size counts 16-bit words: two for the size itself, one for the function and one per
    // parameter, so record(0x020B, {0, 0}) writes 5. Parameters keep only their low 16 bits.
    Wmf &record(unsigned function, const std::vector<int> &parameters)
    {
        Put32(m_records, std::uint32_t(3 + parameters.size()));
        Put16(m_records, function);
        for (int p : parameters)
            Put16(m_records, unsigned(p));
        return *this;
    }
    // Takes parameter bytes that are already encoded, for records with 32-bit fields or an
    // embedded DIB; the word count is exact only for an even byte length.
    Wmf &raw(unsigned function, const QByteArray &parameters)
    {
        Put32(m_records, std::uint32_t(3 + parameters.size() / 2));
        Put16(m_records, function);
        m_records.append(parameters);
        return *this;
    }
    // right, bottom and inch fill the placeable bounding box, whose left and top stay 0, and the
    // units per inch; without the placeable header the reader has only the window extent for the
    // size.
    QByteArray bytes(bool placeable, int right = 0, int bottom = 0, int inch = 96) const
    {
        QByteArray out;
        if (placeable) {
            Put32(out, 0x9AC6CDD7);
            Put16(out, 0);
            Put16(out, 0);
            Put16(out, 0);
            Put16(out, unsigned(right));
            Put16(out, unsigned(bottom));
            Put16(out, unsigned(inch));
            Put32(out, 0);
            Put16(out, 0);
        }
        // Standard header: type 1, a header of 9 words, version 0x0300.
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x0300);
        // File size in words: 9 header words, the records, then 3 words of end record; with one
        // five-word record that is 17.
        Put32(out, std::uint32_t(9 + m_records.size() / 2 + 3));
        Put16(out, 4);
        Put32(out, 0);
        Put16(out, 0);
        out.append(m_records);
        // End record: three words with function 0.
        Put32(out, 3);
        Put16(out, 0);
        return out;
    }

private:
    // Records laid end to end; bytes() adds the header and the end record around them.
    QByteArray m_records;
};

TEST(MetafileReader, WmfVectorRecordsUseTheWindow)
{
    // Window 200 × 100 logical units on a 96 × 48 picture (placeable, 1 inch = 200 units):
    // every logical unit is 0.48 pixels.
    Wmf wmf;
    // Colours go in as the low then the high word of a COLORREF, so {0x00FF, 0x0000} is red and
    // {0xFF00, 0x0000} is green. Object indices follow creation order, so selecting 2 picks the
    // green brush.
    wmf.record(0x020B, {0, 0}) // window origin
        .record(0x020C, {100, 200}) // window extent (y, x)
        .record(0x02FC, {0, 0x00FF, 0x0000, 0}) // solid red brush: object 0
        .record(0x02FA, {5, 0, 0, 0, 0}) // null pen: object 1
        .record(0x012D, {0})
        .record(0x012D, {1})
        .record(0x041B, {50, 100, 0, 0}) // rectangle: bottom, right, top, left
        .record(0x02FC, {0, 0xFF00, 0x0000, 0}) // green brush: object 2
        .record(0x012D, {2})
        .record(0x0418, {100, 200, 50, 100}) // ellipse in the bottom right quarter
        .record(0x02FA, {0, 0, 0, 0x0000, 0x00FF}) // blue cosmetic pen: object 3
        .record(0x012D, {3})
        .record(0x0214, {90, 0}) // move to (0, 90)
        .record(0x0213, {90, 90}) // line to (90, 90)
        .record(0x01F0, {0});
    TempFolder folder;
    // 200 × 100 units at 200 units per inch is 1 × 0.5 inch, and at 96 pixels per inch that gives
    // 96 × 48.
    const QString path = folder.write(QStringLiteral("v.wmf"), wmf.bytes(true, 200, 100, 200));
    int w = 0, h = 0;
    const RgbImage image = LoadMetafile(path, &w, &h);
    ASSERT_EQ(QSize(w, h), QSize(96, 48));
    // Logical (x, y) lands on pixel (0.48x, 0.48y). The rectangle covers pixels 0..48 × 0..24 and
    // the ellipse 48..96 × 24..48 with its centre at (72, 36); (60, 10) lies right of the
    // rectangle and above the ellipse.
    EXPECT_EQ(PixelAt(image, 10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 72, 36), qRgb(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 60, 10), qRgb(255, 255, 255));
    // The one-pixel line at logical y 90 lands on pixel row 43 (give or take the rounding).
    EXPECT_TRUE(PixelAt(image, 20, 42) == qRgb(0, 0, 255)
        || PixelAt(image, 20, 43) == qRgb(0, 0, 255) || PixelAt(image, 20, 44) == qRgb(0, 0, 255));
    // Pixel (46, 40) is about logical (96, 83): below the rectangle, left of the ellipse, and past
    // the end of the line, which stops at logical x 90 (pixel 43).
    EXPECT_EQ(PixelAt(image, 46, 40), qRgb(255, 255, 255));
}

TEST(MetafileReader, WmfPolygonAndPolyPolygon)
{
    Wmf wmf;
    wmf.record(0x020C, {40, 40})
        .record(0x02FC, {0, 0x0000, 0x00FF, 0}) // blue (0x00FF0000) brush
        .record(0x012D, {0})
        .record(0x0324, {3, 0, 0, 20, 0, 0, 20}) // triangle at the top left
        .record(0x0538,
            {2, 4, 4, 20, 20, 40, 20, 40, 40, 20, 40, 25, 25, 35, 25, 35, 35, 25,
                35}); // square with a hole (alternate fill)
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("p.wmf"), wmf.bytes(false));
    int w = 0, h = 0;
    const RgbImage image = LoadMetafile(path, &w, &h);
    ASSERT_EQ(QSize(w, h), QSize(40, 40)); // no placeable header: the window extent
    // Each point list is a count and then x, y pairs. The triangle (0, 0), (20, 0), (0, 20) covers
    // (3, 3). The poly-polygon's two counts of 4 give an outer square 20..40 and an inner one
    // 25..35, so (22, 22) is filled, (30, 30) falls in the hole and (15, 15) is outside both
    // shapes, since 15 + 15 > 20 misses the triangle.
    EXPECT_EQ(PixelAt(image, 3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 22, 22), qRgb(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 30, 30), qRgb(255, 255, 255)); // the hole
    EXPECT_EQ(PixelAt(image, 15, 15), qRgb(255, 255, 255));
}

TEST(MetafileReader, WmfWithoutSizeTakesTheGivenSizeAndBackground)
{
    Wmf wmf;
    // A lone move-to draws nothing, and with no placeable header or window extent the picture
    // takes the 128 × 128 fallback and shows only the background.
    wmf.record(0x0214, {1, 1});
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("e.wmf"), wmf.bytes(false));
    int w = 0, h = 0;
    const RgbImage image = LoadMetafile(path, &w, &h, 0x00102030);
    ASSERT_EQ(QSize(w, h), QSize(128, 128));
    EXPECT_EQ(PixelAt(image, 64, 64), qRgb(0x30, 0x20, 0x10));
}

// Builds a packed DIB. The 40-byte info header has a positive height, so rows are stored
// bottom-up, one plane, 24 bits, then zeros for compression and the remaining fields. The bits
// follow.
QByteArray Dib24(const RgbImage &image)
{
    QByteArray out;
    Put32(out, 40);
    Put32(out, std::uint32_t(image.width));
    Put32(out, std::uint32_t(image.height));
    Put16(out, 1);
    Put16(out, 24);
    out.append(24, '\0');
    // Rows are padded up to a multiple of four bytes: width 2 gives 6 bytes, padded to 8.
    const int stride = (image.width * 3 + 3) & ~3;
    for (int y = image.height - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t *p = image.data() + (std::size_t(y) * image.width + x) * 3;
            // DIB pixels are stored blue, green, red, the reverse of RgbImage.
            row[3 * x] = char(p[2]);
            row[3 * x + 1] = char(p[1]);
            row[3 * x + 2] = char(p[0]);
        }
        out.append(row);
    }
    return out;
}

TEST(MetafileReader, WmfDibStretchBltScalesIntoPlace)
{
    // A 2 × 2 bitmap stretched to 20 × 20 at (10, 10) of a 40 × 40 window.
    RgbImage dib(2, 2);
    // Top-down: (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) grey 9.
    dib.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    QByteArray params;
    Put32(params, 0x00CC0020);
    // After the raster operation come source height, width, y and x, then destination height,
    // width, y and x: in each group y comes before x.
    for (int v : {2, 2, 0, 0, 20, 20, 10, 10})
        Put16(params, unsigned(v));
    params.append(Dib24(dib));
    Wmf wmf;
    wmf.record(0x020C, {40, 40}).raw(0x0B41, params);
    TempFolder folder;
    const RgbImage image = LoadMetafile(folder.write(QStringLiteral("b.wmf"), wmf.bytes(false)));
    ASSERT_EQ(image.width, 40);
    // Each source pixel covers 10 × 10 device pixels from (10, 10), so (12, 12) is red, (27, 12)
    // green, (12, 27) blue and (27, 27) grey, while (5, 5) lies outside the destination.
    EXPECT_EQ(PixelAt(image, 12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 27, 12), qRgb(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 12, 27), qRgb(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 27, 27), qRgb(9, 9, 9));
    EXPECT_EQ(PixelAt(image, 5, 5), qRgb(255, 255, 255));
}

TEST(MetafileReader, SourceRowsOfStretchDibCountFromTheBottom)
{
    // The same 2 × 2 bitmap, source rectangle (0, 0, 1, 1): StretchDIB counts a bottom-up
    // bitmap's rows from the bottom (blue), DIBStretchBlt from the top (red).
    RgbImage dib(2, 2);
    dib.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    QByteArray stretchDib;
    Put32(stretchDib, 0x00CC0020);
    // Only this record carries the colour-usage word; the DIBSTRETCHBLT parameters go straight
    // from the raster operation to the source rectangle.
    Put16(stretchDib, 0); // DIB_RGB_COLORS
    for (int v : {1, 1, 0, 0, 10, 10, 0, 0})
        Put16(stretchDib, unsigned(v));
    stretchDib.append(Dib24(dib));
    QByteArray stretchBlt;
    Put32(stretchBlt, 0x00CC0020);
    // Same one-pixel source, with destination x 10: the right half of the 20 × 10 window.
    for (int v : {1, 1, 0, 0, 10, 10, 0, 10})
        Put16(stretchBlt, unsigned(v));
    stretchBlt.append(Dib24(dib));
    Wmf wmf;
    wmf.record(0x020C, {10, 20}).raw(0x0F43, stretchDib).raw(0x0B41, stretchBlt);
    TempFolder folder;
    const RgbImage image = LoadMetafile(folder.write(QStringLiteral("s.wmf"), wmf.bytes(false)));
    ASSERT_EQ(image.width, 20);
    // The left half shows the bottom-left source pixel (blue) and the right half the top-left one
    // (red).
    EXPECT_EQ(PixelAt(image, 5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 15, 5), qRgb(255, 0, 0));
}

// Records of an EMF, each a 32-bit type, its size in bytes and 32-bit parameters, with a count
// kept for the header's record total.
class Emf
{
public:
    Emf &record(std::uint32_t type, const std::vector<std::int32_t> &parameters)
    {
        Put32(m_records, type);
        // 8 bytes for type and size, plus 4 per parameter; a record without parameters is 8 bytes.
        Put32(m_records, std::uint32_t(8 + 4 * parameters.size()));
        for (std::int32_t p : parameters)
            Put32(m_records, std::uint32_t(p));
        ++m_count;
        return *this;
    }
    QByteArray bytes(int left, int top, int right, int bottom) const
    {
        QByteArray out;
        // 88-byte header: type 1, the given bounds, a fixed frame 0..1000, then the EMF signature
        // and version.
        Put32(out, 1);
        Put32(out, 88);
        for (int v : {left, top, right, bottom, 0, 0, 1000, 1000})
            Put32(out, std::uint32_t(v));
        Put32(out, 0x464D4520);
        Put32(out, 0x10000);
        // Total bytes include the header, the records and the 20-byte end record; the record count
        // adds the header and the end record.
        Put32(out, std::uint32_t(88 + m_records.size() + 20));
        Put32(out, std::uint32_t(m_count + 2));
        // Handle count 8, a reserved word, description length and offset, palette entries, then
        // the reference device size in pixels and in millimetres.
        Put16(out, 8);
        Put16(out, 0);
        for (int v : {0, 0, 0, 1920, 1080, 508, 286})
            Put32(out, std::uint32_t(v));
        out.append(m_records);
        // End record: type 14, 20 bytes, no palette entries, palette offset 16 and a closing size
        // that repeats 20.
        for (int v : {14, 20, 0, 16, 20})
            Put32(out, std::uint32_t(v));
        return out;
    }

private:
    QByteArray m_records;
    int m_count = 0;
};

TEST(MetafileReader, EmfVectorRecordsInDeviceBounds)
{
    // Bounds (100, 50)-(149, 89): a 50 × 40 picture whose top left is device point (100, 50).
    Emf emf;
    // Brushes take handle, style, COLORREF and hatch; pens take handle, style, width x, width y
    // and COLORREF. A handle with the top bit set selects a stock object.
    emf.record(39, {1, 0, 0x0000FF, 0}) // red brush, handle 1
        .record(37, {1})
        .record(37, {std::int32_t(0x80000008)}) // NULL_PEN
        .record(43, {100, 50, 125, 70}) // rectangle
        .record(39, {2, 0, 0x00FF00, 0})
        .record(37, {2})
        .record(86,
            {0, 0, 0, 0, 3, (130 & 0xFFFF) | (60 << 16), (149 & 0xFFFF) | (60 << 16),
                (149 & 0xFFFF) | (89 << 16)}) // polygon16
        .record(38, {3, 0, 0, 0, 0xFF0000}) // blue cosmetic pen, handle 3
        .record(37, {3})
        .record(27, {100, 85})
        .record(54, {120, 85})
        .record(37, {std::int32_t(0x80000004)}) // BLACK_BRUSH
        .record(42, {126, 72, 136, 82}); // ellipse
    TempFolder folder;
    int w = 0, h = 0;
    const RgbImage image
        = LoadMetafile(folder.write(QStringLiteral("v.emf"), emf.bytes(100, 50, 149, 89)), &w, &h);
    // Bounds are inclusive: 149 − 100 + 1 = 50 wide and 89 − 50 + 1 = 40 high, and device (x, y)
    // maps to pixel (x − 100, y − 50).
    ASSERT_EQ(QSize(w, h), QSize(50, 40));
    // The rectangle covers pixels 0..25 × 0..20. The polygon's points, packed x low and y high
    // after four bounds words and a count, form the triangle (30, 10), (49, 10), (49, 39), which
    // holds (46, 30). The line at device y 85 is row 35, the black ellipse is centred on (31, 27),
    // and (10, 28) touches nothing.
    EXPECT_EQ(PixelAt(image, 5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 46, 30), qRgb(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 10, 35), qRgb(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 31, 27), qRgb(0, 0, 0));
    EXPECT_EQ(PixelAt(image, 10, 28), qRgb(255, 255, 255));
}

TEST(MetafileReader, EmfAnisotropicMappingAndBitBlt)
{
    // Logical 0..10 maps onto device 0..40: a BITBLT of 5 × 5 logical units covers 20 × 20.
    Emf emf;
    emf.record(17, {8}) // MM_ANISOTROPIC
        .record(9, {10, 10})
        .record(11, {40, 40});
    RgbImage dib(5, 5);
    for (std::size_t i = 0; i < dib.pixels.size(); i += 3)
        dib.pixels[i] = 1, dib.pixels[i + 1] = 2, dib.pixels[i + 2] = 3;
    // The record carries the DIB's 40-byte info header and its bits at separate offsets.
    const QByteArray info = Dib24(dib).left(40), bits = Dib24(dib).mid(40);
    // Bounds, destination x, y, width and height (5, 5, 5, 5), the raster operation, source x and
    // y, then six zero transform values.
    std::vector<std::int32_t> p = {0, 0, 0, 0, 5, 5, 5, 5, 0x00CC0020, 0, 0};
    for (int i = 0; i < 6; ++i)
        p.push_back(0);
    p.push_back(0); // background
    p.push_back(0); // usage
    // Offsets count from the start of the record: 8 header bytes plus 23 four-byte parameters is
    // 100, where the info header starts, and its 40 bytes end at 140, where the bits start.
    p.push_back(100); // offBmi
    p.push_back(40);
    p.push_back(140);
    p.push_back(bits.size());
    QByteArray params;
    for (std::int32_t v : p)
        Put32(params, std::uint32_t(v));
    params.append(info).append(bits);
    // Counting the placeholder keeps the header's record total right for the record spliced in
    // below.
    emf.record(76, {}); // placeholder, replaced below
    QByteArray bytes = emf.bytes(0, 0, 39, 39);
    // Replace the empty BITBLT (the last record before EOF) with the real one.
    const int at = bytes.size() - 20 - 8;
    QByteArray rec;
    Put32(rec, 76);
    Put32(rec, std::uint32_t(8 + params.size()));
    rec.append(params);
    bytes = bytes.left(at) + rec + bytes.mid(at + 8);
    TempFolder folder;
    const RgbImage image = LoadMetafile(folder.write(QStringLiteral("b.emf"), bytes));
    ASSERT_EQ(image.width, 40);
    // Logical 5..10 maps to device 20..40, so (21, 21) and (38, 38) are painted and (18, 18) is
    // not.
    EXPECT_EQ(PixelAt(image, 21, 21), qRgb(1, 2, 3));
    EXPECT_EQ(PixelAt(image, 38, 38), qRgb(1, 2, 3));
    EXPECT_EQ(PixelAt(image, 18, 18), qRgb(255, 255, 255));
}

TEST(MetafileReader, PlaceableSizeFollowsTheInchUnits)
{
    Wmf wmf;
    TempFolder folder;
    int w = 0, h = 0;
    // 1440 × 720 units at 1440 per inch is 1 × 0.5 inch, so the size is again 96 × 48.
    LoadMetafile(folder.write(QStringLiteral("i.wmf"), wmf.bytes(true, 1440, 720, 1440)), &w, &h);
    EXPECT_EQ(QSize(w, h), QSize(96, 48));
}

// One input that must be refused: a name for the report, the bytes, and the error code the load
// must leave behind.
struct BadMetafile
{
    const char *name;
    QByteArray bytes;
    int error;
};

class DamagedMetafile : public ::testing::TestWithParam<BadMetafile>
{
};

TEST_P(DamagedMetafile, IsRefused)
{
    const BadMetafile &c = GetParam();
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("bad.emf"), c.bytes);
    // Cleared first, so the compared code can only come from this load.
    ImgSetLastError(IMG_NO_ERROR);
    EXPECT_TRUE(LoadMetafile(path).isNull()) << c.name;
    EXPECT_EQ(ImgLastError(), c.error) << c.name;
}

// Overwrites four little-endian bytes in a copy, whatever field sits at that offset.
QByteArray WithRecordSize(QByteArray bytes, int at, std::uint32_t size)
{
    Poke32(bytes, at, size);
    return bytes;
}

// A valid placeable WMF from the writer, for the cases below to damage.
QByteArray ValidWmf()
{
    TempFolder folder;
    const RgbImage card = TestCard(6, 4);
    ImgSaveWmf(folder.file(QStringLiteral("v.wmf")), card.data(), 6, 4, 0);
    return ReadAll(folder.file(QStringLiteral("v.wmf")));
}

QByteArray ValidEmf()
{
    TempFolder folder;
    const RgbImage card = TestCard(6, 4);
    ImgSaveEmf(folder.file(QStringLiteral("v.emf")), card.data(), 6, 4);
    return ReadAll(folder.file(QStringLiteral("v.emf")));
}

// In the WMF, offset 40 is the first record's size, after 22 placeable and 18 header bytes:
// 0x7FFFFFFF runs past the end, and 1 is below the record's own three words. Offsets 10 and 14
// zero the box's right and bottom, or the inch. In the EMF, 112 is the size of the record after
// the 108-byte header, and 90 is not a multiple of four. Offsets 16 and 20 are the bounds' right
// and bottom, and 32 is the frame's right. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(All, DamagedMetafile,
    ::testing::Values(BadMetafile {"Empty", QByteArray(), IMG_ERR_FORMAT},
        BadMetafile {"NotAMetafile", QByteArray("GIF89a........................"), IMG_ERR_FORMAT},
        BadMetafile {
            "WmfRecordPastEnd", WithRecordSize(ValidWmf(), 22 + 18, 0x7FFFFFFF), IMG_ERR_FILE_READ},
        BadMetafile {
            "WmfRecordTooSmall", WithRecordSize(ValidWmf(), 22 + 18, 1), IMG_ERR_FILE_READ},
        BadMetafile {"WmfTruncated", ValidWmf().left(70), IMG_ERR_FILE_READ},
        BadMetafile {"PlaceableZeroInch", WithRecordSize(ValidWmf(), 14, 0), IMG_ERR_FORMAT},
        BadMetafile {"PlaceableEmptyBox", WithRecordSize(ValidWmf(), 10, 0), IMG_ERR_FORMAT},
        BadMetafile {
            "EmfRecordPastEnd", WithRecordSize(ValidEmf(), 108 + 4, 0x7FFFFFF0), IMG_ERR_FILE_READ},
        BadMetafile {
            "EmfRecordSizeUnaligned", WithRecordSize(ValidEmf(), 108 + 4, 90), IMG_ERR_FILE_READ},
        BadMetafile {"EmfHugeBounds",
            WithRecordSize(WithRecordSize(ValidEmf(), 16, 60000), 20, 60000), IMG_ERR_FORMAT},
        BadMetafile {"EmfInvertedBoundsAndNoFrame",
            WithRecordSize(WithRecordSize(ValidEmf(), 16, std::uint32_t(-5)), 32, 0),
            IMG_ERR_FORMAT}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(MetafileReader, LyingBitmapOffsetsDrawNothingButDoNotFail)
{
    // The DIB record points its header and bits past the record: the record is skipped.
    QByteArray bytes = ValidEmf();
    // The first record after the 108-byte header holds offBmiSrc 48 bytes in.
    Poke32(bytes, 108 + 48, 0x7FFFFF00); // offBmiSrc
    TempFolder folder;
    int w = 0, h = 0;
    const RgbImage image = LoadMetafile(folder.write(QStringLiteral("o.emf"), bytes), &w, &h);
    // The header's size still holds, and the skipped record leaves only the background, so (3, 2)
    // is white.
    ASSERT_EQ(QSize(w, h), QSize(6, 4));
    EXPECT_EQ(PixelAt(image, 3, 2), qRgb(255, 255, 255));
}

} // namespace
