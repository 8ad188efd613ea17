#include "imaging/histogram.h"

#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct Reference
{
    std::array<std::uint32_t, 256> red {}, green {}, blue {}, luma {};
};

// The counts made here pixel by pixel, the luma by its formula in real numbers.
Reference CountByHand(const QImage &picture)
{
    Reference counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            ++counts.red[std::size_t(r)];
            ++counts.green[std::size_t(g)];
            ++counts.blue[std::size_t(b)];
            ++counts.luma[std::size_t(std::floor(0.299 * r + 0.587 * g + 0.114 * b + 0.5 + 1e-9))];
        }
    }
    return counts;
}

struct Picture
{
    const char *name;
    QSize size;
    // The colour of a pixel; random is the picture's own generator.
    QRgb (*colour)(int x, int y, QRandomGenerator &random);
};

QImage Paint(const Picture &row)
{
    QImage picture(row.size, QImage::Format_RGB32);
    QRandomGenerator random(26);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = row.colour(x, y, random);
    }
    return picture;
}

} // namespace

TEST(Histogram, CountsEveryPixelOfEveryChannel)
{
    // Each picture counted whole and in bands, with every width of vector instructions: odd
    // widths leave pixels after the last group of 4, 8 or 16, a single row or column cannot be
    // cut in as many bands as asked, an odd height leaves unequal bands, runs of one value hit
    // one count again and again, and the picture of every colour once meets every luma.
    const Picture pictures[] = {
        {"noise", {123, 77}, [](int, int, QRandomGenerator &random) {
             return QRgb(random.generate() | 0xFF000000u);
         }},
        {"flat", {64, 48}, [](int, int, QRandomGenerator &) { return qRgb(90, 17, 230); }},
        {"one pixel", {1, 1}, [](int, int, QRandomGenerator &) { return qRgb(255, 255, 255); }},
        {"one column", {1, 301}, [](int, int y, QRandomGenerator &) {
             return qRgb(y % 256, 255 - y % 256, (y * 7) % 256);
         }},
        {"one row of 37", {37, 1}, [](int x, int, QRandomGenerator &random) {
             return qRgb(x * 6, int(random.bounded(256)), 3);
         }},
        {"gradient", {1201, 999}, [](int x, int y, QRandomGenerator &) {
             return qRgb(x * 255 / 1200, y * 255 / 998, (x + y) * 255 / 2198);
         }},
        {"sky", {2000, 1001}, [](int x, int y, QRandomGenerator &random) {
             // Long runs of one blue, the rest noisy; the first rows grey.
             const int r = int(random.bounded(256));
             return qRgb(r, y < 10 ? r : int(random.bounded(256)),
                 x % 64 < 40 ? 200 : int(random.bounded(256)));
         }},
        {"alpha ignored", {45, 33}, [](int x, int y, QRandomGenerator &random) {
             return QRgb((random.generate() & 0x00FFFFFFu) | (std::uint32_t(x * y) << 24));
         }},
        {"every colour once", {4096, 4096}, [](int x, int y, QRandomGenerator &) {
             return QRgb(0xFF000000u | std::uint32_t(y) << 12 | std::uint32_t(x));
         }},
    };
    const int best = HistogramVectorLevel();
    for (const Picture &row : pictures) {
        SCOPED_TRACE(row.name);
        const QImage picture = Paint(row);
        const Reference expected = CountByHand(picture);
        const std::uint64_t pixels
            = std::uint64_t(row.size.width()) * std::uint64_t(row.size.height());
        for (int level = best; level >= 0; --level) {
            LimitHistogramVectors(level);
            ASSERT_EQ(HistogramVectorLevel(), level);
            for (int bands : {0, 1, 2, 3, 8}) {
                SCOPED_TRACE(testing::Message() << "vectors " << level << ", bands " << bands);
                const Histogram histogram
                    = bands == 0 ? ComputeHistogram(picture) : ComputeHistogram(picture, bands);
                EXPECT_EQ(histogram.pixels, pixels);
                EXPECT_EQ(histogram.red, expected.red);
                EXPECT_EQ(histogram.green, expected.green);
                EXPECT_EQ(histogram.blue, expected.blue);
                EXPECT_EQ(histogram.luminance, expected.luma);
            }
        }
        LimitHistogramVectors(2);
        // Other formats are counted as the colours they show.
        const QImage packed = picture.convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(ComputeHistogram(packed).luminance, expected.luma);
        EXPECT_EQ(ComputeHistogram(packed, 3).red, expected.red);
    }
    EXPECT_EQ(ComputeHistogram(QImage()).pixels, 0u);
    EXPECT_EQ(ComputeHistogram(QImage(), 4).pixels, 0u);
}

TEST(Histogram, LargePicturesAreCountedOnEveryCoreSmallOnesOnOne)
{
    struct Row
    {
        std::int64_t pixels;
        unsigned cores;
        int bands;
    };
    const Row rows[] = {{100, 8, 1}, {999'999, 8, 1}, {2'000'000, 8, 2}, {24'000'000, 2, 2},
        {24'000'000, 4, 4}, {24'000'000, 64, 8}, {24'000'000, 0, 1}, {5'000'000, 1, 1}};
    for (const Row &row : rows)
        EXPECT_EQ(HistogramBands(row.pixels, row.cores), row.bands) << row.pixels << " " << row.cores;
}

TEST(Histogram, GreysFallOnTheirOwnValueInEveryChannel)
{
    for (int grey : {0, 1, 127, 128, 254, 255}) {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(qRgb(grey, grey, grey));
        const Histogram histogram = ComputeHistogram(picture);
        EXPECT_EQ(histogram.luminance[std::size_t(grey)], 6u) << grey;
        EXPECT_EQ(histogram.red[std::size_t(grey)], 6u) << grey;
    }
}
