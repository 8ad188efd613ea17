// Pixel operations and the colour quantiser on small pictures made here.
#include "imaging/codecs/imglib.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace {

using Rgb = std::array<int, 3>;

// Fills a new RgbImage in row order, three interleaved bytes per pixel at index (y * w + x) * 3 +
// k. The offset is computed in size_t so large sizes do not overflow int. Each channel is cast to
// uint8_t, so a value outside 0..255 would wrap; callers therefore mask or clamp their colours
// first.
RgbImage MakeImage(int w, int h, const std::function<Rgb(int, int)> &colour)
{
    RgbImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            for (int k = 0; k < 3; ++k)
                image.pixels[(static_cast<size_t>(y) * w + x) * 3 + k]
                    = static_cast<std::uint8_t>(c[k]);
        }
    return image;
}

// Reads the same interleaved layout, using image.width as the row stride. There is no bounds
// check, so x and y must lie inside the picture.
Rgb PixelAt(const RgbImage &image, int x, int y)
{
    const std::uint8_t *p = image.data() + (static_cast<size_t>(y) * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}

// A different colour for every position, so that any misplaced pixel shows.
Rgb Distinct(int x, int y)
{
    // Each channel is masked to 8 bits. For x and y both below 256, red and green alone tell
    // positions apart.
    return {x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF};
}

// One linear congruential step, wrapping modulo 2^32 in unsigned arithmetic. It returns the high
// 16 bits because the low bits of such a generator repeat with short periods. The state is passed
// by reference, so successive calls give new values.
std::uint32_t Noise(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 16;
}

// Smooth colour fields with hard-edged shapes and a little grain, like a photograph.
RgbImage PhotoLike(int w, int h)
{
    // The fixed seed makes the grain the same on every call with the same size. The lambda
    // captures the seed by reference, so each pixel advances it in MakeImage's row order.
    std::uint32_t seed = 12345;
    return MakeImage(w, h, [&](int x, int y) {
        double r = 120 + 70 * std::sin(x / 23.0 + y / 41.0) + 30 * std::cos(y / 9.0);
        double g = 110 + 60 * std::cos(x / 31.0 - y / 17.0) + 25 * std::sin(x / 7.0);
        double b = 100 + 80 * std::sin((x + y) / 29.0);
        // The disc is centred at (0.6 w, 0.4 h) with radius w / 5; for 320 × 240 that is centre
        // (192, 96) and radius 64.
        const double dx = x - w * 0.6, dy = y - h * 0.4;
        if (dx * dx + dy * dy < (w / 5.0) * (w / 5.0)) { // a sunlit disc
            r = 230 - dy * 0.3;
            g = 190 + dx * 0.2;
            b = 60;
        }
        // Noise % 13 gives 0..12, so grain is −6..6, the same for all three channels; the clamps
        // keep MakeImage's byte cast from wrapping.
        const int grain = static_cast<int>(Noise(seed) % 13) - 6;
        return Rgb {std::clamp(static_cast<int>(r) + grain, 0, 255),
            std::clamp(static_cast<int>(g) + grain, 0, 255),
            std::clamp(static_cast<int>(b) + grain, 0, 255)};
    });
}

// Mean squared error over every byte, all three channels alike; both pictures must be the same
// size. Identical pictures return 99 instead of dividing by zero. Example: mse 1 gives 10 ×
// log10(65025) ≈ 48.1 dB, and the 25 dB bound used below allows an mse of about 205.
double Psnr(const RgbImage &a, const RgbImage &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.pixels.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The image is taken by value, so ImgRotate turns a private copy in place and the caller's picture
// stays as it was. Modes 0 and 2 are quarter turns, so width and height swap; mode 1 keeps them.
// EXPECT is used rather than ASSERT because gtest's ASSERT only works in functions returning void.
RgbImage Rotated(RgbImage image, int mode)
{
    EXPECT_EQ(ImgRotate(image.data(), image.width, image.height, mode), 1);
    if (mode != 1)
        std::swap(image.width, image.height);
    return image;
}

// ---- Rotation ----

TEST(ImgRotate, ModesOnAnAsymmetricPicture)
{
    // a b c
    // d e f
    const Rgb a {1, 0, 0}, b {2, 0, 0}, c {3, 0, 0}, d {4, 0, 0}, e {5, 0, 0}, f {6, 0, 0};
    // Indexed [row][column]: a 3 wide, 2 tall picture.
    const std::vector<std::vector<Rgb>> source = {{a, b, c}, {d, e, f}};
    const RgbImage image = MakeImage(3, 2, [&](int x, int y) { return source[y][x]; });
    // Expected results, also [row][column]. Mode 0 turns clockwise: the left column read bottom to
    // top (d, a) becomes the top row. Mode 1 turns half way, and mode 2 turns anticlockwise.
    const struct
    {
        int mode;
        std::vector<std::vector<Rgb>> expected;
    } cases[] = {
        {0, {{d, a}, {e, b}, {f, c}}},
        {1, {{f, e, d}, {c, b, a}}},
        {2, {{c, f}, {b, e}, {a, d}}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.mode);
        const RgbImage result = Rotated(image, test.mode);
        // Sizes are asserted before the loop, so a wrong shape stops the case before expected is
        // indexed out of range.
        ASSERT_EQ(result.height, static_cast<int>(test.expected.size()));
        ASSERT_EQ(result.width, static_cast<int>(test.expected[0].size()));
        for (int y = 0; y < result.height; ++y)
            for (int x = 0; x < result.width; ++x)
                EXPECT_EQ(PixelAt(result, x, y), test.expected[y][x]) << x << "," << y;
    }
}

// Large enough for several tiles and threads, odd sizes so that tiles and bands end ragged.
TEST(ImgRotate, LargePictureMatchesPointwiseDefinitionAndTurnsBack)
{
    const int w = 301, h = 253;
    const RgbImage image = MakeImage(w, h, Distinct);
    // Each result is checked below against the mapping of every source position, not against
    // stored pictures.
    const RgbImage cw = Rotated(image, 0);
    const RgbImage half = Rotated(image, 1);
    const RgbImage acw = Rotated(image, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clockwise sends (x, y) to (h − 1 − y, x) in the h wide result; for 301 × 253 the top
            // left (0, 0) lands at (252, 0), the top right corner. ASSERT stops at the first
            // mismatch instead of reporting thousands.
            ASSERT_EQ(PixelAt(cw, h - 1 - y, x), PixelAt(image, x, y));
            ASSERT_EQ(PixelAt(half, w - 1 - x, h - 1 - y), PixelAt(image, x, y));
            ASSERT_EQ(PixelAt(acw, y, w - 1 - x), PixelAt(image, x, y));
        }
    // Three more clockwise turns make a full turn, an anticlockwise turn undoes a clockwise one,
    // and two half turns cancel.
    EXPECT_EQ(Rotated(Rotated(Rotated(cw, 0), 0), 0), image);
    EXPECT_EQ(Rotated(cw, 2), image);
    EXPECT_EQ(Rotated(half, 1), image);
    // An odd number of rows has a middle row that turns on itself.
    const RgbImage row = MakeImage(5, 1, Distinct);
    EXPECT_EQ(Rotated(Rotated(row, 1), 1), row);
    // A half turn of a 5 × 1 row reverses it, so position 0 receives position 4.
    EXPECT_EQ(PixelAt(Rotated(row, 1), 0, 0), PixelAt(row, 4, 0));
}

// ---- Crop ----

TEST(ImgCrop, CopiesTheHalfOpenRectangle)
{
    const RgbImage image = MakeImage(7, 5, Distinct);
    // [2, 5) × [1, 4): 3 × 3 pixels whose top left is (2, 1).
    RgbImage out(3, 3);
    // Arguments are source, destination, source width and height, then left, top, right and
    // bottom, with right and bottom exclusive. The destination is sized (5 − 2) × (4 − 1).
    ASSERT_EQ(ImgCrop(image.data(), out.data(), 7, 5, 2, 1, 5, 4), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(out, x, y), PixelAt(image, x + 2, y + 1));
    // The whole picture.
    RgbImage all(7, 5);
    ASSERT_EQ(ImgCrop(image.data(), all.data(), 7, 5, 0, 0, 7, 5), 1);
    EXPECT_EQ(all, image);
}

TEST(ImgCrop, RefusesRectanglesNotInsideThePicture)
{
    const RgbImage image = MakeImage(8, 6, Distinct);
    // Sized for the whole picture, so a refused call cannot write past the buffer even if it
    // wrote.
    std::vector<std::uint8_t> out(8 * 6 * 3);
    // Each rectangle leaves the 8 × 6 picture or is empty. In order: negative left, negative top,
    // right 9 past the width, bottom 7 past the height, zero width (left = right = 3), zero
    // height, left after right, top after bottom, and left at the width itself.
    const std::array<int, 4> rectangles[] = {
        {-1, 0, 4, 4},
        {0, -1, 4, 4},
        {0, 0, 9, 4},
        {0, 0, 4, 7},
        {3, 0, 3, 4},
        {0, 2, 4, 2},
        {5, 0, 4, 4},
        {0, 5, 4, 4},
        {8, 0, 9, 6},
    };
    for (const auto &r : rectangles) {
        SCOPED_TRACE(testing::PrintToString(r));
        // The error is reset first, so IMG_ERR_BAD_PARAM afterwards can only come from this call.
        ImgSetLastError(IMG_NO_ERROR);
        EXPECT_EQ(ImgCrop(image.data(), out.data(), 8, 6, r[0], r[1], r[2], r[3]), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
    }
}

// ---- Shrink ----

RgbImage Grey(int w, int h, const std::vector<int> &values)
{
    // values holds w × h grey levels in row order; each one fills all three channels.
    return MakeImage(w, h, [&](int x, int y) {
        const int v = values[static_cast<size_t>(y) * w + x];
        return Rgb {v, v, v};
    });
}

TEST(ImgShrink, AveragesEveryCoveredPixelByArea)
{
    // Each case gives a grey source, the target size and the expected grey levels. Results round
    // halves up, as in 5.5 → 6, and an equal size copies the source unchanged.
    const struct
    {
        int w, h;
        std::vector<int> source;
        int dw, dh;
        std::vector<int> expected;
    } cases[] = {
        // Whole 2 × 2 blocks; 10+20+30+41 = 101 → 25.25 → 25, 2+3+3+2 → 2.5 rounds up.
        {4, 4, {0, 4, 10, 20, 8, 4, 30, 41, 255, 255, 2, 3, 255, 0, 3, 2}, 2, 2, {4, 25, 191, 3}},
        // 3 → 2: the middle pixel counts half for each destination pixel (area 4:2:2:1 / 9).
        {3, 3, {0, 90, 180, 90, 180, 0, 180, 0, 90}, 2, 2, {60, 120, 120, 60}},
        // (2×0 + 10) / 3 = 3.33 and (10 + 2×20) / 3 = 16.67.
        {3, 1, {0, 10, 20}, 2, 1, {3, 17}},
        {5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 1, {6}}, // 55 / 10 = 5.5
        {2, 2, {9, 8, 7, 6}, 2, 2, {9, 8, 7, 6}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(
            testing::Message() << test.w << "x" << test.h << " to " << test.dw << "x" << test.dh);
        const RgbImage source = Grey(test.w, test.h, test.source);
        RgbImage out(test.dw, test.dh);
        // Arguments are source, its width and height, destination, its width and height; 1 means
        // success.
        ASSERT_EQ(ImgShrink(source.data(), test.w, test.h, out.data(), test.dw, test.dh), 1);
        EXPECT_EQ(out, Grey(test.dw, test.dh, test.expected));
    }
}

TEST(ImgShrink, LargePictureKeepsTheMeanOfEachBlock)
{
    // 600 × 400 → 200 × 100 in 3 × 4 blocks: each block's exact rounded mean.
    const RgbImage source = MakeImage(600, 400, Distinct);
    RgbImage out(200, 100);
    ASSERT_EQ(ImgShrink(source.data(), 600, 400, out.data(), 200, 100), 1);
    // Every 7th row and 3rd column are checked to keep the test quick. Source columns reach 599,
    // so Distinct's masked channels repeat, but each block's mean is still computed exactly.
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 200; x += 3)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 3; ++i)
                        sum += PixelAt(source, x * 3 + i, y * 4 + j)[c];
                // The mean of the 3 × 4 = 12 samples, rounded half up in integers: (sum × 2 + 12)
                // / 24 = floor(sum / 12 + 0.5). Example: sum 18 gives 48 / 24 = 2 (1.5 rounds up),
                // and sum 17 gives 46 / 24 = 1.
                ASSERT_EQ(PixelAt(out, x, y)[c], (sum * 2 + 12) / 24) << x << "," << y;
            }
}

TEST(ImgShrink, RefusesToEnlarge)
{
    const RgbImage source = MakeImage(10, 8, Distinct);
    std::vector<std::uint8_t> out(12 * 12 * 3);
    // Each size is larger than 10 × 8 in at least one direction. 11 × 4 and 5 × 12 show that one
    // larger side is refused even when the other shrinks. The output buffer holds 12 × 12 pixels,
    // enough for all of them.
    const std::array<int, 2> sizes[] = {{11, 8}, {10, 9}, {11, 4}, {5, 12}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::PrintToString(size));
        ImgSetLastError(IMG_NO_ERROR);
        EXPECT_EQ(ImgShrink(source.data(), 10, 8, out.data(), size[0], size[1]), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
    }
}

// ---- Resample ----

TEST(ImgResample, ConstantPictureStaysConstantInEveryDirection)
{
    // Exact equality is required, so any weighting, rounding or border handling that moves a
    // constant colour fails. The sizes cover reduction, enlargement, a mix of both, one axis only,
    // and 1 × 1.
    const RgbImage source = MakeImage(397, 261, [](int, int) { return Rgb {200, 13, 77}; });
    const std::array<int, 2> sizes[] = {{40, 23}, {800, 600}, {150, 700}, {397, 100}, {1, 1}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::PrintToString(size));
        RgbImage out(size[0], size[1]);
        ASSERT_EQ(ImgResample(source.data(), 397, 261, out.data(), size[0], size[1]), 1);
        EXPECT_EQ(out, MakeImage(size[0], size[1], [](int, int) { return Rgb {200, 13, 77}; }));
    }
}

TEST(ImgResample, ReducedCheckerboardTurnsGreyInsteadOfAliasing)
{
    // Point sampling every 8th pixel would give pure black or pure white.
    const RgbImage board = MakeImage(256, 256, [](int x, int y) {
        // Neighbours alternate between 0 and 255, so any 2 × 2 area averages 127.5. The accepted
        // range 123..132 allows about 4.5 either side.
        const int v = ((x + y) & 1) ? 255 : 0;
        return Rgb {v, v, v};
    });
    RgbImage out(32, 32);
    ASSERT_EQ(ImgResample(board.data(), 256, 256, out.data(), 32, 32), 1);
    const auto [low, high] = std::minmax_element(out.pixels.begin(), out.pixels.end());
    EXPECT_GE(*low, 123);
    EXPECT_LE(*high, 132);
}

// Catches half-pixel shifts: pixel centres map onto pixel centres in both directions.
TEST(ImgResample, SmoothPictureLandsWhereItBelongs)
{
    // Steep ramps, 4 levels a pixel along x (red) and along y (green), 2× down and 2× up.
    const RgbImage ramp = MakeImage(60, 40, [](int x, int y) { return Rgb {4 * x, 4 * y, 100}; });
    RgbImage half(30, 20), box(30, 20);
    ASSERT_EQ(ImgResample(ramp.data(), 60, 40, half.data(), 30, 20), 1);
    // ImgShrink gives the reference. A 2 × 2 block over columns 2x and 2x + 1 averages red (8x +
    // 8x + 4) / 2 = 8x + 2, and green likewise.
    ASSERT_EQ(ImgShrink(ramp.data(), 60, 40, box.data(), 30, 20), 1);
    // A two pixel border is skipped, so only interior placement is compared; resampling must stay
    // within 1 of the box average.
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 28; ++x) {
            EXPECT_EQ(PixelAt(box, x, y), (Rgb {8 * x + 2, 8 * y + 2, 100}));
            const Rgb p = PixelAt(half, x, y);
            ASSERT_NEAR(p[0], 8 * x + 2, 1) << x;
            ASSERT_NEAR(p[1], 8 * y + 2, 1) << y;
            ASSERT_EQ(p[2], 100);
        }
    // Destination pixel x of the enlargement sits at source position (x + 0.5) / 2 − 0.5.
    RgbImage twice(120, 80);
    ASSERT_EQ(ImgResample(ramp.data(), 60, 40, twice.data(), 120, 80), 1);
    for (int y = 4; y < 76; ++y)
        for (int x = 4; x < 116; ++x) {
            const Rgb p = PixelAt(twice, x, y);
            // (x + 0.5) / 2 − 0.5 = x / 2 − 0.25, so red is 4 (x / 2 − 0.25) = 2x − 1. For x = 10
            // the source position is 4.75, giving red 19. Four pixels are skipped at each border.
            ASSERT_NEAR(p[0], 2 * x - 1, 0.6) << x;
            ASSERT_NEAR(p[1], 2 * y - 1, 0.6) << y;
            ASSERT_EQ(p[2], 100);
        }
}

TEST(ImgResample, EnlargementKeepsEdgesSharp)
{
    // Black left half, white right half, 16 → 64 across.
    const RgbImage edge = MakeImage(16, 4, [](int x, int) {
        // The step lies between source pixels 7 and 8, at source position 7.5 in pixel-centre
        // coordinates.
        const int v = x < 8 ? 0 : 255;
        return Rgb {v, v, v};
    });
    RgbImage out(64, 16);
    ASSERT_EQ(ImgResample(edge.data(), 16, 4, out.data(), 64, 16), 1);
    for (int y = 0; y < 16; ++y) {
        int between = 0;
        for (int x = 0; x < 64; ++x) {
            const int v = PixelAt(out, x, y)[0];
            if (v > 25 && v < 230)
                ++between;
            // Destination 25 maps to source 25.5 / 4 − 0.5 = 5.875, and 38 to 9.125. Both lie more
            // than 1.5 source pixels from the step at 7.5.
            if (x < 26) {
                EXPECT_EQ(v, 0) << x;
            }
            if (x >= 38) {
                EXPECT_EQ(v, 255) << x;
            }
        }
        // The step stays about one source pixel (4 destination pixels) wide, centred.
        EXPECT_LE(between, 4);
        // Destination 31 maps to source 7.375, just left of the step, and 32 to 7.625, just right
        // of it.
        EXPECT_LT(PixelAt(out, 31, y)[0], 128);
        EXPECT_GT(PixelAt(out, 32, y)[0], 128);
    }
}

// ---- Sharpen and blur ----

TEST(ImgSharpenBlur, FlatPictureIsUnchanged)
{
    // A flat picture must come back exactly, borders included. Sharpen amount 5 and blur amount 60
    // lie inside the ranges accepted below, where sharpen amounts −1 and 101 and a blur amount of
    // 100000 are refused.
    const RgbImage flat = MakeImage(300, 250, [](int, int) { return Rgb {90, 160, 230}; });
    RgbImage out(300, 250);
    ASSERT_EQ(ImgSharpen(flat.data(), out.data(), 300, 250, 5), 1);
    EXPECT_EQ(out, flat);
    ASSERT_EQ(ImgBlur(flat.data(), out.data(), 300, 250, 60), 1);
    EXPECT_EQ(out, flat);
}

TEST(ImgSharpenBlur, EdgeContrastRisesWhenSharpenedAndFallsWhenBlurred)
{
    const int w = 40, h = 30;
    const RgbImage edge = MakeImage(w, h, [](int x, int) {
        // The step sits between columns 19 and 20, from 60 to 180.
        const int v = x < 20 ? 60 : 180;
        return Rgb {v, v, v};
    });
    RgbImage sharp(w, h), soft(w, h);
    ASSERT_EQ(ImgSharpen(edge.data(), sharp.data(), w, h, 5), 1);
    ASSERT_EQ(ImgBlur(edge.data(), soft.data(), w, h, 60), 1);
    for (int y = 0; y < h; y += 5) {
        // Across the edge: darker dark side and lighter light side when sharpened …
        EXPECT_LT(PixelAt(sharp, 19, y)[0], 60);
        EXPECT_GT(PixelAt(sharp, 20, y)[0], 180);
        // … and the two sides meet when blurred.
        EXPECT_GT(PixelAt(soft, 19, y)[0], 60);
        EXPECT_LT(PixelAt(soft, 20, y)[0], 180);
        // The blurred step must be under 40, down from the original 120.
        EXPECT_LT(PixelAt(soft, 20, y)[0] - PixelAt(soft, 19, y)[0], 40);
        // Far from the edge nothing changes.
        EXPECT_EQ(PixelAt(sharp, 2, y)[0], 60);
        EXPECT_EQ(PixelAt(soft, 37, y)[0], 180);
    }
}

TEST(ImgSharpenBlur, DestinationMayBeTheSource)
{
    // A varied picture makes any difference between in-place and separate output visible.
    const RgbImage photo = PhotoLike(120, 90);
    RgbImage expected(120, 90);
    ASSERT_EQ(ImgBlur(photo.data(), expected.data(), 120, 90, 60), 1);
    RgbImage inPlace = photo;
    // Source and destination are the same buffer. Any pixel computed from neighbours that were
    // already overwritten would differ from the separate-buffer result.
    ASSERT_EQ(ImgBlur(inPlace.data(), inPlace.data(), 120, 90, 60), 1);
    EXPECT_EQ(inPlace, expected);
}

// ---- Brightness, contrast, grey ----

TEST(ImgBrightnessContrast, MapsAroundMidGreyAndClamps)
{
    // Brightness is a fraction of 255 added to the value. Contrast scales the distance from 127.5
    // by 1 + contrast. Results are rounded and clamped to 0..255. Example: contrast −0.15 maps 255
    // to 127.5 + 127.5 × 0.85 = 235.875, which rounds to 236.
    const struct
    {
        double brightness, contrast;
        int in, out;
    } cases[] = {
        {0.05, 0.0, 100, 113}, // + 12.75
        {0.05, 0.0, 250, 255},
        {-0.05, 0.0, 5, 0},
        {-0.05, 0.0, 100, 87},
        {0.0, 0.06, 200, 204}, // 127.5 + 72.5 × 1.06
        {0.0, 0.06, 0, 0},
        {0.0, 0.06, 255, 255},
        {0.0, -0.15, 0, 19}, // 127.5 − 127.5 × 0.85
        {0.0, -0.15, 255, 236},
        {0.0, 0.0, 77, 77},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(
            testing::Message() << test.brightness << " " << test.contrast << " " << test.in);
        // All four pixels get the same value. Reading (1, 1), the last pixel, checks a pixel other
        // than the first.
        RgbImage image = MakeImage(2, 2, [&](int, int) { return Rgb {test.in, test.in, test.in}; });
        ASSERT_EQ(ImgBrightnessContrast(image.data(), 2, 2, test.brightness, test.contrast), 1);
        EXPECT_EQ(PixelAt(image, 1, 1), (Rgb {test.out, test.out, test.out}));
    }
}

TEST(ImgGreyScale, UsesTheGreyWeightsAndStaysRgb)
{
    // The expected values truncate: red 255 × 0.212671 = 54.23 → 54, green 255 × 0.71516 = 182.37
    // → 182, blue 255 × 0.072169 = 18.40 → 18.
    const struct
    {
        Rgb in;
        int grey;
    } cases[] = {
        {{255, 255, 255}, 255},
        {{0, 0, 0}, 0},
        {{255, 0, 0}, 54},
        {{0, 255, 0}, 182},
        {{0, 0, 255}, 18},
    };
    for (const auto &test : cases) {
        RgbImage image = MakeImage(1, 1, [&](int, int) { return test.in; });
        ASSERT_EQ(ImgGreyScale(image.data(), 1, 1), 1);
        EXPECT_EQ(PixelAt(image, 0, 0), (Rgb {test.grey, test.grey, test.grey}));
    }
    // Every pixel of a varied picture against the weighted sum in extended precision.
    RgbImage photo = PhotoLike(300, 240);
    const RgbImage before = photo;
    ASSERT_EQ(ImgGreyScale(photo.data(), 300, 240), 1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 300; ++x) {
            const Rgb c = PixelAt(before, x, y);
            // The weights are written as float literals and then widened, so the reference uses
            // the same float-rounded constants. The int cast then truncates toward zero, as in the
            // cases above.
            const long double sum = c[1] * static_cast<long double>(0.71516f)
                + c[0] * static_cast<long double>(0.212671f)
                + c[2] * static_cast<long double>(0.072169f);
            const int grey = static_cast<int>(sum);
            ASSERT_EQ(PixelAt(photo, x, y), (Rgb {grey, grey, grey})) << x << "," << y;
        }
}

// ---- Quantiser ----

struct Quantized
{
    // One palette index per pixel in the first width × height bytes; the vector is sized three
    // bytes per pixel.
    std::vector<std::uint8_t> out;
    // 256 entries packed as 0xRRGGBB, zeroed before the call.
    std::array<std::uint32_t, 256> palette {};
    // The RGB picture rebuilt by looking up each index in the palette.
    RgbImage rebuilt;
};

Quantized Quantize(const RgbImage &image)
{
    Quantized q;
    q.out.assign(image.pixels.size(), 0);
    EXPECT_EQ(ImgQuantize256(
                  image.data(), q.out.data(), image.width, image.height, 256, q.palette.data()),
        1);
    q.rebuilt = RgbImage(image.width, image.height);
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
        // Red comes from bits 16–23, green from bits 8–15 and blue from bits 0–7; for example
        // 0x00FF8001 gives 255, 128, 1.
        const std::uint32_t c = q.palette[q.out[i]];
        q.rebuilt.pixels[i * 3] = static_cast<std::uint8_t>(c >> 16);
        q.rebuilt.pixels[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
        q.rebuilt.pixels[i * 3 + 2] = static_cast<std::uint8_t>(c);
    }
    return q;
}

TEST(ImgQuantize256, PicturesWithAtMost256ColoursComeBackExactly)
{
    const RgbImage cases[] = {
        MakeImage(1, 1,
            [](int, int) {
                return Rgb {1, 2, 3};
            }),
        MakeImage(30, 20,
            [](int x, int y) {
                return (x + y) % 3 == 0 ? Rgb {255, 0, 0} : Rgb {0, 0, 254};
            }),
        // Exactly 256 colours, scattered over the cube.
        MakeImage(300, 200,
            [](int x, int y) {
                // Because 31 is odd and x spans more than 256 values, i takes all 256 values. Blue
                // equals i, so the picture has exactly 256 distinct colours.
                const int i = (x * 31 + y * 17) & 0xFF;
                return Rgb {(i * 73) & 0xFF, (i * 151) & 0xFF, i};
            }),
    };
    for (const RgbImage &image : cases) {
        // The widths 1, 30 and 300 tell the cases apart.
        SCOPED_TRACE(image.width);
        EXPECT_EQ(Quantize(image).rebuilt, image);
    }
}

TEST(ImgQuantize256, PhotographKeepsItsLookWithAPaletteOfItsOwn)
{
    const RgbImage photo = PhotoLike(320, 240);
    const Quantized q = Quantize(photo);
    EXPECT_GE(Psnr(photo, q.rebuilt), 25.0);
    // The palette is made for the picture and used.
    const std::set<std::uint8_t> used(q.out.begin(), q.out.begin() + 320 * 240);
    EXPECT_GT(used.size(), 200u);
    const std::set<std::uint32_t> distinct(q.palette.begin(), q.palette.end());
    EXPECT_GT(distinct.size(), 200u);
}

// What the GIF writer stores and the GIF reader gives back.
TEST(ImgQuantize256, PhotographSurvivesAGifRoundTrip)
{
    const RgbImage photo = PhotoLike(200, 150);
    const Quantized q = Quantize(photo);
    TempFolder folder;
    const QString path = folder.file("photo.gif");
    ASSERT_EQ(ImgSaveGif8(path, q.out.data(), 200, 150, 0, -1, q.palette.data()), 1);
    // w and h start at 0, so the assertions show that the loader set them.
    int w = 0, h = 0, colour = 0x00FF0000;
    const RgbImage back = ImgLoadGifRgb(path, &w, &h, &colour);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 150);
    // Indices and palette must survive the file without loss: the decoded picture equals the
    // palette lookup exactly.
    EXPECT_EQ(back, q.rebuilt);
    EXPECT_GE(Psnr(photo, back), 25.0);
}

TEST(ImgQuantize256, FewerColoursAskedThanThePictureHas)
{
    const RgbImage photo = PhotoLike(64, 48);
    std::vector<std::uint8_t> out(64 * 48 * 3);
    std::array<std::uint32_t, 256> palette {};
    // The marker shows which entries the call left untouched.
    palette.fill(0xABCDEF);
    ASSERT_EQ(ImgQuantize256(photo.data(), out.data(), 64, 48, 16, palette.data()), 1);
    // Only the first 64 × 48 bytes are indices, and each must be below the 16 colours asked for.
    for (int i = 0; i < 64 * 48; ++i)
        ASSERT_LT(out[i], 16);
    EXPECT_EQ(palette[16], 0xABCDEFu); // only `colours` entries are written
}

// ---- Invalid arguments ----

TEST(ImgOperations, InvalidArgumentsFailWithBadParameter)
{
    RgbImage image = MakeImage(4, 4, Distinct);
    // 64 pixels, four times the picture, so any small target fits.
    std::vector<std::uint8_t> big(4 * 4 * 3 * 4);
    std::array<std::uint32_t, 256> palette {};
    // p points into image, so a call that wrote before refusing would change image; this is
    // checked after each call.
    std::uint8_t *p = image.data();
    std::uint8_t *d = big.data();
    const int huge = kImgMaxSide + 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case pairs a label with a lambda capturing by reference; std::function lets calls with
    // different signatures share one table. The 65535 × 65535 cases give 4294836225 pixels, more
    // than INT_MAX (2147483647).
    const struct
    {
        const char *what;
        std::function<int()> call;
    } cases[] = {
        {"rotate null", [&] { return ImgRotate(nullptr, 4, 4, 0); }},
        {"rotate zero width", [&] { return ImgRotate(p, 0, 4, 0); }},
        {"rotate negative height", [&] { return ImgRotate(p, 4, -1, 1); }},
        {"rotate mode 3", [&] { return ImgRotate(p, 4, 4, 3); }},
        {"rotate mode -1", [&] { return ImgRotate(p, 4, 4, -1); }},
        {"rotate overflowing size", [&] { return ImgRotate(p, 65535, 65535, 0); }},
        {"rotate side too long", [&] { return ImgRotate(p, huge, 1, 0); }},
        {"crop null source", [&] { return ImgCrop(nullptr, d, 4, 4, 0, 0, 2, 2); }},
        {"crop null destination", [&] { return ImgCrop(p, nullptr, 4, 4, 0, 0, 2, 2); }},
        {"crop zero height", [&] { return ImgCrop(p, d, 4, 0, 0, 0, 2, 2); }},
        {"resample null source", [&] { return ImgResample(nullptr, 4, 4, d, 2, 2); }},
        {"resample null destination", [&] { return ImgResample(p, 4, 4, nullptr, 2, 2); }},
        {"resample zero target", [&] { return ImgResample(p, 4, 4, d, 0, 2); }},
        {"resample negative target", [&] { return ImgResample(p, 4, 4, d, 2, -2); }},
        {"resample overflowing target", [&] { return ImgResample(p, 4, 4, d, 65535, 65535); }},
        {"resample negative source", [&] { return ImgResample(p, -4, 4, d, 2, 2); }},
        {"shrink null", [&] { return ImgShrink(nullptr, 4, 4, d, 2, 2); }},
        {"shrink zero target", [&] { return ImgShrink(p, 4, 4, d, 2, 0); }},
        {"sharpen null destination", [&] { return ImgSharpen(p, nullptr, 4, 4, 5); }},
        {"sharpen negative amount", [&] { return ImgSharpen(p, d, 4, 4, -1); }},
        {"sharpen amount too large", [&] { return ImgSharpen(p, d, 4, 4, 101); }},
        {"blur null source", [&] { return ImgBlur(nullptr, d, 4, 4, 60); }},
        {"blur amount too large", [&] { return ImgBlur(p, d, 4, 4, 100000); }},
        {"blur zero width", [&] { return ImgBlur(p, d, 0, 4, 60); }},
        {"brightness null", [&] { return ImgBrightnessContrast(nullptr, 4, 4, 0.05, 0); }},
        {"brightness not a number", [&] { return ImgBrightnessContrast(p, 4, 4, nan, 0); }},
        {"contrast infinite", [&] { return ImgBrightnessContrast(p, 4, 4, 0, HUGE_VAL); }},
        {"contrast below -1", [&] { return ImgBrightnessContrast(p, 4, 4, 0, -1.5); }},
        {"grey null", [&] { return ImgGreyScale(nullptr, 4, 4); }},
        {"grey negative width", [&] { return ImgGreyScale(p, -4, 4); }},
        {"quantize null pixels",
            [&] { return ImgQuantize256(nullptr, d, 4, 4, 256, palette.data()); }},
        {"quantize null out",
            [&] { return ImgQuantize256(p, nullptr, 4, 4, 256, palette.data()); }},
        {"quantize null palette", [&] { return ImgQuantize256(p, d, 4, 4, 256, nullptr); }},
        {"quantize 0 colours", [&] { return ImgQuantize256(p, d, 4, 4, 0, palette.data()); }},
        {"quantize 257 colours", [&] { return ImgQuantize256(p, d, 4, 4, 257, palette.data()); }},
        {"quantize zero height", [&] { return ImgQuantize256(p, d, 4, 0, 256, palette.data()); }},
    };
    const RgbImage original = image;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        // The reset ties the error checked below to this call alone.
        ImgSetLastError(IMG_NO_ERROR);
        EXPECT_EQ(test.call(), 0);
        EXPECT_EQ(ImgLastError(), IMG_ERR_BAD_PARAM);
        // Each refused call must return 0, report IMG_ERR_BAD_PARAM and leave every byte of image
        // unchanged.
        EXPECT_EQ(image, original); // a refused call leaves the picture alone
    }
}

} // namespace
