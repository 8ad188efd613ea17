// AVIF through libheif's AV1 encoder, written only where the installed libheif has one.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/imglib.h"

#include <cstring>
#include <memory>
#include <mutex>

#include <libheif/heif.h>

namespace {

// These deleters let unique_ptr free each libheif object on every early return in Encode.
struct ContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct EncoderDeleter
{
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};

// heif_init runs once per process, whichever thread calls first; call_once makes concurrent
// callers wait until it has finished.
void StartHeif()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// The heif_writer callback. It appends each chunk libheif produces to the QByteArray passed as
// userdata, so the whole file sits in memory before it is committed to disk. It always reports
// success.
heif_error Collect(heif_context *, const void *data, std::size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Returns the encoded AVIF bytes, or an empty array on any libheif failure, which ImgSaveAvif
// reports as IMG_ERR_AVIF.
QByteArray Encode(const std::uint8_t *pixels, int width, int height, int quality,
    const QByteArray &icc)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return {};
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &rawEncoder).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), quality);
    // The distribution's AV1 encoder stops on an assertion with 4:2:0 and 4:4:4 through libheif;
    // 4:2:2 encodes.
    heif_encoder_set_parameter_string(encoder.get(), "chroma", "422");

    heif_image *rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
            &rawImage)
            .code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8).code
        != heif_error_Ok)
        return {};
    int stride = 0;
    // The plane's stride may be larger than width × 3, so rows are copied one at a time. The input
    // is tightly packed: 100 pixels wide gives 300 bytes per row.
    std::uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return {};
    const std::size_t row = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + std::size_t(y) * std::size_t(stride), pixels + std::size_t(y) * row, row);
    // An empty ICC leaves the image without a colour profile; the type "prof" marks the bytes as
    // an ICC profile.
    if (!icc.isEmpty())
        heif_image_set_raw_color_profile(image.get(), "prof", icc.constData(), std::size_t(icc.size()));
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code
        != heif_error_Ok)
        return {};
    QByteArray bytes;
    heif_writer writer {};
    writer.writer_api_version = 1;
    // libheif calls Collect for the output, passing &bytes as its userdata.
    writer.write = Collect;
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok)
        return {};
    return bytes;
}

} // namespace

bool ImgCanSaveAvif()
{
    StartHeif();
    return heif_have_encoder_for_format(heif_compression_AV1) != 0;
}

int ImgSaveAvif(const QString &path, const std::uint8_t *pixels, int width, int height,
    int quality, const QByteArray &icc)
{
    // A quality outside 1–100 is refused before libheif sees it.
    if (!pixels || width <= 0 || height <= 0 || quality < 1 || quality > 100) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    // An installation without an AV1 encoder fails here with IMG_ERR_AVIF before any context is
    // built.
    if (!ImgCanSaveAvif()) {
        ImgSetLastError(IMG_ERR_AVIF);
        return 0;
    }
    const QByteArray bytes = Encode(pixels, width, height, quality, icc);
    if (bytes.isEmpty()) {
        ImgSetLastError(IMG_ERR_AVIF);
        return 0;
    }
    // CommitFileBytes goes through QSaveFile, so an existing file is replaced only after the new
    // bytes are fully written.
    return imgio::CommitFileBytes(path, bytes) ? 1 : 0;
}
