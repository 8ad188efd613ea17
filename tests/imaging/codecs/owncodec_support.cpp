/*
 * Builds synthetic RGB test pictures, turns Qt images into RgbImage, compares two pictures and
 * runs ImageMagick's convert as an outside decoder for the codec tests. Every RgbImage here is
 * filled row-major with the top row first, three bytes R, G, B per pixel at (y·width + x)·3, and
 * MaxDifference relies on that layout when it compares. ImageMagickDecode calls RunImageMagick,
 * which looks for the binary through ImageMagick on each call. It then reads back the 8-bit PPM
 * that convert wrote, using ReadPnm.
 */
#include "owncodec_support.h"

#include "imaging/codecs/pnm.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Red ramps across x except inside a disc centred at (0.6·width, 0.4·height) with squared radius
// width·height/12; green ramps down y; blue is (37x + 101y) mod 256. For 37 × 23 the disc centre
// is (22.2, 9.2) and its squared radius is about 70.9.
RgbImage TestCard(int width, int height)
{
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = image.data() + (std::size_t(y) * width + x) * 3;
            const double dx = x - width * 0.6, dy = y - height * 0.4;
            const bool disc = dx * dx + dy * dy < (width * height) / 12.0;
            // max(1, …) keeps a card one pixel wide or high from dividing by zero; its ramp then
            // stays at 0.
            p[0] = std::uint8_t(disc ? 250 - x % 7 : (x * 255) / std::max(1, width - 1));
            p[1] = std::uint8_t((y * 255) / std::max(1, height - 1));
            p[2] = std::uint8_t((x * 37 + y * 101) % 256);
        }
    }
    return image;
}

RgbImage FewColours(int width, int height, int colours)
{
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks three pixels wide and two high step through the colour indices, so colours
            // must be positive or the modulo divides by zero.
            const int c = ((x / 3) + (y / 2) * 5) % colours;
            std::uint8_t *p = image.data() + (std::size_t(y) * width + x) * 3;
            p[0] = std::uint8_t((c * 53) % 256);
            p[1] = std::uint8_t((c * 97 + 40) % 256);
            p[2] = std::uint8_t(255 - (c * 29) % 256);
        }
    }
    return image;
}

RgbImage FromBitmap(const QImage &bitmap)
{
    if (bitmap.isNull())
        return {};
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
    RgbImage image(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            std::uint8_t *p = image.data() + (std::size_t(y) * rgb.width() + x) * 3;
            p[0] = std::uint8_t(qRed(line[x]));
            p[1] = std::uint8_t(qGreen(line[x]));
            p[2] = std::uint8_t(qBlue(line[x]));
        }
    }
    return image;
}

int MaxDifference(const RgbImage &a, const RgbImage &b)
{
    // Any size mismatch gives -1, while two empty images give 0.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return -1;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

QString ImageMagick()
{
    // The distribution's own binary first: a convert earlier on the path may be a wrapper.
    for (const char *name : {"convert-im6.q16", "convert-im6", "convert"}) {
        const QString found = QStandardPaths::findExecutable(
            QString::fromLatin1(name), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (!found.isEmpty())
            return found;
    }
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

bool RunImageMagick(const QStringList &arguments)
{
    const QString program = ImageMagick();
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    // False when the process has not finished within 60 seconds, crashes or exits non-zero.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

RgbImage ImageMagickDecode(const QString &path, const QString &scratchFolder)
{
    const QString out = scratchFolder + QStringLiteral("/reference-")
        + QFileInfo(path).completeBaseName() + QStringLiteral(".ppm");
    // Oriented as the file says: ImageMagick keeps a bottom-up TGA's rows as stored otherwise.
    if (!RunImageMagick({path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"),
            QStringLiteral("8"), QStringLiteral("PPM:") + out}))
        return {};
    // The size outputs are not used, because the RgbImage carries its own size; a failed convert
    // has already returned an empty image.
    int w = 0, h = 0;
    return ReadPnm(out, &w, &h);
}
