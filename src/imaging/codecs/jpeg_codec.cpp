// JPEG through libjpeg-turbo: errors come back through setjmp/longjmp, so every C++ object a
// decode needs lives in the caller's frame (JpegJob) and only C frames are jumped over.

#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/jpeg_dc.h"
#include "imaging/codecs/metadata.h"
#include "imaging/codecs/orientation.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

namespace imglib {

namespace {

// More scans than any encoder writes: corrupt progressive files otherwise decode for minutes.
constexpr int kMaxScans = 500;
constexpr long kMaxWarnings = 1000;
// Files up to this size are read whole; larger ones stream through stdio.
constexpr std::uint64_t kWholeFileBytes = std::uint64_t(64) << 20;
// A thread keeps the buffer it read a file into up to this size: a run of photos then neither
// zeroes nor maps in fresh pages for each one.
constexpr std::size_t kKeptBufferBytes = std::size_t(24) << 20;

// The thread's buffer for a whole file, not cleared; null when it is in use (a decode inside a
// decode) or cannot be had.
class ThreadFileBuffer
{
public:
    std::uint8_t *Take(std::size_t size)
    {
        if (m_inUse)
            return nullptr;
        if (m_capacity < size) {
            m_data.reset();
            m_capacity = 0;
            m_data.reset(new (std::nothrow) std::uint8_t[size]);
            if (!m_data)
                return nullptr;
            m_capacity = size;
        }
        m_inUse = true;
        return m_data.get();
    }
    void Give()
    {
        m_inUse = false;
        if (m_capacity > kKeptBufferBytes) {
            m_data.reset();
            m_capacity = 0;
        }
    }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_capacity = 0;
    bool m_inUse = false;
};

thread_local ThreadFileBuffer t_fileBuffer;

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    // The entropy decoder ran out of data before the picture was complete: the file was cut
    // short (a file that only lacks its end marker never reaches this).
    if (info->err->msg_code == JWRN_HIT_MARKER)
        JpegFail(info);
    if (++info->err->num_warnings > kMaxWarnings)
        JpegFail(info);
}

void JpegSilent(j_common_ptr) { }

void JpegProgress(j_common_ptr info)
{
    if (info->is_decompressor
        && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        JpegFail(info);
}

enum class JpegTarget { Header, Rgb, Bitmap };

struct JpegJob;

struct JpegJob
{
    ImgSource *source = nullptr;
    JpegTarget target = JpegTarget::Rgb;
    JpegDecoder decoder = JpegDecoder::Any;
    int wantWidth = 0;
    int wantHeight = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    int error = IMG_NO_ERROR;
    int orientation = 1; // the camera's, from the EXIF block
    std::vector<std::uint8_t> exif; // the first APP1 segment that holds EXIF
    std::vector<std::uint8_t> bytes; // the file's bytes when the source is a file
    bool threadBuffer = false; // or they are in the thread's buffer
    std::vector<std::uint8_t> cmykRows;
    std::array<int, 64> luminance {}; // the first quantisation table, natural order; 0: none
    RgbImage rgb;
    QImage bitmap;
};

int NextByte(j_decompress_ptr info)
{
    jpeg_source_mgr *source = info->src;
    // Our sources never suspend: at the end they insert an end marker.
    if (source->bytes_in_buffer == 0 && !source->fill_input_buffer(info))
        return -1;
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1 segments: the first that holds EXIF is kept (at most 64 KB); the others, XMP among them,
// are skipped unread. Only plain values live here: the error handler may jump out.
boolean ReadApp1(j_decompress_ptr info)
{
    auto &exif = *static_cast<std::vector<std::uint8_t> *>(info->client_data);
    const int high = NextByte(info), low = NextByte(info);
    if (high < 0 || low < 0)
        return FALSE;
    const long length = std::max(0L, long(high << 8 | low) - 2);
    if (!exif.empty() || length < 14) {
        if (length > 0)
            info->src->skip_input_data(info, length);
        return TRUE;
    }
    exif.resize(static_cast<std::size_t>(length));
    for (long i = 0; i < length; ++i) {
        const int byte = NextByte(info);
        if (byte < 0)
            return FALSE;
        exif[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(byte);
    }
    if (std::memcmp(exif.data(), "Exif\0\0", 6) != 0)
        exif.clear();
    return TRUE;
}

// The smallest n of n/8 whose output still covers the picture fitted into the wanted box.
int ChooseScale(int width, int height, int wantWidth, int wantHeight)
{
    if (wantWidth <= 0 || wantHeight <= 0)
        return 8;
    double ratio = std::max(double(width) / wantWidth, double(height) / wantHeight);
    if (ratio <= 1.0)
        return 8;
    std::int64_t needWidth = static_cast<std::int64_t>(std::ceil(width / ratio));
    std::int64_t needHeight = static_cast<std::int64_t>(std::ceil(height / ratio));
    for (int n = 1; n < 8; ++n) {
        std::int64_t w = (std::int64_t(width) * n + 7) / 8;
        std::int64_t h = (std::int64_t(height) * n + 7) / 8;
        if (w >= needWidth && h >= needHeight)
            return n;
    }
    return 8;
}

// Adobe writers store CMYK inverted (0 = full ink); others store it plainly.
inline void CmykToRgb(const std::uint8_t *cmyk, int count, bool inverted, std::uint8_t *rgb,
    int rgbStep, int rOffset, int gOffset, int bOffset)
{
    for (int i = 0; i < count; ++i, cmyk += 4, rgb += rgbStep) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[rOffset] = static_cast<std::uint8_t>((c * k + 127) / 255);
        rgb[gOffset] = static_cast<std::uint8_t>((m * k + 127) / 255);
        rgb[bOffset] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
}

bool RunJpeg(JpegJob &job)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorManager errors;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegFail;
    errors.pub.emit_message = JpegMessage;
    errors.pub.output_message = JpegSilent;
    progress.progress_monitor = JpegProgress;

    // Room for the largest APP1 segment, so that keeping it never allocates inside libjpeg.
    job.exif.reserve(65535);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        if (job.error == IMG_NO_ERROR)
            job.error = IMG_ERR_BAD_JPG;
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    info.client_data = &job.exif;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, ReadApp1);
    const std::uint8_t *data = job.source->data();
    std::uint64_t size = job.source->size();
    if (!data && job.target != JpegTarget::Header && size <= kWholeFileBytes) {
        // The whole file at once: one read instead of thousands of small ones.
        const auto length = static_cast<std::size_t>(size);
        std::uint8_t *buffer = t_fileBuffer.Take(length);
        job.threadBuffer = buffer != nullptr;
        if (!buffer) {
            job.bytes.resize(length);
            buffer = job.bytes.data();
        }
        if (job.source->read(buffer, length) != length) {
            job.error = IMG_ERR_FILE_READ;
            JpegFail(reinterpret_cast<j_common_ptr>(&info));
        }
        data = buffer;
    }
    if (data)
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    else
        jpeg_stdio_src(&info, job.source->file());

    jpeg_read_header(&info, TRUE);
    if (const JQUANT_TBL *table = info.quant_tbl_ptrs[0])
        std::copy(std::begin(table->quantval), std::end(table->quantval), job.luminance.begin());
    job.fullWidth = static_cast<int>(info.image_width);
    job.fullHeight = static_cast<int>(info.image_height);
    if (!DimensionsAcceptable(info.image_width, info.image_height))
        JpegFail(reinterpret_cast<j_common_ptr>(&info));
    // Exiv2 runs to its end here (it catches its own exceptions); nothing jumps across it.
    if (job.exif.size() > 6)
        job.orientation = ExifOrientation(job.exif.data() + 6, job.exif.size() - 6);
    if (job.target == JpegTarget::Header) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // Every 8 × 8 block of the first component costs at least one bit: a header that promises
    // more blocks than the file can hold is not allocated for.
    std::uint64_t blocks = ((std::uint64_t(info.image_width) + 7) / 8)
        * ((std::uint64_t(info.image_height) + 7) / 8);
    if (blocks > size * 8 + 64)
        JpegFail(reinterpret_cast<j_common_ptr>(&info));

    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    bool inverted = info.saw_Adobe_marker;
    if (cmyk)
        info.out_color_space = JCS_CMYK;
    else if (job.target == JpegTarget::Bitmap)
        info.out_color_space
            = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    else
        info.out_color_space = JCS_RGB;

    // The wanted box is upright: a picture that will be turned fits it turned.
    const bool turned = OrientationSwapsSides(job.orientation);
    int scale = ChooseScale(job.fullWidth, job.fullHeight, turned ? job.wantHeight : job.wantWidth,
        turned ? job.wantWidth : job.wantHeight);
    if (scale < 8) {
        // A reduced picture: speed over the last bit of accuracy, which the shrink averages away.
        info.scale_num = static_cast<unsigned>(scale);
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        info.do_block_smoothing = FALSE;
    }
    jpeg_calc_output_dimensions(&info);
    const int outWidth = static_cast<int>(info.output_width);
    const int outHeight = static_cast<int>(info.output_height);
    if (!DimensionsAcceptable(outWidth, outHeight))
        JpegFail(reinterpret_cast<j_common_ptr>(&info));

    std::uint8_t *firstRow = nullptr;
    std::size_t stride = 0;
    if (job.target == JpegTarget::Bitmap) {
        job.bitmap = NewBitmap(outWidth, outHeight);
        if (job.bitmap.isNull()) {
            job.error = IMG_ERR_MEMORY;
            JpegFail(reinterpret_cast<j_common_ptr>(&info));
        }
        firstRow = job.bitmap.bits();
        stride = static_cast<std::size_t>(job.bitmap.bytesPerLine());
    } else {
        job.rgb = RgbImage(outWidth, outHeight);
        firstRow = job.rgb.data();
        stride = std::size_t(outWidth) * 3;
    }

    // The 1/8 picture of a baseline file from the DC values alone, when the file is whole in
    // memory; anything the DC decoder is unsure of goes through libjpeg below.
    // For 4:2:0 libjpeg keeps some chroma detail at 1/8 that the blocks' means lose: that is
    // only let go while the chroma blocks still outnumber the thumbnail's pixels.
    const bool quarterChroma = info.num_components == 3 && info.comp_info[0].h_samp_factor == 2
        && info.comp_info[0].v_samp_factor == 2;
    const bool chromaCovers = !quarterChroma
        || ChooseScale((job.fullWidth + 1) / 2, (job.fullHeight + 1) / 2,
               turned ? job.wantHeight : job.wantWidth, turned ? job.wantWidth : job.wantHeight)
            == 1;
    if (scale == 1 && data && !cmyk && job.target == JpegTarget::Rgb
        && (job.decoder == JpegDecoder::DcOnly
            || (job.decoder == JpegDecoder::Any && chromaCovers))) {
        if (DecodeJpegDc(info, info.src->next_input_byte, info.src->bytes_in_buffer, job.rgb)) {
            jpeg_destroy_decompress(&info);
            return true;
        }
        if (job.decoder == JpegDecoder::DcOnly)
            JpegFail(reinterpret_cast<j_common_ptr>(&info));
    }
    jpeg_start_decompress(&info);
    if (cmyk && info.output_components != 4)
        JpegFail(reinterpret_cast<j_common_ptr>(&info));
    constexpr int kBatch = 16;
    if (cmyk)
        job.cmykRows.resize(std::size_t(outWidth) * 4 * kBatch);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[kBatch];
        const int first = static_cast<int>(info.output_scanline);
        const int count = std::min(kBatch, outHeight - first);
        for (int i = 0; i < count; ++i)
            rows[i] = cmyk ? job.cmykRows.data() + std::size_t(i) * outWidth * 4
                           : firstRow + std::size_t(first + i) * stride;
        const int got = static_cast<int>(jpeg_read_scanlines(&info, rows, count));
        if (got <= 0)
            JpegFail(reinterpret_cast<j_common_ptr>(&info));
        if (!cmyk)
            continue;
        for (int i = 0; i < got; ++i) {
            std::uint8_t *out = firstRow + std::size_t(first + i) * stride;
            if (job.target == JpegTarget::Bitmap) {
                // Format_RGB32 is 0xAARRGGBB in native order.
                bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
                CmykToRgb(rows[i], outWidth, inverted, out, 4, little ? 2 : 1, little ? 1 : 2,
                    little ? 0 : 3);
                for (int x = 0; x < outWidth; ++x)
                    out[std::size_t(x) * 4 + (little ? 3 : 0)] = 0xFF;
            } else {
                CmykToRgb(rows[i], outWidth, inverted, out, 3, 0, 1, 2);
            }
        }
    }
    // No jpeg_finish_decompress: what follows the last row (often a missing end marker) does
    // not change the picture.
    jpeg_destroy_decompress(&info);
    return true;
}

// Decodes, then turns the picture upright as the camera's orientation says.
bool Run(JpegJob &job)
{
    const bool decoded = RunJpeg(job);
    if (job.threadBuffer) {
        t_fileBuffer.Give();
        job.threadBuffer = false;
    }
    if (!decoded) {
        ImgSetLastError(job.error);
        return false;
    }
    if (OrientationSwapsSides(job.orientation))
        std::swap(job.fullWidth, job.fullHeight);
    return OrientUpright(job.rgb, job.orientation) && OrientUpright(job.bitmap, job.orientation);
}

} // namespace

RgbImage DecodeJpeg(ImgSource &source, int wantWidth, int wantHeight, int *fullWidth,
    int *fullHeight, JpegDecoder decoder)
{
    JpegJob job;
    job.source = &source;
    job.decoder = decoder;
    job.wantWidth = wantWidth;
    job.wantHeight = wantHeight;
    if (!Run(job))
        return {};
    if (fullWidth)
        *fullWidth = job.fullWidth;
    if (fullHeight)
        *fullHeight = job.fullHeight;
    return std::move(job.rgb);
}

QImage DecodeJpegBitmap(ImgSource &source)
{
    JpegJob job;
    job.source = &source;
    job.target = JpegTarget::Bitmap;
    if (!Run(job))
        return {};
    return std::move(job.bitmap);
}

bool JpegHeaderSize(ImgSource &source, int *width, int *height)
{
    JpegJob job;
    job.source = &source;
    job.target = JpegTarget::Header;
    if (!Run(job))
        return false;
    imglib::StoreSize(width, height, job.fullWidth, job.fullHeight);
    return true;
}

// The IJG luminance table (ITU T.81 K.1) that libjpeg scales by the quality, natural order.
constexpr std::array<int, 64> kStandardLuminance
    = {16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69,
        56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81,
        104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

int JpegQuality(ImgSource &source)
{
    JpegJob job;
    job.source = &source;
    job.target = JpegTarget::Header;
    if (!RunJpeg(job) || job.luminance[0] == 0)
        return 0;
    // The quality whose scaled standard table (as jpeg_set_quality builds it for a baseline
    // file) lies nearest the file's: exact for files libjpeg wrote, close for the others.
    int best = 0;
    long bestDistance = 0;
    for (int quality = 1; quality <= 100; ++quality) {
        const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
        long distance = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const long value = std::clamp((kStandardLuminance[i] * scale + 50) / 100, 1L, 255L);
            distance += std::labs(value - job.luminance[i]);
        }
        if (best == 0 || distance <= bestDistance) {
            best = quality;
            bestDistance = distance;
        }
    }
    return best;
}

int JpegOrientation(ImgSource &source)
{
    JpegJob job;
    job.source = &source;
    job.target = JpegTarget::Header;
    return RunJpeg(job) ? job.orientation : 1;
}

} // namespace imglib

int ImgJpegSize(const QString &path, int *width, int *height)
{
    return imglib::ReadFile(path, [&](imglib::ImgSource &source) {
        return imglib::JpegHeaderSize(source, width, height) ? 1 : 0;
    });
}

int ImgJpegQuality(const QString &path)
{
    return imglib::ReadFile(path, imglib::JpegQuality);
}

QImage ImgLoadJpegBitmap(const QString &path)
{
    return imglib::ReadFile(path, imglib::DecodeJpegBitmap);
}

namespace imglib {

namespace {

struct JpegWriteJob
{
    std::FILE *file = nullptr;
    const std::uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int quality = 75;
    bool optimize = true;
    bool progressive = false;
};

bool RunJpegWrite(const JpegWriteJob &job)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegFail;
    errors.pub.output_message = JpegSilent;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, job.file);
    info.image_width = static_cast<JDIMENSION>(job.width);
    info.image_height = static_cast<JDIMENSION>(job.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(job.quality, 1, 100), TRUE);
    info.optimize_coding = job.optimize ? TRUE : FALSE;
    if (job.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(job.width) * 3;
    while (info.next_scanline < info.image_height) {
        // libjpeg does not write through its input rows.
        JSAMPROW row = const_cast<JSAMPROW>(job.pixels + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

} // namespace imglib

int ImgSaveJpeg(const QString &path, const std::uint8_t *pixels, int width, int height, int quality,
    int optimize, int progressive)
{
    if (!pixels || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION
        || height > JPEG_MAX_DIMENSION) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    imglib::FilePtr file = imglib::OpenForWrite(path);
    if (!file)
        return 0;
    imglib::JpegWriteJob job;
    job.file = file.get();
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.quality = quality;
    job.optimize = optimize != 0;
    job.progressive = progressive != 0;
    bool written = imglib::RunJpegWrite(job);
    bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    if (std::fclose(file.release()) != 0)
        flushed = false;
    if (!written || !flushed) {
        // Parameters were checked above: what remains is the file refusing bytes.
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return 0;
    }
    return 1;
}
