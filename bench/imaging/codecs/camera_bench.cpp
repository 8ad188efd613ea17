// One step of the phone and camera picture paths, as a process of its own, so that
// compare_camera.sh times it beside its peer tool:
//   imglib_camera_bench heif <file>          the whole primary picture, decoded
//   imglib_camera_bench preview <raw file>   the raw file's first picture on screen
//   imglib_camera_bench develop <raw file>   the raw file developed
//   imglib_camera_bench makedng <file> <w> <h>   a DNG with a quarter-size preview
//   imglib_camera_bench list <folder> <runs> the folder listed with the media table, and with
//                                            the two-form table it replaced, in ms per run

#include "base/mediakind.h"
#include "base/settings.h"
#include "camerafixture.h"
#include "imaging/imagefile.h"
#include "listing/filelisting.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The classification before the table: exact lower- and upper-case forms of the last 3 or 4
// characters.
MediaKind TwoFormKind(const QString &name)
{
    static constexpr std::array<const char *, 8> videos
        = {".mov", ".MOV", ".avi", ".AVI", ".mpg", ".MPG", ".dat", ".DAT"};
    static constexpr std::array<const char *, 20> images
        = {".jpg", ".JPG", ".pmp", ".PMP", ".gif", ".GIF", ".tif", ".TIF", ".pgm", ".PGM", ".ppm",
            ".PPM", ".png", ".PNG", ".tga", ".TGA", ".emf", ".EMF", ".bmp", ".BMP"};
    const QString last3 = name.right(3);
    if (last3 == QLatin1String(".qt") || last3 == QLatin1String(".QT"))
        return MediaKindVideo;
    const QString last4 = name.right(4);
    for (const char *e : videos)
        if (last4 == QLatin1String(e))
            return MediaKindVideo;
    for (const char *e : images)
        if (last4 == QLatin1String(e))
            return MediaKindImage;
    return MediaKindOther;
}

int Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return Fail("usage: imglib_camera_bench heif|preview|develop|makedng|list <file> ...");
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString extension = QLatin1Char('.') + QFileInfo(path).suffix();
    int width = 0, height = 0;
    if (mode == QLatin1String("heif") || mode == QLatin1String("preview")) {
        const QImage image = LoadImageFile(path, extension, &width, &height);
        return image.isNull() ? Fail("not read") : 0;
    }
    if (mode == QLatin1String("develop")) {
        const QImage image = LoadFullImageFile(path, extension, &width, &height);
        return image.isNull() ? Fail("not developed") : 0;
    }
    if (mode == QLatin1String("makedng") && argc == 5) {
        TempFolder unused;
        const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
        QImage picture(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255));
        DngFixture dng;
        dng.rawPicture = picture;
        dng.preview = picture.scaled(w / 4, h / 4);
        const QString written = WriteDng(unused, QStringLiteral("bench.dng"), dng);
        return QFile::rename(written, path) ? 0 : Fail("not written");
    }
    if (mode == QLatin1String("list") && argc == 4) {
        const int runs = std::max(1, std::atoi(argv[3]));
        double listing = 0, table = 0, twoForm = 0;
        int listed = 0, media = 0, oldMedia = 0;
        std::size_t count = 0;
        for (int run = 0; run < runs; ++run) {
            // The whole listing as the file list makes it: read, classify, content test.
            QElapsedTimer clock;
            clock.start();
            const std::vector<DirEntry> entries = ReadDirectoryEntries(path);
            listed = 0;
            for (const DirEntry &entry : entries) {
                FileItem item;
                listed += MakeFileItem(entry, path, kViewModeAll, item) ? 1 : 0;
            }
            listing += double(clock.nsecsElapsed()) / 1e6;
            count = entries.size();
            // The classification alone, with the table and with the two-form lists before it.
            clock.restart();
            media = 0;
            for (const DirEntry &entry : entries)
                media += GetMediaKind(entry.name) != MediaKindOther ? 1 : 0;
            table += double(clock.nsecsElapsed()) / 1e6;
            clock.restart();
            oldMedia = 0;
            for (const DirEntry &entry : entries)
                oldMedia += TwoFormKind(entry.name) != MediaKindOther ? 1 : 0;
            twoForm += double(clock.nsecsElapsed()) / 1e6;
        }
        std::printf("%zu entries, %d listed: listing %.2f ms; classifying: table %.3f ms (%d "
                    "media), two-form lists %.3f ms (%d media)\n",
            count, listed, listing / runs, table / runs, media, twoForm / runs, oldMedia);
        return 0;
    }
    return Fail("unknown mode");
}
