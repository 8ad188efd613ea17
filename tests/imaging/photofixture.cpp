/*
 * Builds the photographs and readers the photo tests share. Upright paints the four-block picture,
 * Stored turns or mirrors it with Qt's transforms as a camera at each EXIF orientation would store
 * it, and ToRgb packs a QImage into an RgbImage for the save functions. CameraJpeg and
 * AddCameraMetadata write a file and then edit its metadata through SetExif, which opens, reads,
 * changes and writes back one file with Exiv2. ExifText, ReadJpegHeader and Jpegtran read results
 * back through Exiv2, libjpeg and the jpegtran program rather than through the code under test.
 */
#include "photofixture.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTransform>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>

QImage Upright()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The block index is (lower half) × 2 + (right half), matching kBlocks' order. On 48 × 32 the
    // split falls at x 24 and y 16.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, kBlocks[std::size_t((y >= kHeight / 2) * 2 + (x >= kWidth / 2))]);
    return image;
}

QImage Stored(int orientation)
{
    const QImage upright = Upright();
    const QTransform clockwise = QTransform().rotate(90);
    const QTransform anticlockwise = QTransform().rotate(-90);
    // Orientations 5 to 8 give a 32 × 48 picture. Any value outside 2..8, including 1, returns the
    // upright picture unchanged.
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.mirrored(true, true);
    case 4:
        return upright.mirrored(false, true);
    case 5:
        return upright.transformed(clockwise).mirrored(true, false);
    case 6:
        return upright.transformed(anticlockwise);
    case 7:
        return upright.transformed(anticlockwise).mirrored(true, false);
    case 8:
        return upright.transformed(clockwise);
    default:
        return upright;
    }
}

RgbImage ToRgb(const QImage &image)
{
    int w = 0, h = 0;
    return ImgBitmapToRgb(image.convertToFormat(QImage::Format_RGB32), &w, &h);
}

// Nothing here handles a file Exiv2 cannot open or parse, so callers pass files they have just
// written.
void SetExif(const QString &path, const std::function<void(Exiv2::Image &)> &change)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    change(*image);
    image->writeMetadata();
}

QString CameraJpeg(const TempFolder &folder, int orientation, const QString &name)
{
    const RgbImage stored = ToRgb(Stored(orientation));
    const QString path = folder.file(name);
    // EXPECT rather than ASSERT, so a failed save is reported while the path is still returned to
    // the caller.
    EXPECT_EQ(ImgSaveJpeg(path, stored.data(), stored.width, stored.height, 95, 1, 0), 1);
    SetExif(path, [&](Exiv2::Image &image) {
        image.exifData()["Exif.Image.Make"] = "Tovicam";
        image.exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
    });
    return path;
}

QByteArray IccProfile()
{
    // A header, the white point and a tag of our own, as large as a small real profile:
    // libpng takes no iCCP chunk under 92 bytes.
    const auto put = [](QByteArray &icc, int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            icc[at + i] = char(value >> (24 - 8 * i));
    };
    // 176 bytes of header, tag table and white-point data, then 264 bytes of the private tag's
    // data: 440 in all. The first four bytes carry that total.
    QByteArray icc(176 + 264, '\0');
    put(icc, 0, quint32(icc.size()));
    icc.replace(4, 4, "tovi");
    put(icc, 8, 0x02100000); // version 2.1
    icc.replace(12, 4, "mntr");
    icc.replace(16, 4, "RGB ");
    icc.replace(20, 4, "XYZ ");
    icc.replace(36, 4, "acsp");
    // The D50 illuminant of the connection space, s15.16.
    put(icc, 68, 0x0000F6D6);
    put(icc, 72, 0x00010000);
    put(icc, 76, 0x0000D32D);
    put(icc, 128, 2);
    icc.replace(132, 4, "wtpt");
    put(icc, 136, 156);
    put(icc, 140, 20);
    icc.replace(144, 4, "tovi");
    put(icc, 148, 176);
    put(icc, 152, 264);
    icc.replace(156, 4, "XYZ ");
    put(icc, 164, 0x0000F351);
    put(icc, 168, 0x00010000);
    put(icc, 172, 0x000116CC);
    icc.replace(176, 4, "data");
    // The filler comes from a fixed formula, so every call builds the same bytes and a
    // byte-for-byte compare catches any truncation or change.
    for (int i = 184; i < icc.size(); ++i)
        icc[i] = char((i * i * 31 + 7) % 251);
    return icc;
}

void AddCameraMetadata(const QString &path, int orientation)
{
    SetExif(path, [&](Exiv2::Image &image) {
        Exiv2::ExifData &exif = image.exifData();
        exif["Exif.Image.Make"] = "Tovicam";
        exif["Exif.Image.Model"] = "T-1000";
        exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 10:11:12";
        exif["Exif.Photo.PixelXDimension"] = std::uint32_t(kWidth);
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t(kHeight);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        Exiv2::URationalValue latitude;
        latitude.read("48/1 51/1 2405/100");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
        image.xmpData()["Xmp.dc.title"] = "lang=x-default Harbour";
        image.xmpData()["Xmp.tiff.Orientation"] = std::to_string(orientation);
        image.iptcData()["Iptc.Application2.Caption"] = "Boats at dawn";
        QByteArray icc = IccProfile();
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(icc.constData()), icc.size());
        image.setIccProfile(profile, false);
    });
}

std::string ExifText(Exiv2::Image &image, const char *key)
{
    const auto it = image.exifData().findKey(Exiv2::ExifKey(key));
    return it == image.exifData().end() ? std::string() : it->toString();
}

std::string ExifText(const QString &path, const char *key)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return ExifText(*image, key);
}

// The transform string is split on spaces into jpegtran options. "-perfect" makes jpegtran fail
// rather than trim partial edge blocks. Its output goes to out and is then decoded. A null result
// means it did not finish within 30 seconds or exited with an error.
QImage Jpegtran(const QString &path, const QString &transform, const QString &out)
{
    QProcess process;
    process.setStandardOutputFile(out);
    process.start(QStringLiteral("jpegtran"),
        transform.split(QLatin1Char(' '))
            + QStringList {
                QStringLiteral("-perfect"), QStringLiteral("-copy"), QStringLiteral("none"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return ImgLoadJpegBitmap(out);
}

namespace {

// pub comes first, so the jpeg_error_mgr pointer libjpeg hands back can be cast to the whole
// struct to reach jump.
struct JpegFailure
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

} // namespace

// libjpeg's default error_exit ends the process. Here it longjmps back to the setjmp, so a bad
// file returns false. jpeg_destroy_decompress and fclose run on both paths. APP2 markers are kept
// up to 0xFFFF bytes each so jpeg_read_icc_profile can join them.
bool ReadJpegHeader(const QString &path, const std::function<void(jpeg_decompress_struct &)> &read)
{
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info {};
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegFailure *>(common->err)->jump, 1);
    };
    bool done = false;
    if (setjmp(failure.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        read(info);
        done = true;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return done;
}
