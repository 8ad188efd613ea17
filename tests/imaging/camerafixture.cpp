/*
 * Builds camera and phone pictures for the imaging tests and reads them back through outside
 * tools. HEIC and AVIF files come from the heif-enc program or, through HeifPicture, straight from
 * libheif's encoder. DNG files are written directory by directory with libtiff. HeifConvert and
 * DcrawEmu turn files back into QImages by running heif-convert and dcraw_emu. Every external
 * program goes through RunTool. A writer returns its file's path even when a step failed, and
 * leaves that failure to the gtest expectation it raised.
 */
#include "camerafixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <libheif/heif.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

int RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The tool's standard error reaches the test log while its standard output is dropped.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Waits at most 60 000 ms. A process still running then is left to the QProcess destructor,
    // which ends it.
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return -1;
    // A crash counts as -1, like a failed start or a timeout, so callers need only compare the
    // result with 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Writes `picture` as a PNG, then has heif-enc encode it at quality 92 into `name` inside
// `folder`. The name's extension picks HEIC or AVIF.
QString HeifEnc(const TempFolder &folder, const QString &name, const QImage &picture, int thumbnail)
{
    // The source goes into a folder of its own, out of a listing of the folder.
    QDir().mkpath(folder.file(QStringLiteral(".sources")));
    const QString png = folder.file(QStringLiteral(".sources/") + name + QStringLiteral(".png"));
    // RGB888 drops any alpha, so heif-enc gets a plain three-channel source.
    EXPECT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(png));
    const QString path = folder.file(name);
    QStringList arguments {QStringLiteral("-q"), QStringLiteral("92")};
    // For an .avif, -A asks for AVIF, and chroma=422 is passed on as an encoder parameter.
    if (name.endsWith(QLatin1String(".avif"), Qt::CaseInsensitive))
        arguments << QStringLiteral("-A") << QStringLiteral("-p") << QStringLiteral("chroma=422");
    if (thumbnail > 0)
        arguments << QStringLiteral("-t") << QString::number(thumbnail);
    arguments << QStringLiteral("-o") << path << png;
    // The file name goes into the failure message so that a failing fixture is named. The path is
    // returned either way.
    EXPECT_EQ(RunTool(QStringLiteral("heif-enc"), arguments), 0) << name.toStdString();
    return path;
}

QImage HeifConvert(const QString &path)
{
    // The output lies beside the input, e.g. photo.heic gives photo.heic.convert.png.
    const QString png = path + QStringLiteral(".convert.png");
    if (RunTool(QStringLiteral("heif-convert"), {QStringLiteral("--quiet"), path, png}) != 0)
        return {};
    // Converted to RGB32 for comparison. A nonzero exit returns a null image above without reading
    // any PNG.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

namespace {

// Copies `picture` into a new libheif image with one interleaved 8-bit RGB plane. The result is
// null when libheif cannot create the image; otherwise the caller owns it and frees it with
// heif_image_release.
heif_image *HeifPicture(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image *image = nullptr;
    if (heif_image_create(
            rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
            .code
        != heif_error_Ok)
        return nullptr;
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because QImage pads each scanline to four bytes and libheif keeps its own
    // stride. A 5-pixel row holds 15 bytes of colour while QImage spans 16, so only width × 3
    // bytes are copied.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(
            plane + std::size_t(y) * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    return image;
}

} // namespace

QString EncodeHeic(const TempFolder &folder, const QString &name, const QImage &stored,
    int orientation, const QImage &thumbnail)
{
    const QString path = folder.file(name);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
        heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_encoding_options *options = heif_encoding_options_alloc();
    // The orientation goes into the encoding options, which are reused for the thumbnail below, so
    // both images carry the same transform.
    options->image_orientation = heif_orientation(orientation);
    heif_image *image = HeifPicture(stored);
    heif_image_handle *handle = nullptr;
    EXPECT_EQ(
        heif_context_encode_image(context, image, encoder, options, &handle).code, heif_error_Ok);
    if (!thumbnail.isNull()) {
        heif_image *small = HeifPicture(thumbnail);
        heif_image_handle *thumb = nullptr;
        EXPECT_EQ(heif_context_encode_image(context, small, encoder, options, &thumb).code,
            heif_error_Ok);
        // libheif 1.15 takes the thumbnail first, whatever its header's names say.
        EXPECT_EQ(heif_context_assign_thumbnail(context, thumb, handle).code, heif_error_Ok);
        heif_image_handle_release(thumb);
        heif_image_release(small);
    }
    // Written only after the thumbnail is attached, so the file holds both images and the link
    // between them.
    EXPECT_EQ(heif_context_write_to_file(context, QFile::encodeName(path).constData()).code,
        heif_error_Ok);
    // Handles and images are released before the encoder and the context that made them, with the
    // context last.
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return path;
}

namespace {

// Sets the tags for an uncompressed 8-bit RGB preview, marked as a reduced image and stored as one
// strip of the whole height. The caller then writes the rows with WritePreviewRows and closes the
// directory.
void WritePreviewTags(TIFF *tiff, const QImage &preview)
{
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(preview.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(preview.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(preview.height()));
}

void WritePreviewRows(TIFF *tiff, const QImage &preview)
{
    // Must follow WritePreviewTags on the same directory. RGB888 gives the three bytes per pixel
    // those tags declare.
    const QImage rgb = preview.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        TIFFWriteScanline(tiff, const_cast<uchar *>(rgb.constScanLine(y)), uint32_t(y), 0);
}

} // namespace

// IFD0 is written first, then the raw mosaic, then the preview when one is asked for in a SubIFD.
// If TIFFOpen fails, the path is returned with no file behind it.
QString WriteDng(const TempFolder &folder, const QString &name, const DngFixture &dng)
{
    const QString path = folder.file(name);
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(tiff, nullptr);
    if (!tiff)
        return path;
    // There are three layouts. With the preview in IFD0 there is one SubIFD, the raw. With the
    // preview in a SubIFD there are two, raw then preview. With no preview there is one SubIFD,
    // and a 1-pixel picture fills IFD0.
    const bool previewFirst = !dng.preview.isNull() && !dng.previewInSubIfd;
    const int subIfds = 1 + (!dng.preview.isNull() && dng.previewInSubIfd ? 1 : 0);
    static const std::uint8_t kVersion[4] = {1, 4, 0, 0};

    // IFD0: the camera's description and, as most cameras write it, the preview.
    if (previewFirst) {
        WritePreviewTags(tiff, dng.preview);
    } else {
        // A one-pixel stand-in: IFD0 must hold a picture of its own.
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(1));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(1));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    }
    TIFFSetField(tiff, TIFFTAG_MAKE, "Tovicam");
    TIFFSetField(tiff, TIFFTAG_MODEL, "T1");
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Tovicam T1");
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(dng.orientation));
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, kVersion);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, kVersion);
    static const float kMatrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    // An identity matrix and an as-shot neutral of 1 in every channel mean that applying the
    // camera's white balance scales no channel.
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, kMatrix);
    static const float kNeutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, kNeutral);
    // The offsets start at zero, and libtiff fills them in as the next subIfds directories are
    // written. Those directories must therefore follow IFD0 directly and in this order.
    std::vector<toff_t> offsets(std::size_t(subIfds), 0);
    TIFFSetField(tiff, TIFFTAG_SUBIFD, uint16_t(subIfds), offsets.data());
    if (previewFirst) {
        WritePreviewRows(tiff, dng.preview);
    } else {
        std::uint8_t black[3] = {0, 0, 0};
        TIFFWriteScanline(tiff, black, 0, 0);
    }
    EXPECT_TRUE(TIFFWriteDirectory(tiff));

    // The raw data: one colour of the picture per photosite, RGGB.
    const QImage picture = dng.rawPicture.convertToFormat(QImage::Format_RGB32);
    const int width = picture.width();
    const int height = picture.height();
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(0));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(32803)); // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    static const uint16_t kRepeat[2] = {2, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, kRepeat);
    static const std::uint8_t kPattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, kPattern);
    static const float kBlack[1] = {0.0f};
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 1, kBlack);
    static const uint32_t kWhite[1] = {65535};
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, kWhite);
    std::vector<uint16_t> row(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // RGGB: even rows alternate red and green, odd rows green and blue. For example, (3,
            // 1) lies on an odd row and an odd column, so it takes blue.
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            const int value = channel == 0 ? qRed(pixel)
                : channel == 1             ? qGreen(pixel)
                                           : qBlue(pixel);
            // Multiplying by 257 stretches 0…255 exactly over 0…65535: 255 × 257 = 65535, the
            // white level set above, and 0 meets the black level.
            row[std::size_t(x)] = uint16_t(value * 257);
        }
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    EXPECT_TRUE(TIFFWriteDirectory(tiff));

    // Written last, as the second sub-directory counted in subIfds.
    if (!dng.preview.isNull() && dng.previewInSubIfd) {
        WritePreviewTags(tiff, dng.preview);
        WritePreviewRows(tiff, dng.preview);
        EXPECT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
    return path;
}

QImage DcrawEmu(const QString &path)
{
    // dcraw_emu writes <file>.ppm beside the file.
    if (RunTool(QStringLiteral("dcraw_emu"), {QStringLiteral("-w"), path}) != 0)
        return {};
    // Converted to RGB32 like HeifConvert's result. A failed run returns a null image above
    // without looking for the .ppm.
    return QImage(path + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
}
