// Photographs kept whole: pictures shown upright by their camera orientation, metadata carried
// over when a picture is saved again, and damaged metadata that stops neither.

#include "photofixture.h"

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/metadata.h"
#include "imaging/imagefile.h"
#include "support/bytewriter.h"
#include "support/memoryuse.h"
#include "support/test_support.h"
#include "thumbnails/thumbbuild.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <array>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// The ICC profile of a saved file as the format's own library reads it (not Exiv2), and the
// name a PNG gives it; empty when that library finds none or rejects the file's chunk.
struct ReadProfile
{
    QByteArray profile;
    std::string pngName;
    std::string warning; // what libpng complained of
};

void PngFailed(png_structp png, png_const_charp)
{
    std::longjmp(png_jmpbuf(png), 1);
}

// Warnings are collected rather than printed, so a test can require none; a null text is recorded
// as "?". The ReadProfile is reached through the error pointer passed to png_create_read_struct.
void PngWarned(png_structp png, png_const_charp text)
{
    static_cast<ReadProfile *>(png_get_error_ptr(png))->warning += text ? text : "?";
}

// png_read_info reads the chunks up to the image data, where iCCP must sit, so no pixels are
// decoded. On a libpng error the jump lands in the else branch, which appends "(failed)" and
// leaves the profile empty.
ReadProfile ProfileOfPng(const QString &path)
{
    ReadProfile result;
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result, PngFailed, PngWarned);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep data = nullptr;
        png_uint_32 length = 0;
        // The flag comes back only when libpng kept an iCCP chunk. A chunk it rejects is dropped,
        // and any warning it gives ends up in result.warning.
        if (png_get_iCCP(png, info, &name, &compression, &data, &length) == PNG_INFO_iCCP) {
            result.profile = QByteArray(reinterpret_cast<const char *>(data), int(length));
            result.pngName = name ? name : "";
        }
    } else {
        result.warning += "(failed)";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

// jpeg_read_icc_profile allocates its result with malloc. The buffer is freed here whether or not
// a profile was found, since free accepts the null pointer left when none was.
ReadProfile ProfileOfJpeg(const QString &path)
{
    ReadProfile result;
    ReadJpegHeader(path, [&result](jpeg_decompress_struct &info) {
        JOCTET *data = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(&info, &data, &length))
            result.profile = QByteArray(reinterpret_cast<const char *>(data), int(length));
        std::free(data);
    });
    return result;
}

ReadProfile ProfileOfTiff(const QString &path)
{
    ReadProfile result;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return result;
    uint32_t length = 0;
    void *data = nullptr;
    // This call fills a count and a pointer into libtiff's own storage, so the bytes are copied
    // before TIFFClose releases it.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) && data)
        result.profile = QByteArray(static_cast<const char *>(data), int(length));
    TIFFClose(tiff);
    return result;
}

// Chosen by the saved file's extension: .png and .tif go to their own libraries, and anything else
// is read as JPEG.
ReadProfile ProfileOf(const QString &path)
{
    if (path.endsWith(QLatin1String(".png")))
        return ProfileOfPng(path);
    if (path.endsWith(QLatin1String(".tif")))
        return ProfileOfTiff(path);
    return ProfileOfJpeg(path);
}

// Each block's middle pixel in a picture drawn at (x, y) with the upright size.
void ExpectUpright(const QImage &image, int x, int y)
{
    ASSERT_FALSE(image.isNull());
    for (int b = 0; b < 4; ++b) {
        // Block b sits in column b % 2 and row b / 2, as in Upright. Its middle is a quarter of
        // the width and height in from its corner. For example, block 3 of a picture at (0, 0) is
        // sampled at (36, 24).
        const int px = x + (b % 2) * kWidth / 2 + kWidth / 4;
        const int py = y + (b / 2) * kHeight / 2 + kHeight / 4;
        const QRgb got = image.pixel(px, py), want = kBlocks[std::size_t(b)];
        // The three channel differences added together may reach 24, which leaves room for JPEG's
        // loss around the blocks' flat colours.
        EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want))
                + std::abs(qBlue(got) - qBlue(want)),
            24)
            << "block " << b << " at " << px << "," << py;
    }
}

TEST(PhotoOrientation, EveryOrientationIsShownUprightInTheViewerAndTheThumbnail)
{
    TempFolder folder;
    CellStyle style; // 70 × 70 in an 80 × 80 cell: the 48 × 32 picture is drawn as it is
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const QString path = CameraJpeg(folder, orientation, QStringLiteral("photo.jpg"));
        // The tag is read back before any pixels, so a failure tells a wrong tag apart from a
        // wrong turn.
        EXPECT_EQ(ImgFileOrientation(path), orientation);

        int w = 0, h = 0;
        const QImage viewer = LoadImageFile(path, QStringLiteral(".jpg"), &w, &h);
        EXPECT_EQ(QSize(w, h), QSize(kWidth, kHeight));
        EXPECT_EQ(viewer.size(), QSize(kWidth, kHeight));
        ExpectUpright(viewer, 0, 0);

        // The builder's step, on a worker as in the program: the reduced decode and the cell.
        ThumbnailJob job;
        job.index = 0;
        job.picturePath = path;
        job.extension = QStringLiteral(".jpg");
        job.kind = MediaKindImage;
        // The 48 × 32 picture must appear upright and centred in the 80 × 80 cell, starting at
        // ((80 − 48) / 2, (80 − 32) / 2) = (16, 24).
        const ThumbnailCell cell = BuildThumbnailCell(job, style, true);
        ASSERT_TRUE(cell.success);
        EXPECT_EQ(QSize(cell.width, cell.height), QSize(kWidth, kHeight)); // the tool-tip's size
        ExpectUpright(cell.cell, (80 - kWidth) / 2, (80 - kHeight) / 2);

        // The reduced decode of a large picture picks its scale for the upright box.
        int fw = 0, fh = 0;
        // fw and fh come back as the upright full size. A result wider than tall shows the turn
        // was applied to the scaled decode too.
        const RgbImage scaled = ImgLoadScaled(path, 12, 8, &fw, &fh);
        EXPECT_EQ(QSize(fw, fh), QSize(kWidth, kHeight));
        EXPECT_GT(scaled.width, scaled.height);
    }
}

// TIFF files get the orientation tag through Exiv2 after ImgSaveTiff. For all eight orientations,
// ImgTiffSize must report the upright 48 × 32 and the loaded picture must be upright.
TEST(PhotoOrientation, TiffOrientationTurnsThePictureUpright)
{
    TempFolder folder;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const RgbImage stored = ToRgb(Stored(orientation));
        const QString path = folder.file(QStringLiteral("photo.tif"));
        ASSERT_EQ(ImgSaveTiff(path, stored.data(), stored.width, stored.height), 1);
        SetExif(path, [&](Exiv2::Image &image) {
            image.exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
        });
        int w = 0, h = 0;
        EXPECT_EQ(ImgTiffSize(path, &w, &h), 1);
        EXPECT_EQ(QSize(w, h), QSize(kWidth, kHeight));
        ExpectUpright(LoadImageFile(path, QStringLiteral(".tif"), &w, &h), 0, 0);
    }
}

// ---- Metadata carried over. ----

struct SaveCase
{
    const char *source; // extension of the camera's file
    const char *target; // extension of the file saved
};

// For each source and target pair, camera metadata with orientation 6 is added. The file is loaded
// upright, turned once by ImgRotate and saved in the target format. CopyImageMetadata must carry
// make, model, date, GPS, XMP, IPTC and ICC across, set both orientation tags to 1, and give pixel
// dimensions of the turned 32 × 48.
TEST(PhotoMetadata, SaveAfterRotateKeepsTheCameraDataAndResetsTheOrientation)
{
    const SaveCase cases[] = {{".jpg", ".jpg"}, {".jpg", ".png"}, {".jpg", ".tif"},
        {".png", ".png"}, {".tif", ".tif"}, {".tif", ".jpg"}};
    TempFolder folder;
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        // Stored turned a quarter (orientation 6), as a phone held upright stores it. PNG
        // pictures are shown as stored, whatever their tag says: that one is stored upright.
        const bool png = QLatin1String(c.source) == QLatin1String(".png");
        const RgbImage stored = ToRgb(Stored(png ? 1 : 6));
        const QString source = folder.file(QStringLiteral("camera") + QLatin1String(c.source));
        if (QLatin1String(c.source) == QLatin1String(".jpg"))
            ASSERT_EQ(ImgSaveJpeg(source, stored.data(), stored.width, stored.height, 95, 1, 0), 1);
        else if (QLatin1String(c.source) == QLatin1String(".png"))
            ASSERT_EQ(ImgSavePng24(source, stored.data(), stored.width, stored.height, 0.45), 1);
        else
            ASSERT_EQ(ImgSaveTiff(source, stored.data(), stored.width, stored.height), 1);
        AddCameraMetadata(source, 6);

        // Shown upright, turned once more by the user, saved.
        int w = 0, h = 0;
        const QImage shown = LoadImageFile(source, QLatin1String(c.source), &w, &h);
        ASSERT_FALSE(shown.isNull());
        RgbImage pixels = ToRgb(shown);
        ASSERT_EQ(ImgRotate(pixels.data(), pixels.width, pixels.height, 0), 1);
        // ImgRotate turns the buffer in place but leaves the width and height to the caller, hence
        // the swap: 48 × 32 becomes 32 × 48.
        std::swap(pixels.width, pixels.height);
        const QString target = folder.file(QStringLiteral("saved") + QLatin1String(c.target));
        SaveImageFile(target, QLatin1String(c.target), pixels);
        // The turned size is passed so the pixel dimension tags describe the file written, not the
        // camera's 48 × 32.
        ASSERT_TRUE(CopyImageMetadata(source, target, pixels.width, pixels.height));

        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(QFile::encodeName(target).toStdString());
        image->readMetadata();
        EXPECT_EQ(ExifText(*image, "Exif.Image.Make"), "Tovicam");
        EXPECT_EQ(ExifText(*image, "Exif.Image.Model"), "T-1000");
        EXPECT_EQ(ExifText(*image, "Exif.Photo.DateTimeOriginal"), "2024:05:17 10:11:12");
        EXPECT_EQ(ExifText(*image, "Exif.GPSInfo.GPSLatitude"), "48/1 51/1 2405/100");
        EXPECT_EQ(ExifText(*image, "Exif.GPSInfo.GPSLatitudeRef"), "N");
        EXPECT_EQ(ExifText(*image, "Exif.Image.Orientation"), "1");
        EXPECT_EQ(ExifText(*image, "Exif.Photo.PixelXDimension"), std::to_string(kHeight));
        EXPECT_EQ(ExifText(*image, "Exif.Photo.PixelYDimension"), std::to_string(kWidth));
        const auto title = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title"));
        ASSERT_NE(title, image->xmpData().end());
        EXPECT_NE(title->toString().find("Harbour"), std::string::npos);
        const auto xmpOrientation = image->xmpData().findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        ASSERT_NE(xmpOrientation, image->xmpData().end());
        EXPECT_EQ(xmpOrientation->toString(), "1");
        const auto caption = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        ASSERT_NE(caption, image->iptcData().end());
        EXPECT_EQ(caption->toString(), "Boats at dawn");
        ASSERT_TRUE(image->iccProfileDefined());
        // The profile must come back byte for byte, compared with a freshly built IccProfile.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(image->iccProfile()->pData_),
                      int(image->iccProfile()->size_)),
            IccProfile());
        // Other programs read the profile too: a PNG's is named (1 to 79 bytes).
        const ReadProfile read = ProfileOf(target);
        EXPECT_EQ(read.profile, IccProfile());
        // An empty warning means libpng took the chunk without complaint. The TIFF and JPEG
        // readers never write this field.
        EXPECT_EQ(read.warning, "");
        if (QLatin1String(c.target) == QLatin1String(".png")) {
            EXPECT_GE(read.pngName.size(), 1u);
            EXPECT_LE(read.pngName.size(), 79u);
        }

        // The saved file shows the picture as it was saved, the right way up.
        int sw = 0, sh = 0;
        const QImage back = LoadImageFile(target, QLatin1String(c.target), &sw, &sh);
        EXPECT_EQ(QSize(sw, sh), QSize(kHeight, kWidth));
        EXPECT_EQ(back.size(), QSize(kHeight, kWidth));
        EXPECT_EQ(ImgFileOrientation(target), 1);
    }
}

// CopyImageMetadata returns false and leaves the target's bytes alone when the source has nothing
// to give: a JPEG without metadata, a missing file, or a directory.
TEST(PhotoMetadata, NothingToCarryLeavesTheFileAsWritten)
{
    TempFolder folder;
    const RgbImage pixels = ToRgb(Upright());
    const QString bare = folder.file(QStringLiteral("bare.jpg"));
    ASSERT_EQ(ImgSaveJpeg(bare, pixels.data(), kWidth, kHeight, 90, 1, 0), 1);
    const QString target = folder.file(QStringLiteral("out.png"));
    ASSERT_EQ(ImgSavePng24(target, pixels.data(), kWidth, kHeight, 0.45), 1);
    const QByteArray before = ReadAll(target);
    for (const QString &source :
        {bare, folder.file(QStringLiteral("missing.jpg")), folder.path()}) {
        EXPECT_FALSE(CopyImageMetadata(source, target, kWidth, kHeight));
        EXPECT_EQ(ReadAll(target), before);
    }
    // A format without metadata (BMP) takes none, and stays a picture.
    const QString camera = CameraJpeg(folder, 6, QStringLiteral("camera.jpg"));
    const QString bmp = folder.file(QStringLiteral("out.bmp"));
    ASSERT_EQ(ImgSaveBmp24(bmp, pixels.data(), kWidth, kHeight), 1);
    const QByteArray bmpBefore = ReadAll(bmp);
    // Even a source carrying camera tags gives a BMP nothing, and the file's bytes confirm it was
    // not rewritten.
    EXPECT_FALSE(CopyImageMetadata(camera, bmp, kWidth, kHeight));
    EXPECT_EQ(ReadAll(bmp), bmpBefore);
}

// ---- Damaged or lying metadata. ----

// An EXIF APP1 segment with one directory entry, put right after the JPEG's start marker.
QByteArray JpegWithExifEntry(
    const QByteArray &jpeg, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
{
    // "II" marks a little-endian TIFF block. The first directory starts at offset 8 and holds one
    // entry of tag, type, count and value. The final zero ends the directory chain.
    QByteArray tiff("II*\0", 4);
    Put32(tiff, 8);
    Put16(tiff, 1);
    Put16(tiff, tag);
    Put16(tiff, type);
    Put32(tiff, count);
    Put32(tiff, value);
    Put32(tiff, 0);
    // The body is 6 + 26 = 32 bytes. The segment length counts its own two bytes, giving 34,
    // written high byte then low.
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8));
    segment.append(char((body.size() + 2) & 0xFF));
    // The segment goes right after the two-byte start marker, ahead of the writer's own segments.
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

// CRC-32 with the reflected polynomial, as PNG chunks carry it over their type and data. The table
// is built once, on the first call.
std::uint32_t Crc32(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ std::uint8_t(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A PNG with an XMP packet of `bytes` bytes (one huge property) before its image data.
QByteArray PngWithXmp(const QByteArray &png, qsizetype bytes)
{
    const QByteArray head = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                            "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                            "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<dc:format>";
    const QByteArray tail = "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>"
                            "<?xpacket end=\"w\"?>";
    // iTXt data: the keyword and its zero, a compression flag and a method (both zero), then an
    // empty language tag and an empty translated keyword, each ended by a zero. The 17 characters
    // plus these 5 zeros make the 22 bytes.
    QByteArray data = QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + head;
    // The filler makes head, filler and tail exactly bytes long, so bytes must be at least head
    // plus tail.
    data.append(QByteArray(bytes - head.size() - tail.size(), 'x'));
    data.append(tail);
    const QByteArray typed = QByteArray("iTXt") + data;
    QByteArray chunk;
    // The length counts the data only. The CRC covers type and data. Both are written big-endian.
    chunk.append(char(data.size() >> 24)).append(char(data.size() >> 16));
    chunk.append(char(data.size() >> 8)).append(char(data.size()));
    chunk.append(typed);
    const std::uint32_t crc = Crc32(typed);
    chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    // 8 signature bytes plus the 25 of IHDR (length 4, type 4, data 13, CRC 4), so the XMP chunk
    // comes right after IHDR.
    const qsizetype afterHeader = 8 + 25; // signature, IHDR
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

TEST(PhotoMetadata, DamagedOrLyingMetadataIsIgnored)
{
    TempFolder folder;
    // Stored(6) is 32 × 48, and every case must load at that size without a turn.
    const RgbImage stored = ToRgb(Stored(6));
    const QString clean = folder.file(QStringLiteral("clean.jpg"));
    ASSERT_EQ(ImgSaveJpeg(clean, stored.data(), stored.width, stored.height, 95, 1, 0), 1);
    const QByteArray jpeg = ReadAll(clean);
    const QString cleanPng = folder.file(QStringLiteral("clean.png"));
    ASSERT_EQ(ImgSavePng24(cleanPng, stored.data(), stored.width, stored.height, 0.45), 1);

    struct Case
    {
        const char *name;
        QString file;
    };
    const Case cases[] = {
        // The orientation entry claims 256 M values, far past the end of the block.
        {"tag count past the end",
            folder.write(QStringLiteral("count.jpg"),
                JpegWithExifEntry(jpeg, 0x0112, 3, 0x10000000u, 0x1000))},
        {"orientation 9",
            folder.write(QStringLiteral("nine.jpg"), JpegWithExifEntry(jpeg, 0x0112, 3, 1, 9))},
        {"64 MB XMP packet",
            folder.write(QStringLiteral("xmp.png"), PngWithXmp(ReadAll(cleanPng), 64 << 20))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString extension = c.file.right(4);
        EXPECT_EQ(ImgFileOrientation(c.file), 1);
        // Shown as stored, not turned.
        int w = 0, h = 0;
        const QImage shown = LoadImageFile(c.file, extension, &w, &h);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(QSize(w, h), QSize(stored.width, stored.height));
        EXPECT_EQ(ToRgb(shown).width, stored.width);
        // A save of it goes through and gives a picture; nothing of the lie comes along.
        const QString target = folder.file(QStringLiteral("saved") + extension);
        SaveImageFile(target, extension, stored);
        // The return value is not checked. Only the outcome counts: the saved file still loads,
        // keeps orientation 1 and stays under 1 MB, so the 64 MB packet was not carried along.
        CopyImageMetadata(c.file, target, stored.width, stored.height);
        EXPECT_FALSE(LoadImageFile(target, extension, &w, &h).isNull());
        EXPECT_EQ(ImgFileOrientation(target), 1);
        EXPECT_LT(QFileInfo(target).size(), 1 << 20);
    }
}

// ---- Lossless rotation. ----

TEST(PhotoLosslessRotation, TurnsBlockForBlockAsJpegtranDoes)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("jpegtran")).isEmpty())
        << "jpegtran (libjpeg-turbo-progs) is needed";
    TempFolder folder;
    // The expected transform is the stored orientation's correction followed by the user's quarter
    // turns; −1 and 5 act as 3 and 1. For example, orientation 6 with one turn equals "-rotate
    // 180", and orientation 3 with two turns cancels out, so jpegtran only copies.
    struct Case
    {
        int storedOrientation;
        int quarterTurns;
        const char *jpegtran; // the same transform of the stored picture
    } cases[] = {{1, 1, "-rotate 90"}, {1, 2, "-rotate 180"}, {1, 3, "-rotate 270"},
        {1, -1, "-rotate 270"}, {1, 5, "-rotate 90"}, {6, 0, "-rotate 90"}, {6, 1, "-rotate 180"},
        {8, -1, "-rotate 180"}, {2, 0, "-flip horizontal"}, {5, 0, "-transpose"},
        {7, 1, "-flip vertical"}, {3, 2, "-copy none"}};
    // 64 × 48 is a whole number of 16 × 16 blocks (4 × 3), so every case must give Done and
    // jpegtran's -perfect cannot refuse.
    const RgbImage picture = ToRgb(Upright().scaled(64, 48));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << "orientation " << c.storedOrientation << ", turns " << c.quarterTurns);
        const QString source = folder.file(QStringLiteral("camera.jpg"));
        ASSERT_EQ(ImgSaveJpeg(source, picture.data(), 64, 48, 90, 1, 0), 1);
        AddCameraMetadata(source, c.storedOrientation);
        const QString target = folder.file(QStringLiteral("turned.jpg"));
        ASSERT_EQ(SaveRotatedJpegLossless(source, target, c.quarterTurns), LosslessRotation::Done);

        const QImage ours = ImgLoadJpegBitmap(target);
        const QImage theirs
            = Jpegtran(source, QLatin1String(c.jpegtran), folder.file(QStringLiteral("ref.jpg")));
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(ours, theirs); // decoded pixels identical: the same coefficients

        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(QFile::encodeName(target).toStdString());
        image->readMetadata();
        EXPECT_EQ(ExifText(*image, "Exif.Image.Make"), "Tovicam");
        EXPECT_EQ(ExifText(*image, "Exif.Photo.DateTimeOriginal"), "2024:05:17 10:11:12");
        EXPECT_EQ(ExifText(*image, "Exif.Image.Orientation"), "1");
        // The pixel dimension tag follows the width of the turned picture.
        EXPECT_EQ(ExifText(*image, "Exif.Photo.PixelXDimension"), std::to_string(ours.width()));
        EXPECT_TRUE(image->iccProfileDefined());
    }
}

TEST(PhotoLosslessRotation, PartialEdgeBlocksAreNeverCutAndFailuresReplaceNothing)
{
    TempFolder folder;
    // 4:2:0 blocks are 16 × 16. A turn is lossless only when the edge of partial blocks ends
    // up at the right or the bottom; otherwise nothing is written.
    const struct
    {
        int width, height, quarterTurns;
        LosslessRotation result;
    } cases[] = {{64, 40, 1, LosslessRotation::NotWhole}, {64, 40, 2, LosslessRotation::NotWhole},
        {64, 40, -1, LosslessRotation::Done}, {40, 64, 1, LosslessRotation::Done},
        {641, 481, 1, LosslessRotation::NotWhole}, {641, 481, -1, LosslessRotation::NotWhole},
        {640, 480, 1, LosslessRotation::Done}, {640, 480, 2, LosslessRotation::Done}};
    // A target that exists beforehand. Every refused or failed rotation must leave its bytes as
    // they were.
    const QString target = folder.write(QStringLiteral("existing.jpg"), "earlier file");
    // 64 × 40 leaves half a block row at the bottom. A clockwise turn moves it to the left and a
    // half turn moves it to the top, so both are refused, while −1 moves it to the right. 641 ×
    // 481 has partial blocks on both edges, so any quarter turn puts one at the left or the top.
    for (const auto &c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.width << " x " << c.height << ", turns " << c.quarterTurns);
        const RgbImage picture = ToRgb(Upright().scaled(c.width, c.height));
        const QString source = folder.file(QStringLiteral("odd.jpg"));
        ASSERT_EQ(ImgSaveJpeg(source, picture.data(), c.width, c.height, 90, 1, 0), 1);
        const QString turned = folder.file(QStringLiteral("turned.jpg"));
        // Removed first, so a file left by an earlier case cannot pass the check that nothing was
        // written.
        QFile::remove(turned);
        EXPECT_EQ(SaveRotatedJpegLossless(source, turned, c.quarterTurns), c.result);
        if (c.result != LosslessRotation::Done) {
            EXPECT_FALSE(QFileInfo::exists(turned));
            EXPECT_EQ(SaveRotatedJpegLossless(source, target, c.quarterTurns), c.result);
            EXPECT_EQ(ReadAll(target), QByteArray("earlier file"));
            continue;
        }
        // Every pixel came along.
        int w = 0, h = 0;
        EXPECT_EQ(ImgJpegSize(turned, &w, &h), 1);
        // Odd quarter turns swap width and height. In C++, −1 % 2 is −1, not 0, so −1 also counts
        // as odd.
        const bool across = c.quarterTurns % 2 != 0;
        EXPECT_EQ(QSize(w, h), across ? QSize(c.height, c.width) : QSize(c.width, c.height));
    }
    // Not a JPEG, a missing file, an unwritable target: nothing replaced.
    EXPECT_EQ(SaveRotatedJpegLossless(target, target, 1), LosslessRotation::Failed);
    EXPECT_EQ(SaveRotatedJpegLossless(folder.file(QStringLiteral("none.jpg")), target, 1),
        LosslessRotation::Failed);
    const QString whole = folder.file(QStringLiteral("whole.jpg"));
    const RgbImage even = ToRgb(Upright());
    ASSERT_EQ(ImgSaveJpeg(whole, even.data(), kWidth, kHeight, 90, 1, 0), 1);
    // A whole-block picture turned into a folder that does not exist: Failed, and the earlier
    // target is checked once more.
    EXPECT_EQ(SaveRotatedJpegLossless(whole, folder.file(QStringLiteral("no/such/folder.jpg")), 1),
        LosslessRotation::Failed);
    EXPECT_EQ(ReadAll(target), QByteArray("earlier file"));
}

// ---- The quality a JPEG was written at. ----

TEST(PhotoJpegQuality, EstimatedFromTheLuminanceTableAsLibjpegScalesIt)
{
    TempFolder folder;
    const QImage picture = Upright().scaled(96, 64);
    const RgbImage rgb = ToRgb(picture);
    // The quality must be recovered exactly from both this program's writer and Qt's, from 5 up to
    // 100.
    for (const int quality : {5, 30, 50, 75, 90, 97, 100}) {
        SCOPED_TRACE(quality);
        const QString ours = folder.file(QStringLiteral("ours.jpg"));
        ASSERT_EQ(ImgSaveJpeg(ours, rgb.data(), rgb.width, rgb.height, quality, 1, 0), 1);
        EXPECT_EQ(ImgJpegQuality(ours), quality);
        // Another writer's file (Qt's JPEG plug-in).
        const QString theirs = folder.file(QStringLiteral("theirs.jpg"));
        ASSERT_TRUE(picture.save(theirs, "JPG", quality));
        EXPECT_EQ(ImgJpegQuality(theirs), quality);
    }
    // Nothing to estimate from.
    EXPECT_EQ(ImgJpegQuality(folder.write(QStringLiteral("text.jpg"), "not a picture")), 0);
    // Text under a .jpg name and a missing file both give 0.
    EXPECT_EQ(ImgJpegQuality(folder.file(QStringLiteral("missing.jpg"))), 0);
}

// ---- Metadata too large for a photograph. ----

TEST(PhotoMetadata, AHugeTiffPacketIsLeftOutBeforeItIsRead)
{
    TempFolder folder;
    // A small picture with its camera make and a 24 MB XMP packet in its directory.
    const QString source = folder.file(QStringLiteral("huge.tif"));
    {
        TIFF *tiff = TIFFOpen(QFile::encodeName(source).constData(), "w");
        ASSERT_NE(tiff, nullptr);
        const RgbImage picture = ToRgb(Upright());
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
        TIFFSetField(tiff, TIFFTAG_MAKE, "Tovicam");
        QByteArray packet
            = QByteArrayLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                                "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                "<rdf:Description rdf:about='' "
                                "xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                                "<dc:subject><rdf:Bag>");
        const QByteArray item = QByteArrayLiteral("<rdf:li>harbour boats dawn</rdf:li>");
        // Items are appended until the packet reaches 24 MB (24 << 20 bytes), so the file ends up
        // larger, as the check after the block asserts.
        while (packet.size() < (24 << 20))
            packet += item;
        packet += QByteArrayLiteral("</rdf:Bag></dc:subject></rdf:Description></rdf:RDF>"
                                    "</x:xmpmeta><?xpacket end='w'?>");
        // The tag takes a count and a pointer. The pixels then go out one scanline per call into a
        // single strip of all 32 rows.
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(packet.size()), packet.constData());
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff,
                          const_cast<std::uint8_t *>(picture.data()) + std::size_t(y) * kWidth * 3,
                          uint32_t(y), 0),
                1);
        TIFFClose(tiff);
    }
    ASSERT_GT(QFileInfo(source).size(), 24 << 20);

    for (const char *extension : {".jpg", ".tif"}) {
        SCOPED_TRACE(extension);
        const QString target = folder.file(QStringLiteral("saved") + QLatin1String(extension));
        const RgbImage picture = ToRgb(Upright());
        ASSERT_TRUE(SaveImageFile(target, QLatin1String(extension), picture));
        // Reading the packet whole took gigabytes: the copy may take a few times the file.
        const long before = CurrentKilobytes();
        // The peak must be reset before the copy, or it would include the memory earlier work
        // used.
        ASSERT_TRUE(ResetPeak()) << "the peak memory cannot be measured here";
        EXPECT_TRUE(CopyImageMetadata(source, target, kWidth, kHeight));
        const long peak = PeakKilobytes();
        ASSERT_GT(before, 0);
        // Growth over the resident size before the copy must stay under 200 × 1024 KB, about eight
        // times the 24 MB packet.
        EXPECT_LT(peak - before, 200L * 1024) << "peak " << peak << " KB, before " << before;
        // What is not too large still came along; the packet did not.
        EXPECT_EQ(ExifText(target, "Exif.Image.Make"), "Tovicam");
        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(QFile::encodeName(target).toStdString());
        image->readMetadata();
        // The target holds no XMP at all, while the make tag above did come across.
        EXPECT_TRUE(image->xmpData().empty());
        EXPECT_LT(QFileInfo(target).size(), 1 << 20);
    }
}
} // namespace
