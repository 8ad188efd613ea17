/*
 * Maps a file's extension, or failing that its path's suffix, to a format, and sends each load or
 * save to the codec for that format. Loads go through LoadAsStored, which checks the file's real
 * type where a codec needs it and fills the caller's width and height only on success;
 * LoadImageFile then tags the result with the file's colour profile. A raw file shows the camera's
 * preview first and is developed only when that preview is too small. Saves go through
 * WriteImageFile, which picks the writer, reduces a GIF's colours beforehand, and hands the write
 * and an optional metadata step to WriteFileReplacing. Lossless JPEG turns apply libjpeg-turbo's
 * perfect transform to the stored bytes and answer NotWhole to any turn that would need trimming.
 */
#include "imaging/imagefile.h"

#include "base/application.h"
#include "base/mediakind.h"
#include "base/strings.h"
#include "imaging/codecs/camera.h"
#include "imaging/codecs/colour.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/metadata.h"
#include "imaging/codecs/orientation.h"
#include "imaging/codecs/pnm.h"
#include "imaging/filereplace.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <turbojpeg.h>

namespace {

// Format::Avif comes only from the save suffix table; an .avif file is loaded as Heif through
// kLoadTable.
enum class Format { None, Jpeg, Png, Bmp, Tiff, Pcx, Pgm, Ppm, Tga, Wmf, Emf, Gif, Webp, Jxl, Svg, Avif, Heif, Raw };

struct Extension
{
    const char *extension; // lower case
    Format format;
};

// Any spelling of the extension counts: cameras write HOLIDAY.JPG, downloads holiday.Jpeg.
Format formatOf(const QString &extension, const Extension *table, std::size_t count)
{
    // The first matching row wins, and the whole extension is compared including its dot, so "jpg"
    // given without a dot matches nothing.
    for (std::size_t i = 0; i < count; ++i) {
        if (extension.compare(QLatin1String(table[i].extension), Qt::CaseInsensitive) == 0)
            return table[i].format;
    }
    return Format::None;
}

// Several spellings map to one format; each entry keeps its leading dot.
constexpr Extension kLoadTable[] = {
    {".jpg", Format::Jpeg},
    {".jpeg", Format::Jpeg},
    {".jpe", Format::Jpeg},
    {".jfif", Format::Jpeg},
    {".bmp", Format::Bmp},
    {".pmp", Format::Bmp},
    {".gif", Format::Gif},
    {".tif", Format::Tiff},
    {".tiff", Format::Tiff},
    {".pcx", Format::Pcx},
    {".png", Format::Png},
    {".wmf", Format::Wmf},
    {".emf", Format::Emf},
    {".tga", Format::Tga},
    {".pgm", Format::Pgm},
    {".ppm", Format::Ppm},
    {".heic", Format::Heif},
    {".heif", Format::Heif},
    {".avif", Format::Heif},
    {".dng", Format::Raw},
    {".cr2", Format::Raw},
    {".cr3", Format::Raw},
    {".nef", Format::Raw},
    {".arw", Format::Raw},
    {".orf", Format::Raw},
    {".rw2", Format::Raw},
    {".raf", Format::Raw},
    {".pef", Format::Raw},
    {".srw", Format::Raw},
};

// HEIF and raw are read, never written: a save to them is refused before anything is touched.
constexpr Extension kSaveTable[] = {
    {".jpg", Format::Jpeg},
    {".jpeg", Format::Jpeg},
    {".jpe", Format::Jpeg},
    {".jfif", Format::Jpeg},
    {".png", Format::Png},
    {".bmp", Format::Bmp},
    {".tif", Format::Tiff},
    {".tiff", Format::Tiff},
    {".pcx", Format::Pcx},
    {".pgm", Format::Pgm},
    {".ppm", Format::Ppm},
    {".tga", Format::Tga},
    {".wmf", Format::Wmf},
    {".emf", Format::Emf},
    {".gif", Format::Gif},
};

// The web's formats came after the four-letter rule: they are known by the path's own suffix,
// in any case, whatever part of it the caller cut as the extension.
struct Suffix
{
    const char *name;
    Format format;
};
constexpr Suffix kLoadSuffixes[] = {
    {"webp", Format::Webp},
    {"jxl", Format::Jxl},
    {"svg", Format::Svg},
    {"svgz", Format::Svg},
};
constexpr Suffix kSaveSuffixes[] = {
    {"webp", Format::Webp},
    {"avif", Format::Avif},
};

template<std::size_t N>
Format formatOfPath(const QString &path, const Suffix (&table)[N])
{
    // QFileInfo::suffix is the text after the last dot, so "photo.svgz" gives "svgz" while
    // "photo.svg.gz" gives "gz", which no table knows.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const Suffix &entry : table) {
        if (suffix == QLatin1String(entry.name))
            return entry.format;
    }
    return Format::None;
}

Format loadFormatOf(const QString &path, const QString &extension)
{
    // The extension table is asked first and the path's suffix only when the extension is unknown,
    // so ".jpg" given with "x.webp" loads as JPEG.
    const Format format = formatOf(extension, kLoadTable, std::size(kLoadTable));
    return format != Format::None ? format : formatOfPath(path, kLoadSuffixes);
}

constexpr qint64 kJpegJunkBytes = 124;
// A raw file's preview is shown in the viewer when it is this wide or high, or a quarter of the
// developed picture.
constexpr int kLeastRawPreview = 640;
constexpr qint64 kCopyBlock = 4096;

// The size operation fills the caller's numbers only when it succeeds.
template<typename SizeFunction>
void readSize(SizeFunction size, const QString &path, int *width, int *height)
{
    // Locals take the codec's output so that a failed size call leaves the caller's numbers as
    // they were; either pointer may be null.
    int w = 0, h = 0;
    if (size(path, &w, &h)) {
        if (width)
            *width = w;
        if (height)
            *height = h;
    }
}

QImage toBitmap(const RgbImage &image)
{
    // A null RgbImage gives a null QImage without calling the converter.
    if (image.isNull())
        return {};
    return ImgRgbToBitmap(image.data(), image.width, image.height);
}

} // namespace

QString MakeJpegRetryCopy(const QString &path)
{
    // Only a regular file, and no more than it held when opened: a FIFO would block here and a
    // link to a device would fill the disk.
    imglib::FilePtr source = imglib::OpenForRead(path);
    if (!source)
        return path;
    struct stat info;
    if (::fstat(::fileno(source.get()), &info) != 0)
        return path;
    // The bytes left to copy once the leading kJpegJunkBytes are dropped: a 10,000-byte file gives
    // 9,876, and a file shorter than that gives zero rather than a negative count.
    qint64 left = std::max<qint64>(0, qint64(info.st_size) - kJpegJunkBytes);
    // The copy goes into the settings' frame folder under one fixed name, so each retry overwrites
    // the last; a separator is added only when the folder lacks one.
    QString copyPath = AppSettings().frame.pathName;
    if (!copyPath.endsWith(QLatin1Char('/')) && !copyPath.endsWith(QDir::separator()))
        copyPath += QLatin1Char('/');
    copyPath += QStringLiteral("~tmp.jpg");
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // When the copy cannot be created, the source is closed, a message about the cache folder
        // is left pending for the application, and the original path is returned for the retry.
        source.reset();
        if (CApplicationState *state = AppState())
            state->m_nPendingMessage = IDS_CACHE_DIRECTORY;
        return path;
    }
    char block[kCopyBlock];
    // The leading bytes are read and dropped; if the file cannot supply them the loop is skipped,
    // the copy stays empty, and its path is still returned.
    if (std::fread(block, 1, kJpegJunkBytes, source.get()) == std::size_t(kJpegJunkBytes)) {
        // Copies at most kCopyBlock bytes at a time and stops at the size fstat reported, even if
        // the file grows meanwhile; a zero-byte read ends the copy early.
        while (left > 0) {
            const std::size_t got = std::fread(
                block, 1, std::size_t(std::min<qint64>(left, kCopyBlock)), source.get());
            if (got == 0)
                break;
            left -= qint64(got);
            if (copy.write(block, qint64(got)) != qint64(got))
                break; // a partial copy is what the retry then reads
        }
    }
    return copyPath;
}

namespace {

// Fills the caller's sizes from a decoded picture.
QImage reported(const RgbImage &image, int *width, int *height)
{
    // The sizes come from the decoded RgbImage, and only once its conversion to a bitmap
    // succeeded.
    QImage bitmap = toBitmap(image);
    if (!bitmap.isNull()) {
        if (width)
            *width = image.width;
        if (height)
            *height = image.height;
    }
    return bitmap;
}

QImage developRaw(const QString &path, int *width, int *height)
{
    int w = 0, h = 0;
    // The raw decoder's own size outputs are discarded; reported() takes the sizes from the
    // developed image instead.
    return reported(ImgLoadRawRgb(path, &w, &h), width, height);
}

} // namespace

bool LoadsAsJpeg(const QString &extension)
{
    // With an empty path the suffix lookup yields None, so only the extension table decides this
    // answer and the next one.
    return loadFormatOf(QString(), extension) == Format::Jpeg;
}

bool LoadsPreviewFirst(const QString &extension)
{
    return loadFormatOf(QString(), extension) == Format::Raw;
}

// ".webp" is accepted here although kSaveTable lacks it, because WriteImageFile finds WebP by the
// path's suffix.
bool CanSaveImageExtension(const QString &extension)
{
    // A WebP is written back as a WebP; AVIF, read through libheif, only ever as a new file.
    return formatOf(extension, kSaveTable, std::size(kSaveTable)) != Format::None
        || extension.compare(QLatin1String(".webp"), Qt::CaseInsensitive) == 0;
}

QImage LoadFullImageFile(const QString &path, const QString &extension, int *width, int *height)
{
    // A raw file skips the preview step of LoadImageFile and is developed in full; every other
    // format loads exactly as LoadImageFile loads it.
    if (loadFormatOf(path, extension) == Format::Raw)
        return developRaw(path, width, height);
    return LoadImageFile(path, extension, width, height);
}

QImage LoadImageForCell(const QString &path, const QString &extension, int cellWidth,
    int cellHeight, int *width, int *height)
{
    int w = 0, h = 0;
    // Only HEIF and raw have a smaller picture sized to the cell; every other format is loaded
    // whole.
    switch (loadFormatOf(path, extension)) {
    case Format::Heif: {
        RgbImage thumbnail = ImgLoadHeifThumbnail(path, cellWidth, cellHeight, &w, &h);
        // With no thumbnail the whole HEIF is decoded through LoadImageFile, which also tags its
        // colour profile.
        if (thumbnail.isNull())
            return LoadImageFile(path, extension, width, height);
        QImage bitmap = toBitmap(thumbnail);
        // The sizes the thumbnail reader wrote to w and h are passed on, and only when the bitmap
        // is not null.
        if (!bitmap.isNull()) {
            if (width)
                *width = w;
            if (height)
                *height = h;
        }
        return bitmap;
    }
    case Format::Raw: {
        RgbImage preview = ImgLoadRawPreview(path, cellWidth, cellHeight, &w, &h);
        // A raw file without a usable preview is developed instead, so the caller still gets a
        // picture.
        if (preview.isNull())
            return developRaw(path, width, height);
        QImage bitmap = toBitmap(preview);
        if (!bitmap.isNull()) {
            if (width)
                *width = w;
            if (height)
                *height = h;
        }
        return bitmap;
    }
    default:
        return LoadImageFile(path, extension, width, height);
    }
}

namespace {

QImage LoadAsStored(const QString &path, const QString &extension, int *width, int *height)
{
    switch (loadFormatOf(path, extension)) {
    case Format::Jpeg: {
        QString used = path;
        // The first attempt reads the file itself; only a null result makes the retry copy and
        // decodes that copy.
        QImage bitmap = ImgLoadJpegBitmap(used);
        if (bitmap.isNull()) {
            used = MakeJpegRetryCopy(path);
            bitmap = ImgLoadJpegBitmap(used);
        }
        // The size is read from whichever file was decoded, which is the copy after a retry; a
        // failure leaves the sizes untouched.
        readSize(ImgJpegSize, used, width, height);
        return bitmap;
    }
    case Format::Bmp: {
        QImage bitmap = ImgLoadBmpBitmap(path);
        readSize(ImgBmpSize, path, width, height);
        return bitmap;
    }
    case Format::Gif: {
        // Here, and for TIFF, WebP, JXL and SVG, the file's content must be of the extension's
        // type, or nothing loads and the sizes stay untouched.
        if (ImgFileType(path) != IMG_TYPE_GIF)
            return {};
        readSize(ImgGifSize, path, width, height);
        // `colour` is passed to the GIF reader by address; its value afterwards is not used here.
        int colour = 0x00FF0000;
        int w = 0, h = 0;
        return toBitmap(ImgLoadGifRgb(path, &w, &h, &colour));
    }
    case Format::Tiff: {
        // A TIFF must also pass FileCanBeOpened, returning zero, before its size is read.
        if (ImgFileType(path) != IMG_TYPE_TIFF || FileCanBeOpened(path) != 0)
            return {};
        readSize(ImgTiffSize, path, width, height);
        int w = 0, h = 0;
        return toBitmap(ImgLoadTiffRgb(path, &w, &h));
    }
    case Format::Pcx: {
        readSize(ImgPcxSize, path, width, height);
        int w = 0, h = 0;
        return toBitmap(ImgLoadPcxRgb(path, &w, &h));
    }
    case Format::Png: {
        readSize(ImgPngSize, path, width, height);
        int w = 0, h = 0;
        return toBitmap(ImgLoadPngRgb(path, &w, &h));
    }
    case Format::Tga: {
        readSize(ImgTgaSize, path, width, height);
        int w = 0, h = 0;
        return toBitmap(ImgLoadTgaRgb(path, &w, &h));
    }
    case Format::Wmf:
    case Format::Emf: {
        int w = 0, h = 0;
        // No separate size call is made for metafiles: the sizes are the renderer's w and h,
        // passed on only when it produced a bitmap.
        QImage bitmap = toBitmap(ImgLoadMetafileRgb(path, &w, &h, 128, 128, 0x00FFFFFF));
        if (!bitmap.isNull()) {
            if (width)
                *width = w;
            if (height)
                *height = h;
        }
        return bitmap;
    }
    case Format::Pgm:
    case Format::Ppm:
        // ReadPnm fills the caller's sizes itself.
        return toBitmap(ReadPnm(path, width, height));
    case Format::Webp: {
        if (ImgFileType(path) != IMG_TYPE_WEBP)
            return {};
        readSize(ImgWebpSize, path, width, height);
        int w = 0, h = 0;
        // WebP decodes straight to a QImage, with no RgbImage step.
        return ImgLoadWebpBitmap(path, &w, &h);
    }
    case Format::Jxl: {
        if (ImgFileType(path) != IMG_TYPE_JXL)
            return {};
        readSize(ImgJxlSize, path, width, height);
        int w = 0, h = 0;
        return toBitmap(ImgLoadJxlRgb(path, &w, &h));
    }
    case Format::Svg: {
        if (ImgFileType(path) != IMG_TYPE_SVG)
            return {};
        // Drawn at its own size (held to a sane number of pixels): the picture's size.
        int w = 0, h = 0;
        QImage bitmap = toBitmap(ImgLoadSvgRgb(path, 0, 0, &w, &h));
        // The reported size is that of the bitmap as drawn.
        if (!bitmap.isNull())
            imglib::StoreSize(width, height, bitmap.width(), bitmap.height());
        return bitmap;
    }
    case Format::Heif: {
        int w = 0, h = 0;
        return reported(ImgLoadHeifRgb(path, &w, &h), width, height);
    }
    case Format::Raw: {
        // The camera's own preview is on screen at once; the development waits until needed.
        // A thumbnail-sized one (or IFD0's stand-in) is no picture for the viewer.
        int w = 0, h = 0;
        // A 1 × 1 cell is asked for; w and h receive what the reader reports, used below as the
        // developed picture's size.
        QImage preview = toBitmap(ImgLoadRawPreview(path, 1, 1, &w, &h));
        // The preview must cover min(640, w / 4) by min(640, h / 4): a 6000 × 4000 picture asks
        // for 640 × 640, a 2000 × 1200 one for 500 × 300.
        if (preview.isNull()
            || !imglib::CoversBox(preview.width(), preview.height(),
                std::min(kLeastRawPreview, w / 4), std::min(kLeastRawPreview, h / 4)))
            return developRaw(path, width, height);
        // An accepted preview is reported at its own size, not at the developed size.
        if (width)
            *width = preview.width();
        if (height)
            *height = preview.height();
        return preview;
    }
    case Format::Avif:
    case Format::None:
        // Avif is never a load format and None is an unknown one: both give a null image and leave
        // the sizes untouched.
        break;
    }
    return {};
}

} // namespace

QImage LoadImageFile(const QString &path, const QString &extension, int *width, int *height)
{
    QImage bitmap = LoadAsStored(path, extension, width, height);
    // The pixels stay the file's; its profile goes with them for the display's conversion.
    if (!bitmap.isNull())
        ImgTagProfile(bitmap, ImgFileIccProfile(path));
    return bitmap;
}

namespace {

// One writer of the table, on the path it is given.
bool writeFormat(Format format, const QString &path, const std::uint8_t *pixels, int width,
    int height, const std::uint8_t *gifIndices, const std::uint32_t *gifPalette, int jpegQuality,
    bool lossless)
{
    // Each writer returns nonzero on success; jpegQuality also sets the WebP and AVIF quality, and
    // lossless matters only for WebP.
    switch (format) {
    case Format::Jpeg:
        return ImgSaveJpeg(path, pixels, width, height, jpegQuality, 1, 0) != 0;
    case Format::Png:
        return ImgSavePng24(path, pixels, width, height, 0.45) != 0;
    case Format::Bmp:
        return ImgSaveBmp24(path, pixels, width, height) != 0;
    case Format::Tiff:
        return ImgSaveTiff(path, pixels, width, height) != 0;
    case Format::Pcx:
        return ImgSavePcx(path, pixels, width, height) != 0;
    case Format::Pgm:
        return WritePgm(path, pixels, width, height) != 0;
    case Format::Ppm:
        return WritePpm(path, pixels, width, height) != 0;
    case Format::Tga:
        return ImgSaveTga(path, pixels, width, height) != 0;
    case Format::Wmf:
        return ImgSaveWmf(path, pixels, width, height, 0) != 0;
    case Format::Emf:
        return ImgSaveEmf(path, pixels, width, height) != 0;
    case Format::Gif:
        // A GIF writes the palette indices and the palette made beforehand, never the RGB pixels.
        return ImgSaveGif8(path, gifIndices, width, height, 0, -1, gifPalette) != 0;
    case Format::Webp:
        return ImgSaveWebp(path, pixels, width, height, jpegQuality, lossless ? 1 : 0) != 0;
    case Format::Avif:
        return ImgSaveAvif(path, pixels, width, height, jpegQuality) != 0;
    case Format::Jxl:
    case Format::Svg:
    case Format::Heif:
    case Format::Raw:
    case Format::None:
        // Formats that are only read write nothing and return false, which WriteFileReplacing
        // reports as WriteFailed.
        break;
    }
    return false;
}

// The message of a failed save: our own codec's, or the text of the cause.
QString saveFailureText(Format format, ReplaceResult result)
{
    // PGM and PPM give their fixed messages whatever the cause.
    if (format == Format::Pgm)
        return QStringLiteral("PGM file cannot be saved");
    if (format == Format::Ppm)
        return QStringLiteral("PPM file cannot be saved");
    switch (result) {
    case ReplaceResult::CannotCreate:
        return ImageErrorText(IMG_ERR_FILE_OPEN);
    case ReplaceResult::WriteFailed:
        return ImageErrorText(ImgLastError());
    case ReplaceResult::SyncFailed:
    case ReplaceResult::CannotReplace:
    case ReplaceResult::Done:
        break;
    }
    // Sync and rename failures (and Done, never passed here) fall back to the generic write error.
    return ImageErrorText(IMG_ERR_FILE_WRITE);
}

} // namespace

// Returns an empty string on success and the message to show otherwise.
QString WriteImageFile(const QString &path, const QString &extension, const std::uint8_t *pixels,
    int width, int height, const FileWriteStep &afterWrite, int jpegQuality, bool lossless)
{
    // The extension table first, then the path's suffix, which is the only way to reach WebP and
    // AVIF.
    Format format = formatOf(extension, kSaveTable, std::size(kSaveTable));
    if (format == Format::None)
        format = formatOfPath(path, kSaveSuffixes);
    // An AVIF save is refused when the AVIF writer is unavailable, before any file is touched.
    if (format == Format::None || (format == Format::Avif && !ImgCanSaveAvif()))
        return LoadString(IDS_CANNOT_SAVE_FORMAT);

    // GIF: the colours are reduced to a palette first; a failure there writes nothing.
    std::vector<std::uint8_t> gifIndices;
    std::array<std::uint32_t, 256> gifPalette {};
    if (format == Format::Gif) {
        // Checked here because the quantiser runs before any file is created.
        if (!pixels || width <= 0 || height <= 0)
            return ImageErrorText(IMG_ERR_BAD_PARAM);
        try {
            // The size is multiplied in size_t so a large picture cannot overflow int, and a
            // failed allocation becomes an out-of-memory message instead of an exception.
            gifIndices.resize(std::size_t(width) * std::size_t(height) * 3);
        } catch (const std::bad_alloc &) {
            return ImageErrorText(IMG_ERR_MEMORY);
        }
        if (!ImgQuantize256(pixels, gifIndices.data(), width, height, 256, gifPalette.data()))
            return ImageErrorText(ImgLastError());
    }

    // The old file is replaced only by a complete new one. A failed GIF write is reported like
    // every other writer's.
    const ReplaceResult result = WriteFileReplacing(
        path,
        [&](const QString &written) {
            // The lambda uses locals of this function by reference, and they live until
            // WriteFileReplacing returns.
            return writeFormat(format, written, pixels, width, height, gifIndices.data(),
                gifPalette.data(), jpegQuality, lossless);
        },
        afterWrite);
    // Done yields the empty string that callers take as success.
    if (result == ReplaceResult::Done)
        return QString();
    return saveFailureText(format, result);
}

bool SaveImageFile(const QString &path, const QString &extension, const std::uint8_t *pixels,
    int width, int height, const FileWriteStep &afterWrite)
{
    // Only a GIF save shows the wait cursor.
    const bool gif = formatOf(extension, kSaveTable, std::size(kSaveTable)) == Format::Gif;
    std::optional<CWaitCursor> wait;
    if (gif)
        wait.emplace();
    const QString failure = WriteImageFile(path, extension, pixels, width, height, afterWrite);
    if (failure.isEmpty())
        return true;
    // The wait cursor is ended first, so the message box is not shown under it.
    wait.reset();
    AfxMessageBox(failure);
    return false;
}

bool SaveImageFile(const QString &path, const QString &extension, const RgbImage &image,
    const FileWriteStep &afterWrite)
{
    // Passes the image's data and size to the pixel overload, with the same metadata step.
    return SaveImageFile(path, extension, image.data(), image.width, image.height, afterWrite);
}

QString ImageErrorText(int code)
{
    // Codes 15 and 19, and any code outside 0 to 26, get the generic text: 19 gives "Error #19".
    switch (code) {
    case 0:
        return QStringLiteral("No error");
    case 1:
        return QStringLiteral("Error : out of memory");
    case 2:
        return QStringLiteral("Error on file open");
    case 3:
        return QStringLiteral("Error on file read");
    case 4:
        return QStringLiteral("Error on file write");
    case 5:
        return QStringLiteral("Bad user param");
    case 6:
        return QStringLiteral("Bad BMP file");
    case 7:
        return QStringLiteral("We don't do RLE BMP files");
    case 8:
        return QStringLiteral("Bad GIF file");
    case 9:
        return QStringLiteral("Bad jpg file");
    case 10:
        return QStringLiteral("Device error");
    case 11:
        return QStringLiteral("GetDIBits error");
    case 12:
        return QStringLiteral("No GIF support..");
    case 13:
        return QStringLiteral("Resource Not Found");
    case 14:
        return QStringLiteral("Operation cancelled by callback");
    case 16:
        return QStringLiteral("Internal PNG creation error - possibly bad params");
    case 17:
        return QStringLiteral("Internal ImgDLL error");
    case 18:
        return QStringLiteral("Font creation error");
    case 20:
        return QStringLiteral("Bad TIF file");
    case 21:
        return QStringLiteral("Bad WebP file");
    case 22:
        return QStringLiteral("Bad JXL file");
    case 23:
        return QStringLiteral("Bad SVG file");
    case 24:
        return QStringLiteral("No AVIF support..");
    case 25:
        return QStringLiteral("Bad HEIF file");
    case 26:
        return QStringLiteral("Bad raw file");
    default:
        return QStringLiteral("Error #%1").arg(code);
    }
}

namespace {

// The transform that lays the stored picture as the total turn says.
int TransformOf(const imglib::PlaneTurn &turn)
{
    // The total turn is given as an EXIF orientation value; values 2 to 8 map to the libjpeg-turbo
    // operation that lays the stored picture that way, and 1 or any other value needs none.
    switch (imglib::OrientationOfTurn(turn)) {
    case 2:
        return TJXOP_HFLIP;
    case 3:
        return TJXOP_ROT180;
    case 4:
        return TJXOP_VFLIP;
    case 5:
        return TJXOP_TRANSPOSE;
    case 6:
        return TJXOP_ROT90;
    case 7:
        return TJXOP_TRANSVERSE;
    case 8:
        return TJXOP_ROT270;
    default:
        return TJXOP_NONE;
    }
}

// Whether the transform moves whole blocks only: an edge of partial blocks that would end up
// on the left or at the top cannot move losslessly (libjpeg's rule for a perfect transform).
bool TurnsWholeBlocks(int transform, int width, int height, int blockWidth, int blockHeight)
{
    // A block size of zero counts as not whole. With 16 × 16 blocks a 641 × 481 picture has 641 %
    // 16 = 1 and 481 % 16 = 1, so only none and transpose pass; a 640 × 480 picture passes every
    // transform.
    const bool wholeAcross = blockWidth > 0 && width % blockWidth == 0;
    const bool wholeDown = blockHeight > 0 && height % blockHeight == 0;
    switch (transform) {
    case TJXOP_HFLIP:
    case TJXOP_ROT270:
        return wholeAcross;
    case TJXOP_VFLIP:
    case TJXOP_ROT90:
        return wholeDown;
    case TJXOP_TRANSVERSE:
    case TJXOP_ROT180:
        return wholeAcross && wholeDown;
    default: // none, transpose
        return true;
    }
}

struct TurboHandle
{
    // tjInitTransform may give null; the caller checks handle before use, and the destructor frees
    // it only when set.
    tjhandle handle = tjInitTransform();
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

} // namespace

FileWriteStep KeepMetadataFrom(const QString &sourcePath, int width, int height)
{
    // Captures by value, so the step may run after this call returns; it returns true in every
    // case, so copying metadata never fails the save it follows.
    return [sourcePath, width, height](const QString &written) {
        // Exiv2 0.27 leaves a WebP's profile out: its chunks are put in through libwebpmux.
        if (ImgFileType(written) == IMG_TYPE_WEBP) {
            const QByteArray icc = ImgFileIccProfile(sourcePath);
            const QByteArray exif = ExifBlockFrom(sourcePath, width, height);
            // WebP chunks are added only when the source has a profile or an Exif block to give.
            if (!icc.isEmpty() || !exif.isEmpty())
                ImgWebpAddChunks(written, icc, exif);
            return true;
        }
        CopyImageMetadata(sourcePath, written, width, height);
        return true;
    };
}

bool SavesAsImage(const QString &extension)
{
    return formatOf(extension, kSaveTable, std::size(kSaveTable)) != Format::None;
}

bool SavesAsJpeg(const QString &extension)
{
    return formatOf(extension, kSaveTable, std::size(kSaveTable)) == Format::Jpeg;
}

LosslessRotation SaveRotatedJpegLossless(
    const QString &sourcePath, const QString &targetPath, int quarterTurns)
{
    std::vector<std::uint8_t> source;
    // An unreadable or empty source fails, as does one larger than ULONG_MAX bytes, since
    // turbojpeg takes sizes as unsigned long.
    if (!imglib::ReadWholeFile(sourcePath, source) || source.empty()
        || source.size() > std::size_t(ULONG_MAX))
        return LosslessRotation::Failed;
    // The picture as the camera stored it, made upright, then turned as the user asked.
    const int orientation = ImgFileOrientation(sourcePath);
    // The turn to stand the stored picture upright and the user's quarter turns are combined
    // first, so a single transform does both.
    const imglib::PlaneTurn turn
        = imglib::UprightTurn(orientation).then(imglib::QuarterTurns(quarterTurns));

    TurboHandle turbo;
    if (!turbo.handle)
        return LosslessRotation::Failed;
    // Only a perfect transform: trimming would cut off the partial edge blocks (a 641 × 481
    // picture would lose 15 columns on a turn), which no save may do.
    int storedWidth = 0, storedHeight = 0, storedSampling = 0, storedColours = 0;
    // The sampling value indexes the MCU size tables, so anything outside 0 to TJ_NUMSAMP − 1 is
    // refused before it is used.
    if (tjDecompressHeader3(turbo.handle, source.data(), static_cast<unsigned long>(source.size()),
            &storedWidth, &storedHeight, &storedSampling, &storedColours)
            != 0
        || storedSampling < 0 || storedSampling >= TJ_NUMSAMP)
        return LosslessRotation::Failed;
    // NotWhole is returned before anything is written, so the target stays as it was.
    if (!TurnsWholeBlocks(TransformOf(turn), storedWidth, storedHeight, tjMCUWidth[storedSampling],
            tjMCUHeight[storedSampling]))
        return LosslessRotation::NotWhole;
    QByteArray bytes;
    tjtransform transform {};
    transform.op = TransformOf(turn);
    transform.options = TJXOPT_PERFECT;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // A single transform, with turbojpeg allocating the output; tjFree releases it whether or not
    // its bytes were kept.
    const int result = tjTransform(turbo.handle, source.data(),
        static_cast<unsigned long>(source.size()), 1, &out, &outSize, &transform, 0);
    if (result == 0 && out && outSize > 0)
        bytes = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    tjFree(out);
    if (bytes.isEmpty())
        return LosslessRotation::Failed;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // The new header is read for the size after the turn, which a quarter turn swaps; the metadata
    // copy is given that size.
    if (tjDecompressHeader3(turbo.handle,
            reinterpret_cast<const unsigned char *>(bytes.constData()),
            static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colourspace)
        != 0)
        return LosslessRotation::Failed;
    // The markers came along as they were: orientation, sizes and thumbnail are put right.
    CopyImageMetadataInto(sourcePath, bytes, width, height);
    // The complete bytes replace the target only through WriteFileReplacing, and the step fails
    // unless the open, the full write and the flush all succeed.
    const ReplaceResult written = WriteFileReplacing(targetPath, [&bytes](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    });
    if (written != ReplaceResult::Done)
        return LosslessRotation::Failed;
    return LosslessRotation::Done;
}
