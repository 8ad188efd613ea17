/*
 * Writes each listed 125-frame test clip with WriteTestVideo, skips any file that already exists,
 * and reports whether every attempted write succeeded. Each table entry sets the format, frame
 * size and whether the clip has sound, and the rest of the spec is the same for every clip.
 */
#include "tools/samples.h"

#include "video/testvideo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

// Two short clips whose frames show their own numbers: a 4:3 MPEG-4 AVI and a 16:9 H.264
// QuickTime movie with sound.
bool WriteVideoSamples(const QString &folder)
{
    struct Sample
    {
        const char *name;
        TestVideoFormat format;
        int width, height;
        bool audio;
    };
    const Sample samples[] = {
        {"numbered-frames.avi", TestVideoFormat::AviMpeg4, 320, 240, false},
        {"numbered-frames.mov", TestVideoFormat::MovH264, 640, 360, true},
    };
    bool ok = true;
    for (const Sample &sample : samples) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(sample.name));
        if (QFileInfo::exists(path))
            continue;
        TestVideoSpec spec;
        spec.format = sample.format;
        spec.width = sample.width;
        spec.height = sample.height;
        spec.frames = 125;
        spec.audio = sample.audio;
        spec.busy = true;
        QString error;
        if (!WriteTestVideo(path, spec, &error)) {
            std::fprintf(stderr, "%s: %s\n", sample.name, qPrintable(error));
            // A failed write is reported and its file removed, so the next run tries it again
            // instead of skipping it as existing; later clips are still written.
            QFile::remove(path);
            ok = false;
        }
    }
    return ok;
}
