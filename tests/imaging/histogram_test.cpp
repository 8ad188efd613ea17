#include "imaging/histogram.h"

#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

TEST(Histogram, CountsEveryPixelOfEveryChannel)
{
    // Pictures of random colours, counted here pixel by pixel with the luma formula: a small one,
    // and photographs large enough to be counted in two halves (one of an odd height).
    const QSize sizes[] = {{123, 77}, {1201, 999}, {1000, 1000}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(size.width());
        QImage picture(size, QImage::Format_RGB32);
        QRandomGenerator random(26);
        std::array<std::uint32_t, 256> red {}, green {}, blue {}, luma {};
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int r = random.bounded(256);
                const int g = y < 10 ? r : random.bounded(256);
                const int b = random.bounded(256);
                picture.setPixel(x, y, qRgb(r, g, b));
                ++red[r];
                ++green[g];
                ++blue[b];
                ++luma[std::size_t(std::floor(0.299 * r + 0.587 * g + 0.114 * b + 0.5 + 1e-9))];
            }
        }
        const Histogram histogram = ComputeHistogram(picture);
        EXPECT_EQ(histogram.pixels, std::uint64_t(size.width()) * std::uint64_t(size.height()));
        EXPECT_EQ(histogram.red, red);
        EXPECT_EQ(histogram.green, green);
        EXPECT_EQ(histogram.blue, blue);
        EXPECT_EQ(histogram.luminance, luma);
        // Other formats are counted as the colours they show.
        EXPECT_EQ(ComputeHistogram(picture.convertToFormat(QImage::Format_RGB888)).luminance, luma);
    }
    EXPECT_EQ(ComputeHistogram(QImage()).pixels, 0u);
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
