// WebP through libwebp: the container through libwebpdemux (still and animated pictures alike,
// the ICC profile), the pixels through the decoder, the writer through the encoder and libwebpmux.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/webcodecs.h"

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace imglib {

namespace {

// A lossy key frame spends at least about 1.6 bits on every 16 × 16 block (its two prediction
// modes have fixed probabilities), so a frame can never hold more than ~1280 pixels a byte.
constexpr std::uint64_t kLossyPixelsPerByte = 2048;
// A lossless frame of one colour is a few dozen bytes at any size: only a loose bound holds.
constexpr std::uint64_t kLosslessPixelsPerByte = 1u << 16;
constexpr std::uint64_t kAlwaysAllowed = 1u << 20;

struct DemuxDeleter
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
struct AnimDeleter
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

bool Refuse()
{
    ImgSetLastError(IMG_ERR_BAD_WEBP);
    return false;
}

bool PlausibleSize(std::uint64_t pixels, std::size_t payload, bool lossless)
{
    const std::uint64_t ratio = lossless ? kLosslessPixelsPerByte : kLossyPixelsPerByte;
    return pixels <= kAlwaysAllowed || pixels / ratio <= payload;
}

void CompositeRgba(const std::uint8_t *rgba, RgbImage &rgb)
{
    std::uint8_t *out = rgb.data();
    const std::size_t count = std::size_t(rgb.width) * std::size_t(rgb.height);
    for (std::size_t i = 0; i < count; ++i, rgba += 4, out += 3) {
        out[0] = imgio::OnWhite(rgba[0], rgba[3]);
        out[1] = imgio::OnWhite(rgba[1], rgba[3]);
        out[2] = imgio::OnWhite(rgba[2], rgba[3]);
    }
}

// The whole file must be there: a truncated file is refused before any pixel is allocated.
std::unique_ptr<WebPDemuxer, DemuxDeleter> OpenContainer(const std::uint8_t *data, std::size_t size)
{
    if (!data || !IsWebpHeader(data, size))
        return nullptr;
    WebPData webp {data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&webp, &state));
    if (!demux || state != WEBP_DEMUX_DONE)
        return nullptr;
    return demux;
}

bool CanvasSize(WebPDemuxer *demux, int *width, int *height)
{
    const std::uint32_t w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    if (!DimensionsAcceptable(w, h))
        return false;
    StoreSize(width, height, int(w), int(h));
    return true;
}

RgbImage DecodeAnimated(const std::uint8_t *data, std::size_t size, int w, int h)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return {};
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp {data, size};
    std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
    std::uint8_t *frame = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
        return {};
    RgbImage rgb;
    if (!imgio::TryAllocate(rgb, w, h))
        return {};
    CompositeRgba(frame, rgb);
    return rgb;
}

RgbImage DecodeStill(const std::uint8_t *frame, std::size_t size, int w, int h)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)
        || WebPGetFeatures(frame, size, &config.input) != VP8_STATUS_OK)
        return {};
    const WebPBitstreamFeatures &features = config.input;
    if (features.width != w || features.height != h
        || !PlausibleSize(std::uint64_t(w) * std::uint64_t(h), size, features.format == 2))
        return {};
    RgbImage rgb;
    if (!imgio::TryAllocate(rgb, w, h))
        return {};
    std::vector<std::uint8_t> rgba;
    WebPDecBuffer &out = config.output;
    out.is_external_memory = 1;
    if (features.has_alpha) {
        const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
        if (!imgio::TryResize(rgba, bytes))
            return {};
        out.colorspace = MODE_RGBA;
        out.u.RGBA.rgba = rgba.data();
        out.u.RGBA.stride = w * 4;
        out.u.RGBA.size = bytes;
    } else {
        // Straight into the packed buffer: no copy.
        out.colorspace = MODE_RGB;
        out.u.RGBA.rgba = rgb.data();
        out.u.RGBA.stride = w * 3;
        out.u.RGBA.size = rgb.pixels.size();
    }
    const VP8StatusCode status = WebPDecode(frame, size, &config);
    WebPFreeDecBuffer(&out);
    if (status != VP8_STATUS_OK)
        return {};
    if (features.has_alpha)
        CompositeRgba(rgba.data(), rgb);
    return rgb;
}

} // namespace

bool IsWebpHeader(const std::uint8_t *b, std::size_t n)
{
    return b && n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0;
}

bool WebpHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    auto demux = OpenContainer(data, size);
    if (!demux || !CanvasSize(demux.get(), width, height))
        return Refuse();
    return true;
}

RgbImage DecodeWebp(
    const std::uint8_t *data, std::size_t size, int *width, int *height, QByteArray *icc)
{
    if (icc)
        icc->clear();
    ImgSetLastError(IMG_NO_ERROR);
    auto demux = OpenContainer(data, size);
    int w = 0, h = 0;
    WebPIterator frame;
    if (!demux || !CanvasSize(demux.get(), &w, &h) || !WebPDemuxGetFrame(demux.get(), 1, &frame)) {
        Refuse();
        return {};
    }
    const WebPData payload = frame.fragment;
    const bool animated = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT) > 1
        || (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG);
    const bool whole
        = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == w && frame.height == h;
    WebPDemuxReleaseIterator(&frame);
    RgbImage rgb;
    if (animated || !whole) {
        // Frames are drawn over the canvas: the animation decoder composes the first one.
        if (PlausibleSize(std::uint64_t(w) * std::uint64_t(h), size, true))
            rgb = DecodeAnimated(data, size, w, h);
    } else {
        rgb = DecodeStill(payload.bytes, payload.size, w, h);
    }
    if (rgb.isNull()) {
        if (ImgLastError() != IMG_ERR_MEMORY)
            Refuse();
        return {};
    }
    if (icc && (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG)) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
            *icc = QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes),
                qsizetype(chunk.chunk.size));
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    StoreSize(width, height, w, h);
    return rgb;
}

} // namespace imglib

int ImgWebpSize(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::WebpHeaderSize(data, size, width, height) ? 1 : 0;
    });
}

RgbImage ImgLoadWebpRgb(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeWebp(data, size, width, height);
    });
}

namespace {

struct MuxDeleter
{
    void operator()(WebPMux *mux) const { WebPMuxDelete(mux); }
};

// The encoded picture with the profile and EXIF chunks added; empty on failure.
QByteArray WithChunks(const WebPMemoryWriter &encoded, const QByteArray &icc, const QByteArray &exif)
{
    const QByteArray plain(reinterpret_cast<const char *>(encoded.mem), qsizetype(encoded.size));
    if (icc.isEmpty() && exif.isEmpty())
        return plain;
    const WebPData image {encoded.mem, encoded.size};
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 1));
    if (!mux)
        return {};
    const WebPData profile {reinterpret_cast<const std::uint8_t *>(icc.constData()),
        std::size_t(icc.size())};
    const WebPData tiff {reinterpret_cast<const std::uint8_t *>(exif.constData()),
        std::size_t(exif.size())};
    if ((!icc.isEmpty() && WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1) != WEBP_MUX_OK)
        || (!exif.isEmpty() && WebPMuxSetChunk(mux.get(), "EXIF", &tiff, 1) != WEBP_MUX_OK))
        return {};
    WebPData assembled {nullptr, 0};
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    return bytes;
}

} // namespace

int ImgWebpAddChunks(const QString &path, const QByteArray &icc, const QByteArray &exif)
{
    std::vector<std::uint8_t> bytes;
    if (!imglib::ReadWholeFile(path, bytes))
        return 0;
    WebPMemoryWriter encoded;
    encoded.mem = bytes.data();
    encoded.size = bytes.size();
    const QByteArray combined = WithChunks(encoded, icc, exif);
    if (combined.isEmpty()) {
        ImgSetLastError(IMG_ERR_BAD_WEBP);
        return 0;
    }
    return imgio::CommitFileBytes(path, combined) ? 1 : 0;
}

int ImgSaveWebp(const QString &path, const std::uint8_t *pixels, int width, int height,
    int quality, int lossless, const QByteArray &icc, const QByteArray &exif)
{
    if (!pixels || width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION
        || height > WEBP_MAX_DIMENSION || quality < 1 || quality > 100) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        ImgSetLastError(IMG_ERR_INTERNAL);
        return 0;
    }
    if (lossless)
        WebPConfigLosslessPreset(&config, 6);
    else
        config.quality = float(quality);
    config.lossless = lossless ? 1 : 0;
    picture.use_argb = lossless ? 1 : 0;
    picture.width = width;
    picture.height = height;
    if (!WebPPictureImportRGB(&picture, pixels, width * 3)) {
        WebPPictureFree(&picture);
        ImgSetLastError(IMG_ERR_MEMORY);
        return 0;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    QByteArray bytes = encoded ? WithChunks(writer, icc, exif) : QByteArray();
    WebPMemoryWriterClear(&writer);
    if (bytes.isEmpty()) {
        ImgSetLastError(IMG_ERR_INTERNAL);
        return 0;
    }
    return imgio::CommitFileBytes(path, bytes) ? 1 : 0;
}
