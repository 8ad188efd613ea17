#include "imaging/histogram.h"

#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

TEST(Histogram, CountsEveryPixelOfEveryChannel)
{
    // Pictures of random colours, counted here pixel by pixel with the luma formula, each counted
    // whole and in bands: odd widths leave a pixel without its pair, a single row or column
    // cannot be cut in as many bands as asked, an odd height leaves unequal bands.
    const QSize sizes[] = {{123, 77}, {1, 301}, {301, 1}, {1201, 999}, {2000, 1001}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QImage picture(size, QImage::Format_RGB32);
        QRandomGenerator random(26);
        std::array<std::uint32_t, 256> red {}, green {}, blue {}, luma {};
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int r = random.bounded(256);
                const int g = y < 10 ? r : random.bounded(256);
                // Runs of one blue value, as a sky has.
                const int b = x % 64 < 20 ? 200 : random.bounded(256);
                picture.setPixel(x, y, qRgb(r, g, b));
                ++red[r];
                ++green[g];
                ++blue[b];
                ++luma[std::size_t(std::floor(0.299 * r + 0.587 * g + 0.114 * b + 0.5 + 1e-9))];
            }
        }
        const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
        for (int bands : {0, 1, 2, 3, 8}) {
            SCOPED_TRACE(bands);
            const Histogram histogram
                = bands == 0 ? ComputeHistogram(picture) : ComputeHistogram(picture, bands);
            EXPECT_EQ(histogram.pixels, pixels);
            EXPECT_EQ(histogram.red, red);
            EXPECT_EQ(histogram.green, green);
            EXPECT_EQ(histogram.blue, blue);
            EXPECT_EQ(histogram.luminance, luma);
        }
        // Other formats are counted as the colours they show.
        EXPECT_EQ(ComputeHistogram(picture.convertToFormat(QImage::Format_RGB888)).luminance, luma);
        EXPECT_EQ(ComputeHistogram(picture.convertToFormat(QImage::Format_RGB888), 3).red, red);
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
