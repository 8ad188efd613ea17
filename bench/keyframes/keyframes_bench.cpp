// keyframes_bench pictures <video> <picture folder> <frame>...
//     the key-frame pictures of a video as the strip makes them when they are missing: every
//     frame read from a key-frame file, its picture taken from one opened video and its cell
//     rendered; prints the seconds it took (GStreamer already started, as in the program)
// keyframes_bench code <picture>...      the frame number each picture shows
#include "keyframes/keyframecell.h"
#include "keyframes/keyframefile.h"
#include "video/framegrabber.h"
#include "video/gsthelpers.h"
#include "video/testvideo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

int Pictures(const QString &video, const QString &folder, const QStringList &frames)
{
    EnsureGStreamer();
    QDir().mkpath(folder);
    // The key-frame file the strip reads, written beforehand.
    std::vector<KeyFrameItem> items;
    for (const QString &frame : frames)
        items.push_back({frame.toLongLong(), QStringLiteral("...")});
    const QString name = QFileInfo(video).fileName();
    const QString file = GetKeyFrameFilePath(folder, name);
    if (!WriteKeyFrameFile(file, 0, QStringLiteral("Dummy"), items))
        return 1;

    QElapsedTimer timer;
    timer.start();
    const KeyFrameFileContents contents = ReadKeyFrameFile(file);
    VideoFrameGrabSession grabber(video);
    float aspect = 0;
    int cells = 0;
    for (const KeyFrameItem &item : contents.items) {
        const QString picture = GetKeyFramePicturePath(folder, name, item.m_nFrame);
        if (aspect == 0) {
            // The player knows the video's size; here the grabber's picture tells it.
            grabber.Grab(picture, static_cast<int>(item.m_nFrame));
            const QImage first(picture, "JPEG");
            aspect = first.height() > 0 ? float(first.width()) / float(first.height()) : 1.0f;
        }
        QImage cell = RenderKeyFrameCellImage(picture, 65, aspect, false);
        if (cell.isNull()) {
            grabber.Grab(picture, static_cast<int>(item.m_nFrame));
            cell = RenderKeyFrameCellImage(picture, 65, aspect, false);
        }
        cells += cell.isNull() ? 0 : 1;
    }
    std::printf("%.3f\n", timer.nsecsElapsed() / 1e9);
    return cells == int(contents.items.size()) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "code") {
        for (int i = 2; i < args.size(); ++i)
            std::printf("%d%s", ReadFrameCode(QImage(args[i])), i + 1 < args.size() ? " " : "\n");
        return 0;
    }
    if (args.size() >= 5 && args[1] == "pictures")
        return Pictures(args[2], args[3], args.mid(4));
    std::fprintf(stderr, "usage: keyframes_bench pictures|code ...\n");
    return 2;
}
