// Gaussian blur and unsharp-mask sharpening.
//
// Blur: a Gaussian of sigma = amount / 30 pixels (60 gives sigma 2), amount 0..300.
// Sharpen: an unsharp mask over a Gaussian of sigma 1, out = in + (amount / 5) × (in − blurred),
// amount 0..100 (5 gives the classic full-strength mask).
#include "imaging/codecs/imglib.h"
#include "imaging/codecs/imglib_ops_internal.h"

#include <atomic>
#include <cmath>
#include <cstring>

using namespace imglib;

namespace {

constexpr int kMaxBlurAmount = 300;
constexpr int kMaxSharpenAmount = 100;
constexpr double kBlurSigmaPerAmount = 1.0 / 30.0;
constexpr double kSharpenSigma = 1.0;
constexpr double kSharpenStrengthPerAmount = 1.0 / 5.0;

// Half a normalised Gaussian: kernel[0] is the centre, kernel[j] the weight at distance ±j.
std::vector<float> GaussianHalfKernel(double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> w(static_cast<size_t>(radius) + 1);
    double sum = 0.0;
    for (int j = 0; j <= radius; ++j) {
        w[j] = std::exp(-(j * j) / (2.0 * sigma * sigma));
        sum += j == 0 ? w[j] : 2.0 * w[j];
    }
    std::vector<float> kernel(w.size());
    for (size_t j = 0; j < w.size(); ++j)
        kernel[j] = static_cast<float>(w[j] / sum);
    return kernel;
}

inline std::uint8_t ClampToByte(float v)
{
    v = std::min(std::max(v, 0.0f), 255.0f);
    return static_cast<std::uint8_t>(v + 0.5f);
}

// Separable Gaussian, each destination row on its own: the vertical filter into a float row
// padded by repeating the edge pixels, then the horizontal one along it. With strength > 0
// the result is the unsharp mask in + strength × (in − blurred) instead of the blur.
bool GaussianFilter(
    const std::uint8_t *src, std::uint8_t *dst, int width, int height, double sigma, float strength)
{
    const std::vector<float> kernel = GaussianHalfKernel(sigma);
    const int radius = static_cast<int>(kernel.size()) - 1;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const size_t padBytes = static_cast<size_t>(radius) * 3;
    auto work = [&](int begin, int end) {
        auto padded = TryAllocate<float>(rowBytes + 2 * padBytes);
        auto blurred = TryAllocate<float>(rowBytes);
        if (!padded || !blurred)
            return false;
        float *const mid = padded.get() + padBytes;
        float *const sum = blurred.get();
        for (int y = begin; y < end; ++y) {
            const std::uint8_t *centre = src + static_cast<size_t>(y) * rowBytes;
            const float k0 = kernel[0];
            for (size_t i = 0; i < rowBytes; ++i)
                mid[i] = k0 * centre[i];
            for (int j = 1; j <= radius; ++j) {
                const std::uint8_t *above
                    = src + static_cast<size_t>(std::max(y - j, 0)) * rowBytes;
                const std::uint8_t *below
                    = src + static_cast<size_t>(std::min(y + j, height - 1)) * rowBytes;
                const float k = kernel[j];
                for (size_t i = 0; i < rowBytes; ++i)
                    mid[i] += k * static_cast<float>(above[i] + below[i]);
            }
            for (int j = 1; j <= radius; ++j) {
                for (int c = 0; c < 3; ++c) {
                    mid[-3 * j + c] = mid[c];
                    mid[rowBytes - 3 + 3 * j + c] = mid[rowBytes - 3 + c];
                }
            }
            for (size_t i = 0; i < rowBytes; ++i)
                sum[i] = k0 * mid[i];
            for (int j = 1; j <= radius; ++j) {
                const float k = kernel[j];
                const float *left = mid - 3 * j;
                const float *right = mid + 3 * j;
                for (size_t i = 0; i < rowBytes; ++i)
                    sum[i] += k * (left[i] + right[i]);
            }
            std::uint8_t *out = dst + static_cast<size_t>(y) * rowBytes;
            if (strength > 0.0f) {
                for (size_t i = 0; i < rowBytes; ++i) {
                    const float v = centre[i];
                    out[i] = ClampToByte(v + strength * (v - sum[i]));
                }
            } else {
                for (size_t i = 0; i < rowBytes; ++i)
                    out[i] = ClampToByte(sum[i]);
            }
        }
        return true;
    };
    return ParallelBandsOrOutOfMemory(height, std::max(1, kMinPixelsPerBand / width), work);
}

// Sharpen and blur: arguments checked, amount 0 a plain copy, dst may be src.
int FilterWithAmount(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int amount,
    int maxAmount, double sigma, float strength)
{
    if (!CheckImageArgs(src, width, height) || dst == nullptr || amount < 0 || amount > maxAmount) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    if (amount == 0) {
        std::memmove(dst, src, ByteCount(width, height));
        return 1;
    }
    LargeBuffer<std::uint8_t> copy;
    src = SeparateSource(src, ByteCount(width, height), dst, ByteCount(width, height), copy);
    if (src == nullptr)
        return 0;
    return CatchOutOfMemory(
        [&] { return GaussianFilter(src, dst, width, height, sigma, strength) ? 1 : 0; });
}

} // namespace

int ImgSharpen(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int amount)
{
    return FilterWithAmount(src, dst, width, height, amount, kMaxSharpenAmount, kSharpenSigma,
        static_cast<float>(amount * kSharpenStrengthPerAmount));
}

int ImgBlur(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int amount)
{
    return FilterWithAmount(
        src, dst, width, height, amount, kMaxBlurAmount, amount * kBlurSigmaPerAmount, 0.0f);
}
