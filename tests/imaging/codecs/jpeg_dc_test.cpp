// The DC-only 1/8 decode against libjpeg's own 1/8 decode of the same files, written here with
// every layout the decoder takes (and some it must hand back to libjpeg).
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

using imglib::JpegDecoder;

struct Layout
{
    const char *name;
    int width, height;
    int components; // 1 grey, 3 YCbCr
    int lumaH, lumaV; // chroma is 1 × 1
    int restart; // MCUs per interval, 0: none
    int quality;
    bool baselineTables; // false: quantisers over 255 (16-bit tables) at low quality
    bool progressive;
    bool arithmetic;
};

// Smooth colour with grain and a sharp-edged disc, so that blocks carry many AC symbols.
std::vector<std::uint8_t> Picture(int width, int height, int components, unsigned seed)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * components);
    unsigned state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int((state >> 24) % 17) - 8;
            const double u = double(x) / width, v = double(y) / height;
            const bool disc = (u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.04;
            const int rgb[3] = {int(120 + 90 * std::sin(u * 7.0) * std::cos(v * 4.0)) + grain,
                int(90 + 70 * v + 40 * std::sin((u + v) * 11.0)) + grain,
                disc ? 200 : int(60 + 110 * u) + grain};
            std::uint8_t *p = pixels.data() + (std::size_t(y) * width + x) * components;
            for (int c = 0; c < components; ++c)
                p[c] = std::uint8_t(std::clamp(components == 1 ? (rgb[0] + rgb[1]) / 2 : rgb[c], 0, 255));
        }
    }
    return pixels;
}

QByteArray WriteJpeg(const Layout &layout, unsigned seed = 3)
{
    const std::vector<std::uint8_t> pixels
        = Picture(layout.width, layout.height, layout.components, seed);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(layout.width);
    info.image_height = JDIMENSION(layout.height);
    info.input_components = layout.components;
    info.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, layout.quality, layout.baselineTables ? TRUE : FALSE);
    info.comp_info[0].h_samp_factor = layout.lumaH;
    info.comp_info[0].v_samp_factor = layout.lumaV;
    info.restart_interval = unsigned(layout.restart);
    info.arith_code = layout.arithmetic ? TRUE : FALSE;
    if (layout.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(layout.width) * layout.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

RgbImage Decode(const QByteArray &bytes, JpegDecoder decoder)
{
    // A box small enough that 1/8 is the scale chosen.
    return imglib::DecodeJpegMemory(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
        std::size_t(bytes.size()), 1, 1, nullptr, nullptr, decoder);
}

// The largest difference of one channel between two pictures of the same size; with cell 2,
// of the means of 2 × 2 cells (where the 1/8 chroma of 4:2:0 lies).
int LargestDifference(const RgbImage &a, const RgbImage &b, int cell)
{
    int largest = 0;
    for (int y = 0; y + cell <= a.height; y += cell)
        for (int x = 0; x + cell <= a.width; x += cell)
            for (int c = 0; c < 3; ++c) {
                int sumA = 0, sumB = 0;
                for (int dy = 0; dy < cell; ++dy)
                    for (int dx = 0; dx < cell; ++dx) {
                        const std::size_t at = (std::size_t(y + dy) * a.width + x + dx) * 3 + c;
                        sumA += a.pixels[at];
                        sumB += b.pixels[at];
                    }
                largest = std::max(largest, std::abs(sumA - sumB) / (cell * cell));
            }
    return largest;
}

class JpegDcLayouts : public testing::TestWithParam<Layout>
{ };

const Layout kDecoded[] = {
    {"yuv420_q90", 333, 250, 3, 2, 2, 0, 90, true, false, false},
    {"yuv420_restart5_q50", 513, 385, 3, 2, 2, 5, 50, true, false, false},
    {"yuv422_restart3_q95", 257, 129, 3, 2, 1, 3, 95, true, false, false},
    {"yuv444_q95", 100, 75, 3, 1, 1, 0, 95, true, false, false},
    {"yuv440_restart1_q50", 99, 130, 3, 1, 2, 1, 50, true, false, false},
    {"grey_restart7_q50", 203, 97, 1, 1, 1, 7, 50, true, false, false},
    {"grey_q95_tiny", 5, 3, 1, 1, 1, 0, 95, true, false, false},
    {"yuv444_q3_wide_tables", 120, 64, 3, 1, 1, 0, 3, false, false, false},
};

TEST_P(JpegDcLayouts, MatchesLibjpegAtOneEighth)
{
    const Layout &layout = GetParam();
    const QByteArray bytes = WriteJpeg(layout);
    const RgbImage reference = Decode(bytes, JpegDecoder::Libjpeg);
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(reference.width, (layout.width + 7) / 8);
    ASSERT_EQ(reference.height, (layout.height + 7) / 8);
    const RgbImage dc = Decode(bytes, JpegDecoder::DcOnly);
    ASSERT_FALSE(dc.isNull()) << "the DC decoder gave the file up";
    ASSERT_EQ(dc.width, reference.width);
    ASSERT_EQ(dc.height, reference.height);
    // libjpeg adds AC detail to 4:2:0 chroma at this scale: their means agree.
    const bool detailedChroma = layout.components == 3 && layout.lumaH == 2 && layout.lumaV == 2;
    EXPECT_LE(LargestDifference(dc, reference, detailedChroma ? 2 : 1), detailedChroma ? 3 : 1);

    // The thumbnail load of the file on disk takes the DC decoder.
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("photo.jpg"), bytes);
    int fullWidth = 0, fullHeight = 0;
    const RgbImage loaded = ImgLoadScaled(path, 1, 1, &fullWidth, &fullHeight);
    EXPECT_EQ(fullWidth, layout.width);
    EXPECT_EQ(fullHeight, layout.height);
    EXPECT_TRUE(loaded == dc);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegDcLayouts, testing::ValuesIn(kDecoded),
    [](const testing::TestParamInfo<Layout> &row) { return std::string(row.param.name); });

class JpegDcHandsBack : public testing::TestWithParam<Layout>
{ };

const Layout kHandedBack[] = {
    {"progressive", 160, 120, 3, 2, 2, 0, 90, true, true, false},
    {"arithmetic", 160, 120, 3, 2, 2, 0, 90, true, false, true},
    {"chroma_2x1_luma_1x1", 160, 120, 3, 1, 1, 0, 90, true, false, false},
};

TEST_P(JpegDcHandsBack, LibjpegDecodesWhatTheDcDecoderDoesNotTake)
{
    Layout layout = GetParam();
    QByteArray bytes = WriteJpeg(layout);
    if (std::string(layout.name) == "chroma_2x1_luma_1x1") {
        // Cb sampled 2 × 1 with luma 1 × 1: find the SOF0 component table and set it.
        const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        ASSERT_GT(sof, 0);
        bytes[sof + 10 + 3 + 1] = char(0x21);
    }
    const RgbImage reference = Decode(bytes, JpegDecoder::Libjpeg);
    ASSERT_FALSE(reference.isNull());
    EXPECT_TRUE(Decode(bytes, JpegDecoder::DcOnly).isNull());
    EXPECT_TRUE(Decode(bytes, JpegDecoder::Any) == reference);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegDcHandsBack, testing::ValuesIn(kHandedBack),
    [](const testing::TestParamInfo<Layout> &row) { return std::string(row.param.name); });

// Damaged entropy data: whatever the decoders make of it, the thumbnail load gives what libjpeg
// gives, and nothing reads outside the file (the sanitizer build runs this too).
TEST(JpegDcDamage, CutAndCorruptFilesDecodeAsLibjpegDoes)
{
    const Layout plain {"yuv444_restart2", 200, 120, 3, 1, 1, 2, 80, true, false, false};
    const QByteArray whole = WriteJpeg(plain);
    const qsizetype scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    std::vector<QByteArray> damaged;
    for (int percent : {40, 75, 99})
        damaged.push_back(whole.left(scan + (whole.size() - scan) * percent / 100));
    // A restart marker out of order.
    {
        QByteArray bytes = whole;
        const qsizetype marker = bytes.indexOf(QByteArray("\xFF\xD3", 2), scan);
        ASSERT_GT(marker, 0);
        bytes[marker + 1] = char(0xD5);
        damaged.push_back(bytes);
    }
    unsigned state = 7;
    for (int round = 0; round < 40; ++round) {
        QByteArray bytes = whole;
        for (int hit = 0; hit < 1 + round % 4; ++hit) {
            state = state * 1664525u + 1013904223u;
            const qsizetype at = scan + 20 + qsizetype(state >> 8) % (bytes.size() - scan - 22);
            bytes[at] = char(state >> 24);
        }
        damaged.push_back(bytes);
    }
    int decodedByDc = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "damaged file " << i);
        const RgbImage reference = Decode(damaged[i], JpegDecoder::Libjpeg);
        const RgbImage any = Decode(damaged[i], JpegDecoder::Any);
        const RgbImage dc = Decode(damaged[i], JpegDecoder::DcOnly);
        if (i < 3) {
            // Cut short: libjpeg refuses the file, and so does the DC decoder.
            EXPECT_TRUE(reference.isNull());
            EXPECT_TRUE(dc.isNull());
        }
        EXPECT_EQ(any.isNull(), reference.isNull());
        if (!dc.isNull()) {
            ++decodedByDc;
            ASSERT_FALSE(reference.isNull());
            EXPECT_LE(LargestDifference(dc, reference, 1), 1);
        }
    }
    // Most single-byte damage keeps valid codes: the DC decoder decodes those itself.
    EXPECT_GT(decodedByDc, 0);
}

} // namespace
