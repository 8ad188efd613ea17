// The PPM/PGM codec: the header rules, limits and sample encodings of its reader, and the exact
// files its writers produce.

#include "imaging/codecs/pnm.h"
#include "owncodec_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One reader case: the file's bytes, whether ReadPnm must return a picture, and, when it does, the
// size it must report and the leading bytes of its packed RGB to check; refused cases leave the
// size at zero.
struct PnmCase
{
    const char *name;
    QByteArray bytes;
    bool accepted;
    int width = 0;
    int height = 0;
    // An empty list checks no bytes; grey files are expected as three equal bytes per pixel, so a
    // P2 value of 7 appears as 7, 7, 7.
    std::vector<std::uint8_t> firstPixels = {}; // R, G, B of the first pixels, when checked
};

// Builds a header followed by `bytes` copies of fill, so a raw case carries exactly the sample
// count its header asks for, e.g. 4096 × 4096 one-byte grey samples for the largest accepted P5.
QByteArray Raw(const char *header, int bytes, char fill = 'x')
{
    return QByteArray(header) + QByteArray(bytes, fill);
}

class PnmReader : public ::testing::TestWithParam<PnmCase>
{
};

TEST_P(PnmReader, ReadsOrRefuses)
{
    const PnmCase &c = GetParam();
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("case.pnm"), c.bytes);
    // Both start at -1, so a reader that never writes the outputs cannot pass a case that expects
    // a size.
    int w = -1, h = -1;
    const RgbImage image = ReadPnm(path, &w, &h);
    // Acceptance is judged only by whether a picture came back; a refused case stops here.
    ASSERT_EQ(!image.isNull(), c.accepted) << c.name;
    if (!c.accepted)
        return;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(image.width, c.width);
    // The buffer holds three bytes per pixel for grey input too, and even when the raw data ran
    // short, as ShortRawStillReturned shows with 2 of 12 bytes present.
    EXPECT_EQ(image.pixels.size(), std::size_t(c.width) * c.height * 3);
    for (std::size_t i = 0; i < c.firstPixels.size(); ++i)
        EXPECT_EQ(image.pixels[i], c.firstPixels[i]) << c.name << " byte " << i;
}

// Each case is named after its name field. The limits shown are 4096 per side and a maximum value
// of 255, with 65535 and 15 both refused. In PlainSampleLow8Bits a plain sample keeps only its low
// eight bits: 300 gives 44, -1 gives 255 and 511 gives 255. HugeNumberRefused uses 4294967297,
// which is 2^32 + 1 and would read as 1 if cut to 32 bits. In the raw P5 case the single blank
// after the maximum value ends the header, so the following blank and line feed are samples 32 and
// 10.
INSTANTIATE_TEST_SUITE_P(Cases, PnmReader,
    ::testing::Values(
        PnmCase {"MaxSideAccepted", Raw("P5\n4096 4096\n255\n", 4096 * 4096), true, 4096, 4096},
        PnmCase {"WidthAboveMaxRefused", Raw("P5\n4097 1\n255\n", 4097), false},
        PnmCase {"HeightAboveMaxRefused", Raw("P5\n1 4097\n255\n", 4097), false},
        PnmCase {"NegativeWidthRefused", Raw("P5\n-1 4\n255\n", 16), false},
        PnmCase {"ZeroSizeRefused", Raw("P5\n0 4\n255\n", 16), false},
        PnmCase {"MaxValue65535Refused", Raw("P5\n2 2\n65535\n", 8), false},
        PnmCase {"MaxValue15Refused", Raw("P5\n2 2\n15\n", 4), false},
        PnmCase {"PlainSampleLow8Bits", QByteArray("P3\n1 1\n255\n300 -1 511\n"), true, 1, 1,
            {44, 255, 255}},
        PnmCase {"PlainGrey", QByteArray("P2\n# a comment\n2 1\n255\n7\n  200\n"), true, 2, 1,
            {7, 7, 7, 200, 200, 200}},
        PnmCase {"PlainStopsAtUnreadableNumber", QByteArray("P2\n3 1\n255\n9 x 4\n"), true, 3, 1,
            {9, 9, 9}},
        PnmCase {"RawFirstPixelsBlankAndLineFeed", QByteArray("P5\n2 1\n255\n \n"), true, 2, 1,
            {32, 32, 32, 10, 10, 10}},
        PnmCase {"RawColour", QByteArray("P6\n1 1\n255\nabc"), true, 1, 1, {'a', 'b', 'c'}},
        PnmCase {"ShortRawStillReturned", QByteArray("P6\n2 2\n255\nab"), true, 2, 2, {'a', 'b'}},
        PnmCase {"CommentsAfterMagic", QByteArray("P6\n# one\n\t # two\n1 1\n255\nxyz"), true, 1, 1,
            {'x', 'y', 'z'}},
        PnmCase {"SizeOnMagicLineRefused", QByteArray("P6 1 1 255\nxyz"), false},
        PnmCase {"CommentBeforeMaxValueRefused", QByteArray("P6\n1 1\n# late\n255\nxyz"), false},
        PnmCase {"WrongMagicRefused", QByteArray("P4\n1 1\n255\nx"), false},
        PnmCase {"NotPnmRefused", QByteArray("BM6\0\0\0", 6), false},
        PnmCase {"EmptyFileRefused", QByteArray(), false},
        PnmCase {"EndInHeaderRefused", QByteArray("P6\n12 "), false},
        PnmCase {"LongCommentLineSkipped",
            QByteArray("P5\n#") + QByteArray(20000, 'c') + QByteArray("\n1 1\n255\nA"), true, 1, 1,
            {'A', 'A', 'A'}},
        PnmCase {"LongMagicLineSkipped",
            QByteArray("P5") + QByteArray(9000, ' ') + QByteArray("\n1 1\n255\nB"), true, 1, 1,
            {'B', 'B', 'B'}},
        PnmCase {"HugeNumberRefused", QByteArray("P5\n4294967297 1\n255\nx"), false}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(PnmReaderFile, MissingFileGivesNothing)
{
    TempFolder folder;
    int w = 0, h = 0;
    // A path that was never written yields a null picture.
    EXPECT_TRUE(ReadPnm(folder.file(QStringLiteral("none.ppm")), &w, &h).isNull());
}

TEST(PnmWriters, WriteTheExactHeaderAndData)
{
    TempFolder folder;
    const RgbImage card = TestCard(3, 2);
    const QString ppm = folder.file(QStringLiteral("x.ppm"));
    // WritePpm returns 1 on success; the file holds the header with a creator comment, then the 3
    // × 2 × 3 = 18 RGB bytes unchanged.
    ASSERT_EQ(WritePpm(ppm, card.data(), 3, 2), 1);
    const QByteArray header("P6\n# CREATOR: Tovimera\n3 2\n255\n");
    EXPECT_EQ(ReadAll(ppm), header + QByteArray(reinterpret_cast<const char *>(card.data()), 18));
    const QString pgm = folder.file(QStringLiteral("x.pgm"));
    ASSERT_EQ(WritePgm(pgm, card.data(), 3, 2), 1);
    const QByteArray bytes = ReadAll(pgm);
    EXPECT_TRUE(bytes.startsWith("P5\n# CREATOR: Tovimera\n3 2\n255\n"));
    // 31 header bytes plus one grey byte per pixel, 3 × 2 = 6.
    EXPECT_EQ(bytes.size(), 31 + 6);
}

TEST(PnmWriters, PgmGreyWeights)
{
    // Each row is an RGB triple and the grey byte WritePgm must store for it; pure red, green and
    // blue give 54, 182 and 18, yet white stays 255 although those three sum to 254.
    struct
    {
        std::uint8_t r, g, b, grey;
    } const cases[] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 54}, {0, 255, 0, 182},
        {0, 0, 255, 18}, {100, 150, 200, 142}};
    std::vector<std::uint8_t> pixels;
    for (const auto &c : cases)
        pixels.insert(pixels.end(), {c.r, c.g, c.b});
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("w.pgm"));
    // All six triples form a single row six pixels wide and one high.
    ASSERT_EQ(WritePgm(path, pixels.data(), int(std::size(cases)), 1), 1);
    int w = 0, h = 0;
    // The grey file is read back with ReadPnm, which gives each grey byte as three equal channels.
    const RgbImage back = ReadPnm(path, &w, &h);
    ASSERT_EQ(w, int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(back.pixels[3 * i], cases[i].grey) << i;
        EXPECT_EQ(back.pixels[3 * i + 1], cases[i].grey);
        EXPECT_EQ(back.pixels[3 * i + 2], cases[i].grey);
    }
    // The caller's buffer stays as it was.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[3], 0);
}

TEST(PnmWriters, FailWhenTheFileCannotBeCreated)
{
    TempFolder folder;
    const RgbImage card = TestCard(2, 2);
    // The subfolder does not exist, so the file cannot be created and both writers return 0.
    const QString path = folder.file(QStringLiteral("missing/x.ppm"));
    EXPECT_EQ(WritePpm(path, card.data(), 2, 2), 0);
    EXPECT_EQ(WritePgm(path, card.data(), 2, 2), 0);
}

TEST(PnmWriters, PgmRoundTripIsGrey)
{
    TempFolder folder;
    const RgbImage card = TestCard(11, 5);
    const QString path = folder.file(QStringLiteral("g.pgm"));
    ASSERT_EQ(WritePgm(path, card.data(), 11, 5), 1);
    int w = 0, h = 0;
    const RgbImage back = ReadPnm(path, &w, &h);
    ASSERT_EQ(back.width, 11);
    ASSERT_EQ(back.height, 5);
    for (int i = 0; i < 11 * 5; ++i) {
        const std::uint8_t *p = card.data() + 3 * i;
        // Each pixel read back equals PgmGrey of the source pixel, and the same value sits in all
        // three channels.
        EXPECT_EQ(back.pixels[3 * i], PgmGrey(p[0], p[1], p[2]));
        EXPECT_EQ(back.pixels[3 * i], back.pixels[3 * i + 2]);
    }
}

} // namespace
