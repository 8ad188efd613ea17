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
// Pictures of up to 1,048,576 pixels (1024 × 1024) pass the size check whatever their payload.
constexpr std::uint64_t kAlwaysAllowed = 1u << 20;

// Lets a unique_ptr free the demuxer on every return path.
struct DemuxDeleter
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
// Lets a unique_ptr free the animation decoder on every return path.
struct AnimDeleter
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Sets the bad-WebP error and returns false, so that callers can write return Refuse().
bool Refuse()
{
    ImgSetLastError(IMG_ERR_BAD_WEBP);
    return false;
}

// Refuses pixel counts that the payload is too small to encode. For example, a lossy 4000 × 4000
// frame has 16,000,000 pixels, and 16,000,000 / 2048 = 7812, so it needs at least 7812 bytes; a
// lossless one needs 16,000,000 / 65536 = 244.
bool PlausibleSize(std::uint64_t pixels, std::size_t payload, bool lossless)
{
    const std::uint64_t ratio = lossless ? kLosslessPixelsPerByte : kLossyPixelsPerByte;
    return pixels <= kAlwaysAllowed || pixels / ratio <= payload;
}

// Where the first frame goes: packed RGB, or the viewer's 32-bit bitmap, whose memory order
// decides libwebp's mode so that the decoder writes the final bytes itself.
struct Canvas
{
    // Null when allocation failed, which every decoder here takes as failure.
    std::uint8_t *pixels = nullptr;
    // Bytes from one row to the next; rows may be wider than the pixels they hold.
    std::size_t stride = 0;
    // True: 4 bytes a pixel in kBitmapMode order; false: 3 bytes a pixel, R, G, B.
    bool bitmap = false;
};

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Format_RGB32 is one 0xffRRGGBB word per pixel, so in little-endian memory the bytes are B, G, R,
// then alpha (or 0xff) at byte 3.
constexpr WEBP_CSP_MODE kBitmapMode = MODE_BGRA;
constexpr int kAlphaByte = 3;
#else
constexpr WEBP_CSP_MODE kBitmapMode = MODE_ARGB;
constexpr int kAlphaByte = 0;
#endif

// Rows of straight-alpha pixels in the canvas's own layout put on white in place, opaque.
void OnWhiteInPlace(const Canvas &canvas, int w, int h)
{
    // Opaque pixels are skipped. Every other pixel has each colour byte blended onto white and its
    // alpha byte set to 255, as Format_RGB32 requires.
    for (int y = 0; y < h; ++y) {
        std::uint8_t *p = canvas.pixels + std::size_t(y) * canvas.stride;
        for (int x = 0; x < w; ++x, p += 4) {
            const unsigned alpha = p[kAlphaByte];
            if (alpha == 255)
                continue;
            for (int c = 0; c < 4; ++c)
                p[c] = c == kAlphaByte ? 255 : imgio::OnWhite(p[c], alpha);
        }
    }
}

// A frame of straight-alpha pixels (RGBA, or the bitmap's order when the canvas is a bitmap)
// put on white into the canvas.
void Composite(const std::uint8_t *frame, const Canvas &canvas, int w, int h)
{
    // The frame's rows are packed at w × 4 bytes, while the canvas rows use its own stride. The
    // bitmap branch keeps the byte order and forces alpha to 255; the RGB branch reads RGBA and
    // drops alpha.
    for (int y = 0; y < h; ++y) {
        std::uint8_t *out = canvas.pixels + std::size_t(y) * canvas.stride;
        const std::uint8_t *in = frame + std::size_t(y) * std::size_t(w) * 4;
        if (canvas.bitmap) {
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                const unsigned alpha = in[kAlphaByte];
                for (int c = 0; c < 4; ++c)
                    out[c] = c == kAlphaByte ? 255 : imgio::OnWhite(in[c], alpha);
            }
        } else {
            for (int x = 0; x < w; ++x, in += 4, out += 3) {
                out[0] = imgio::OnWhite(in[0], in[3]);
                out[1] = imgio::OnWhite(in[1], in[3]);
                out[2] = imgio::OnWhite(in[2], in[3]);
            }
        }
    }
}

// The whole file must be there: a truncated file is refused before any pixel is allocated.
std::unique_ptr<WebPDemuxer, DemuxDeleter> OpenContainer(const std::uint8_t *data, std::size_t size)
{
    // Null or non-RIFF/WEBP input is turned away before libwebp sees it.
    if (!data || !IsWebpHeader(data, size))
        return nullptr;
    WebPData webp {data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // The partial demuxer reports how far parsing got. Only WEBP_DEMUX_DONE, meaning every chunk
    // was present, is accepted, so a truncated file never reaches allocation.
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&webp, &state));
    if (!demux || state != WEBP_DEMUX_DONE)
        return nullptr;
    return demux;
}

bool CanvasSize(WebPDemuxer *demux, int *width, int *height)
{
    // The canvas size comes from the container, not from the first frame. The out-parameters are
    // written only when DimensionsAcceptable takes it.
    const std::uint32_t w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    if (!DimensionsAcceptable(w, h))
        return false;
    StoreSize(width, height, int(w), int(h));
    return true;
}

template<typename Make>
bool DecodeAnimated(const std::uint8_t *data, std::size_t size, int w, int h, Make &make)
{
    // The animation decoder hands back a canvas of w × h pixels, packed at 4 bytes each, with the
    // first frame already composed. Composite copies it before the decoder, which owns that
    // buffer, is deleted on return. The output canvas is allocated only after the frame has
    // decoded.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return false;
    options.color_mode = Make::kBitmap ? kBitmapMode : MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp {data, size};
    std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
    std::uint8_t *frame = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
        return false;
    const Canvas canvas = make(w, h);
    if (!canvas.pixels)
        return false;
    Composite(frame, canvas, w, h);
    return true;
}

template<typename Make>
bool DecodeStill(const std::uint8_t *frame, std::size_t size, int w, int h, Make &make)
{
    // Reads the frame's own features. Its size must equal the canvas, and the plausibility check
    // uses the frame payload's size, with format 2 (lossless) choosing the looser ratio.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)
        || WebPGetFeatures(frame, size, &config.input) != VP8_STATUS_OK)
        return false;
    const WebPBitstreamFeatures &features = config.input;
    if (features.width != w || features.height != h
        || !PlausibleSize(std::uint64_t(w) * std::uint64_t(h), size, features.format == 2))
        return false;
    const Canvas canvas = make(w, h);
    if (!canvas.pixels)
        return false;
    // Filtering and colour conversion run beside the decoding of the next rows.
    config.options.use_threads = 1;
    // A staging buffer, used only for a packed RGB canvas with alpha, since 3-byte pixels have no
    // room for it.
    std::vector<std::uint8_t> rgba;
    WebPDecBuffer &out = config.output;
    // The decoder writes into our memory, so WebPFreeDecBuffer below frees nothing of ours, only
    // libwebp's internal state.
    out.is_external_memory = 1;
    if (canvas.bitmap) {
        // Straight into the bitmap, already in its byte order: alpha goes on white after.
        out.colorspace = kBitmapMode;
        out.u.RGBA.rgba = canvas.pixels;
        out.u.RGBA.stride = int(canvas.stride);
        out.u.RGBA.size = canvas.stride * std::size_t(h);
    } else if (features.has_alpha) {
        const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
        if (!imgio::TryResize(rgba, bytes))
            return false;
        out.colorspace = MODE_RGBA;
        out.u.RGBA.rgba = rgba.data();
        out.u.RGBA.stride = w * 4;
        out.u.RGBA.size = bytes;
    } else {
        // Straight into the packed buffer: no copy.
        out.colorspace = MODE_RGB;
        out.u.RGBA.rgba = canvas.pixels;
        out.u.RGBA.stride = int(canvas.stride);
        out.u.RGBA.size = canvas.stride * std::size_t(h);
    }
    const VP8StatusCode status = WebPDecode(frame, size, &config);
    WebPFreeDecBuffer(&out);
    if (status != VP8_STATUS_OK)
        return false;
    // Opaque pictures are already final. With alpha, a bitmap is blended in place, and packed RGB
    // is composed from the staging buffer.
    if (features.has_alpha) {
        if (canvas.bitmap)
            OnWhiteInPlace(canvas, w, h);
        else
            Composite(rgba.data(), canvas, w, h);
    }
    return true;
}

// The first frame, on a canvas that make(width, height) allocates once the file has been found
// sound; false (with the error set) when it is refused.
template<typename Make>
bool DecodeFirstFrame(const std::uint8_t *data, std::size_t size, int *width, int *height,
    QByteArray *icc, Make &make)
{
    // Cleared first, so the profile stays empty on failure and on files without ICCP.
    if (icc)
        icc->clear();
    // Reset, so that the memory check below sees only this decode's error.
    ImgSetLastError(IMG_NO_ERROR);
    auto demux = OpenContainer(data, size);
    int w = 0, h = 0;
    WebPIterator frame;
    // libwebp numbers frames from 1, so this is the first frame.
    if (!demux || !CanvasSize(demux.get(), &w, &h) || !WebPDemuxGetFrame(demux.get(), 1, &frame))
        return Refuse();
    const WebPData payload = frame.fragment;
    // An animation flag marks a file as animated even if it has only one frame.
    const bool animated = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT) > 1
        || (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG);
    // A still frame goes straight to the decoder only when it covers the canvas exactly from the
    // origin.
    const bool whole
        = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == w && frame.height == h;
    // The payload still points into data, which outlives the iterator, so releasing it here is
    // fine.
    WebPDemuxReleaseIterator(&frame);
    bool decoded = false;
    // This path checks against the whole file's size with the lossless ratio, because frame kinds
    // may be mixed.
    if (animated || !whole) {
        // Frames are drawn over the canvas: the animation decoder composes the first one.
        if (PlausibleSize(std::uint64_t(w) * std::uint64_t(h), size, true))
            decoded = DecodeAnimated(data, size, w, h, make);
    } else {
        decoded = DecodeStill(payload.bytes, payload.size, w, h, make);
    }
    if (!decoded) {
        // An out-of-memory error is kept. Every other failure, including a failed plausibility
        // check, becomes the bad-WebP error.
        if (ImgLastError() != IMG_ERR_MEMORY)
            Refuse();
        return false;
    }
    // The chunk is looked up only when the header flag says an ICCP chunk exists.
    if (icc && (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG)) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
            *icc = QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes),
                qsizetype(chunk.chunk.size));
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    // Width and height are stored only on success.
    StoreSize(width, height, w, h);
    return true;
}

// Allocates a packed RGB image, 3 bytes a pixel with no row padding. A failed allocation gives an
// empty canvas.
struct MakeRgb
{
    static constexpr bool kBitmap = false;
    RgbImage image;
    Canvas operator()(int w, int h)
    {
        if (!imgio::TryAllocate(image, w, h))
            return {};
        return {image.data(), std::size_t(w) * 3, false};
    }
};

// Allocates the viewer's bitmap. A null image counts as out of memory.
struct MakeBitmap
{
    static constexpr bool kBitmap = true;
    QImage image;
    Canvas operator()(int w, int h)
    {
        image = NewBitmap(w, h);
        if (image.isNull()) {
            ImgSetLastError(IMG_ERR_MEMORY);
            return {};
        }
        return {image.bits(), std::size_t(image.bytesPerLine()), true};
    }
};

} // namespace

// 12 bytes: "RIFF", a 4-byte size, then "WEBP".
bool IsWebpHeader(const std::uint8_t *b, std::size_t n)
{
    return b && n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0;
}

// Reads only the canvas size, but OpenContainer still parses the whole file, so truncated files
// are refused here too.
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
    MakeRgb make;
    if (!DecodeFirstFrame(data, size, width, height, icc, make))
        return {};
    // The image is moved out only after a successful decode; on failure, make's image is dropped.
    return std::move(make.image);
}

QImage DecodeWebpBitmap(
    const std::uint8_t *data, std::size_t size, int *width, int *height, QByteArray *icc)
{
    MakeBitmap make;
    if (!DecodeFirstFrame(data, size, width, height, icc, make))
        return {};
    return std::move(make.image);
}

} // namespace imglib

// Returns 1 when the canvas size was read, 0 otherwise.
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

// Returns 1 only when the first frame's bitstream is lossless (format 2). A lossy frame and an
// unreadable file both give 0, and no error is set here.
int ImgWebpIsLossless(const QString &path)
{
    return imglib::DecodeWholeFile(path, [](const std::uint8_t *data, std::size_t size) {
        auto demux = imglib::OpenContainer(data, size);
        WebPIterator frame;
        if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &frame))
            return 0;
        WebPBitstreamFeatures features;
        const bool lossless
            = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK
            && features.format == 2;
        WebPDemuxReleaseIterator(&frame);
        return lossless ? 1 : 0;
    });
}

QImage ImgLoadWebpBitmap(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeWebpBitmap(data, size, width, height);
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
    // With no chunks to add, the encoded bytes come back copied, unchanged.
    const QByteArray plain(reinterpret_cast<const char *>(encoded.mem), qsizetype(encoded.size));
    if (icc.isEmpty() && exif.isEmpty())
        return plain;
    const WebPData image {encoded.mem, encoded.size};
    // Copy flag 1: the mux keeps its own copy of the image, so the encoded buffer may be freed
    // independently.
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
    // The assembled file is owned by libwebp; it is copied into a QByteArray before WebPDataClear
    // frees it.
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
    // The writer is only a view over the vector's bytes and is never cleared, since the vector
    // owns that memory.
    WebPMemoryWriter encoded;
    encoded.mem = bytes.data();
    encoded.size = bytes.size();
    const QByteArray combined = WithChunks(encoded, icc, exif);
    // An empty result means the file could not be rebuilt as WebP; this includes an empty file
    // with nothing to add.
    if (combined.isEmpty()) {
        ImgSetLastError(IMG_ERR_BAD_WEBP);
        return 0;
    }
    return imgio::CommitFileBytes(path, combined) ? 1 : 0;
}

int ImgSaveWebp(const QString &path, const std::uint8_t *pixels, int width, int height,
    int quality, int lossless, const QByteArray &icc, const QByteArray &exif)
{
    // Both dimensions must lie between 1 and WEBP_MAX_DIMENSION; quality must lie between 1 and
    // 100, even when lossless ignores it.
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
    // Lossless uses the preset at level 6, so quality matters only for lossy output.
    if (lossless)
        WebPConfigLosslessPreset(&config, 6);
    else
        config.quality = float(quality);
    config.lossless = lossless ? 1 : 0;
    // The lossless encoder works on ARGB samples; the lossy one converts to YUV.
    picture.use_argb = lossless ? 1 : 0;
    picture.width = width;
    picture.height = height;
    // The source rows are packed RGB, width × 3 bytes apart.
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
    // WithChunks copies the writer's bytes, so clearing the writer afterwards leaves them intact.
    // An empty result means either encoding or chunk assembly failed.
    QByteArray bytes = encoded ? WithChunks(writer, icc, exif) : QByteArray();
    WebPMemoryWriterClear(&writer);
    if (bytes.isEmpty()) {
        ImgSetLastError(IMG_ERR_INTERNAL);
        return 0;
    }
    return imgio::CommitFileBytes(path, bytes) ? 1 : 0;
}
