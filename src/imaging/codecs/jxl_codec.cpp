// JPEG XL through libjxl: the first frame (composed as the file says), in the colour space the
// decoder hands out, with that space's ICC profile for the colour conversion.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/webcodecs.h"

#include <algorithm>
#include <cstring>

#include <jxl/decode_cxx.h>
#include <jxl/resizable_parallel_runner_cxx.h>

namespace imglib {

namespace {

// A picture of one colour codes into a few dozen bytes at any size; beyond this, every pixel
// must be backed by a little of the file.
constexpr std::uint64_t kAlwaysAllowed = 1u << 20;
// A picture over kAlwaysAllowed pixels needs at least one file byte per 65536 pixels, using
// integer division: 4096 × 4096 is 16,777,216 pixels, which is 256, so a file of under 256 bytes
// is refused.
constexpr std::uint64_t kPixelsPerByte = 1u << 16;
// A profile larger than this is skipped and the picture still decodes without one.
constexpr std::size_t kMaxProfile = std::size_t(4) << 20;

// Carries the request and the results between the entry points and RunJxl; rgba is used only when
// the picture has alpha.
struct JxlJob
{
    bool headerOnly = false;
    int width = 0;
    int height = 0;
    bool alpha = false;
    RgbImage rgb;
    std::vector<std::uint8_t> rgba;
    QByteArray icc;
};

// Feeds the whole file to libjxl and answers its events in the order it sends them: basic info,
// colour encoding, output buffer request, full image. Returns true at the first full frame.
bool RunJxl(const std::uint8_t *data, std::size_t size, JxlJob &job)
{
    if (!data || !IsJxlHeader(data, size))
        return false;
    auto decoder = JxlDecoderMake(nullptr);
    if (!decoder)
        return false;
    JxlDecoder *dec = decoder.get();
    // A header-only job subscribes to basic info alone, so the loop ends at that event.
    const int events = job.headerOnly
        ? JXL_DEC_BASIC_INFO
        : JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
    if (JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS)
        return false;
    JxlResizableParallelRunnerPtr runner;
    // The thread runner is made only for a full decode; header-only jobs return before it would be
    // sized.
    if (!job.headerOnly) {
        runner = JxlResizableParallelRunnerMake(nullptr);
        if (!runner
            || JxlDecoderSetParallelRunner(dec, JxlResizableParallelRunner, runner.get())
                != JXL_DEC_SUCCESS)
            return false;
    }
    if (JxlDecoderSetInput(dec, data, size) != JXL_DEC_SUCCESS)
        return false;
    // With the input closed, a truncated file ends in JXL_DEC_NEED_MORE_INPUT, which fails below
    // instead of waiting for more bytes.
    JxlDecoderCloseInput(dec);
    // Starts as 3 channels and becomes 4 at basic info when there is alpha; that must happen
    // before the buffer request, which reads this format.
    JxlPixelFormat format {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        switch (JxlDecoderProcessInput(dec)) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS
                || !DimensionsAcceptable(info.xsize, info.ysize))
                return false;
            const std::uint64_t pixels = std::uint64_t(info.xsize) * info.ysize;
            if (pixels > kAlwaysAllowed && pixels / kPixelsPerByte > size)
                return false;
            job.width = int(info.xsize);
            job.height = int(info.ysize);
            job.alpha = info.alpha_bits > 0;
            if (job.headerOnly)
                return true;
            format.num_channels = job.alpha ? 4 : 3;
            JxlResizableParallelRunnerSetThreads(runner.get(),
                JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            std::size_t profileSize = 0;
            // A missing, empty or oversized profile, or a failed copy, leaves icc empty without
            // failing the decode.
            if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                    &profileSize)
                    == JXL_DEC_SUCCESS
                && profileSize > 0 && profileSize <= kMaxProfile) {
                job.icc.resize(qsizetype(profileSize));
                if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                        reinterpret_cast<std::uint8_t *>(job.icc.data()), profileSize)
                    != JXL_DEC_SUCCESS)
                    job.icc.clear();
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t needed = 0;
            // The RGB picture is allocated even with alpha, since the flattened result lands
            // there.
            if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS
                || !imgio::TryAllocate(job.rgb, job.width, job.height))
                return false;
            void *buffer = job.rgb.data();
            std::size_t capacity = job.rgb.pixels.size();
            if (job.alpha) {
                if (!imgio::TryResize(job.rgba, needed))
                    return false;
                buffer = job.rgba.data();
                capacity = job.rgba.size();
            }
            // The decode fails when libjxl wants another size than the chosen buffer holds, rather
            // than handing it a buffer of a different length.
            if (needed != capacity
                || JxlDecoderSetImageOutBuffer(dec, &format, buffer, capacity)
                    != JXL_DEC_SUCCESS)
                return false;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is all we show.
            if (job.alpha) {
                const std::uint8_t *in = job.rgba.data();
                std::uint8_t *out = job.rgb.data();
                const std::size_t count = std::size_t(job.width) * std::size_t(job.height);
                for (std::size_t i = 0; i < count; ++i, in += 4, out += 3) {
                    out[0] = imgio::OnWhite(in[0], in[3]);
                    out[1] = imgio::OnWhite(in[1], in[3]);
                    out[2] = imgio::OnWhite(in[2], in[3]);
                }
                job.rgba = {};
            }
            return true;
        case JXL_DEC_SUCCESS: // ended without a picture
        case JXL_DEC_NEED_MORE_INPUT: // truncated: the input is closed
        case JXL_DEC_ERROR:
        default:
            return false;
        }
    }
}

// Clears the last error, and on failure drops any partial picture; IMG_ERR_MEMORY set during the
// run is kept, any other failure becomes IMG_ERR_BAD_JXL.
bool Run(const std::uint8_t *data, std::size_t size, JxlJob &job)
{
    ImgSetLastError(IMG_NO_ERROR);
    if (RunJxl(data, size, job))
        return true;
    job.rgb = {};
    if (ImgLastError() != IMG_ERR_MEMORY)
        ImgSetLastError(IMG_ERR_BAD_JXL);
    return false;
}

} // namespace

// Accepts either the two-byte start of a bare codestream or the twelve-byte container signature
// box; null or too-short input is refused.
bool IsJxlHeader(const std::uint8_t *b, std::size_t n)
{
    static const std::uint8_t container[12]
        = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (!b)
        return false;
    return (n >= 2 && b[0] == 0xFF && b[1] == 0x0A)
        || (n >= 12 && std::memcmp(b, container, sizeof container) == 0);
}

// Width and height are written only when the header decodes.
bool JxlHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    JxlJob job;
    job.headerOnly = true;
    if (!Run(data, size, job))
        return false;
    StoreSize(width, height, job.width, job.height);
    return true;
}

// On failure an empty picture comes back and width, height and icc are left untouched; the profile
// is moved out only when icc is given.
RgbImage DecodeJxl(
    const std::uint8_t *data, std::size_t size, int *width, int *height, QByteArray *icc)
{
    JxlJob job;
    if (!Run(data, size, job))
        return {};
    StoreSize(width, height, job.width, job.height);
    if (icc)
        *icc = std::move(job.icc);
    return std::move(job.rgb);
}

} // namespace imglib

// Returns 1 when the size was read, 0 otherwise, including when the file cannot be read.
int ImgJxlSize(const QString &path, int *width, int *height)
{
    // The header sits in the first few hundred bytes, but a container may put boxes before it.
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::JxlHeaderSize(data, size, width, height) ? 1 : 0;
    });
}

// No ICC profile is asked for here.
RgbImage ImgLoadJxlRgb(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeJxl(data, size, width, height);
    });
}
