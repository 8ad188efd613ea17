/*
 * Helpers for the web format tests. They run external tools through QProcess and build synthetic
 * pictures, write them as PNG through Qt with an optional ICC profile, and read files back
 * composited on white. Pixel buffers are compared by largest and mean component difference.
 * TificcConvert chains WriteTiffWithProfile, RunTool and a libtiff read to get lcms2's conversion
 * as a reference. It reuses two fixed file names in the folder, so each call overwrites the
 * previous call's files.
 */
#include "webfixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

#include <tiffio.h>

bool HaveTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to 60000 ms. A timeout, a failure to start, a crash or a nonzero exit code all give
    // false.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QImage Pattern(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Horizontal red and vertical green ramps reach 255 at the last column and row. max(1,
            // …) keeps a one-pixel width or height from dividing by zero.
            int r = x * 255 / std::max(1, width - 1);
            int g = y * 255 / std::max(1, height - 1);
            // 8 × 8 squares alternate blue between 230 and 20, giving hard edges.
            int b = ((x / 8 + y / 8) % 2) ? 230 : 20;
            // The top-left quarter-by-quarter area is overwritten with saturated red.
            if (x < width / 4 && y < height / 4) {
                r = 250;
                g = 10;
                b = 10;
            }
            // With alpha requested and height 48, rows 0–15 are opaque, rows 16–31 have alpha 128
            // and rows 32–47 are clear.
            const int a = !alpha ? 255 : y < height / 3 ? 255 : y < 2 * height / 3 ? 128 : 0;
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image;
}

QString SavePng(
    const TempFolder &folder, const QString &name, const QImage &picture, const QByteArray &icc)
{
    // Works on a copy so the caller's image keeps its own colour space.
    QImage copy = picture;
    if (!icc.isEmpty())
        copy.setColorSpace(QColorSpace::fromIccProfile(icc));
    const QString path = folder.file(name);
    // An empty string reports a failed save.
    return copy.save(path, "PNG") ? path : QString();
}

RgbImage ReadOnWhite(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        return {};
    // ARGB32 makes pixel() return non-premultiplied alpha, which the blend below expects.
    image = image.convertToFormat(QImage::Format_ARGB32);
    RgbImage rgb(image.width(), image.height());
    std::uint8_t *out = rgb.data();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x, out += 3) {
            const QRgb p = image.pixel(x, y);
            const unsigned a = qAlpha(p);
            const auto onWhite = [a](unsigned c) {
                // Blends c * a + 255 * (255 - a), rounded to nearest. For a = 128 and c = 0: (0 +
                // 32385 + 127) / 255 = 127.
                return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255);
            };
            out[0] = onWhite(qRed(p));
            out[1] = onWhite(qGreen(p));
            out[2] = onWhite(qBlue(p));
        }
    }
    return rgb;
}

int MaxDifference(const RgbImage &a, const RgbImage &b)
{
    // 256 exceeds any real component difference (0–255), so a size mismatch or a null first image
    // fails any comparison with 0.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()
        || a.isNull())
        return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

double MeanDifference(const RgbImage &a, const RgbImage &b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()
        || a.isNull())
        return 256;
    double total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    // The mean is taken per component, three per pixel.
    return total / double(a.pixels.size());
}

bool WriteTiffWithProfile(const QString &path, const RgbImage &rgb, const QByteArray &icc)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(rgb.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(rgb.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds all rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rgb.height));
    if (!icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    bool ok = true;
    for (int y = 0; y < rgb.height && ok; ++y) {
        // TIFFWriteScanline takes a non-const buffer, so the const is cast away.
        auto *row = const_cast<std::uint8_t *>(rgb.data() + std::size_t(y) * rgb.width * 3);
        ok = TIFFWriteScanline(tiff, row, std::uint32_t(y), 0) >= 0;
    }
    // The file is closed even when a row fails.
    TIFFClose(tiff);
    return ok;
}

RgbImage TificcConvert(const TempFolder &folder, const RgbImage &rgb, const QByteArray &icc,
    const QString &outputProfile)
{
    const QString in = folder.file(QStringLiteral("tificc-in.tif"));
    const QString out = folder.file(QStringLiteral("tificc-out.tif"));
    // The old output is removed first, so an earlier call's output is not read back as this one's.
    QFile::remove(out);
    if (!WriteTiffWithProfile(in, rgb, icc))
        return {};
    // -t0 selects rendering intent 0. With no -o option, tificc's default output profile is used.
    QStringList arguments {QStringLiteral("-t0")};
    if (!outputProfile.isEmpty())
        arguments << QStringLiteral("-o") + outputProfile;
    arguments << in << out;
    if (!RunTool(QStringLiteral("tificc"), arguments))
        return {};
    TIFF *tiff = TIFFOpen(QFile::encodeName(out).constData(), "r");
    if (!tiff)
        return {};
    RgbImage result(rgb.width, rgb.height);
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tiff)));
    // Only 8-bit, three-sample contiguous rows match this size; anything else yields a null image.
    bool ok = row.size() == std::size_t(rgb.width) * 3;
    for (int y = 0; y < rgb.height && ok; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), std::uint32_t(y), 0) >= 0;
        std::copy(row.begin(), row.end(), result.data() + std::size_t(y) * rgb.width * 3);
    }
    TIFFClose(tiff);
    return ok ? result : RgbImage();
}

QByteArray DisplayP3Profile()
{
    // The profile bytes come from Qt's built-in colour space.
    return QColorSpace(QColorSpace::DisplayP3).iccProfile();
}

QByteArray AdobeRgbProfile()
{
    return QColorSpace(QColorSpace::AdobeRgb).iccProfile();
}
