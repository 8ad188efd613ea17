/*
 * Defines the video clips that the player and grabber tests use and writes them on demand into one
 * temporary folder for the whole test program. Tables of specs cover each container and encoder,
 * with extra, long and anamorphic clips. Usable keeps the clips whose encoder is available, once,
 * in static lists. ClipPath writes a clip the first time it is asked for and remembers the path in
 * a static map, or an empty string on failure, so a clip is written at most once per run.
 * QuarterTurnedClipPath remuxes "wide.mov" with ffmpeg to add a rotate tag, and it caches its
 * result the same way.
 */
#include "clips.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace {

// Unless given, the encoder is GStreamer and the rate is 25 frames a second (25 / 1).
TestVideoSpec Spec(TestVideoFormat format, int width, int height, int frames, bool audio,
    TestVideoEncoder encoder = TestVideoEncoder::GStreamer, int fpsNumerator = 25,
    int fpsDenominator = 1)
{
    TestVideoSpec spec;
    spec.fpsNumerator = fpsNumerator;
    spec.fpsDenominator = fpsDenominator;
    spec.format = format;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.audio = audio;
    spec.encoder = encoder;
    return spec;
}

std::vector<Clip> AllClips()
{
    using F = TestVideoFormat;
    using E = TestVideoEncoder;
    // Every clip has 60 frames, so the grab tests can ask for frames 0, 37 and 59 of each one.
    return {
        {"gst.avi", Spec(F::AviMpeg4, 160, 120, 60, false)},
        {"gst-sound.avi", Spec(F::AviMpeg4, 192, 108, 60, true)},
        {"gst.mov", Spec(F::MovH264, 192, 108, 60, false)},
        {"gst-sound.qt", Spec(F::QtH264, 160, 120, 60, true)},
        {"gst.mpg", Spec(F::MpgMpeg1, 160, 120, 60, true)},
        {"gst.dat", Spec(F::DatMpeg1, 192, 108, 60, false)},
        // As other programs write them: B-frames everywhere, MPEG-1 program streams whose
        // first time is not 0 and that leave most pictures unstamped.
        {"ffmpeg.avi", Spec(F::AviMpeg4, 160, 120, 60, true, E::Ffmpeg)},
        {"ffmpeg.mov", Spec(F::MovH264, 192, 108, 60, true, E::Ffmpeg)},
        {"ffmpeg.mpg", Spec(F::MpgMpeg1, 160, 120, 60, true, E::Ffmpeg)},
        {"ffmpeg.dat", Spec(F::DatMpeg1, 192, 108, 60, false, E::Ffmpeg)},
        // As phones and camcorders write them.
        {"ffmpeg.mp4", Spec(F::Mp4H264, 192, 108, 60, true, E::Ffmpeg)},
        {"ffmpeg.m4v", Spec(F::M4vH264, 160, 120, 60, false, E::Ffmpeg)},
        {"ffmpeg.3gp", Spec(F::ThreeGpH264, 176, 144, 60, true, E::Ffmpeg)},
        {"ffmpeg.webm", Spec(F::WebmVp8, 160, 120, 60, true, E::Ffmpeg)},
        {"ffmpeg.mkv", Spec(F::MkvH264, 192, 108, 60, true, E::Ffmpeg)},
        {"ffmpeg-cues.mkv", Spec(F::MkvCuesH264, 160, 120, 60, true, E::Ffmpeg)},
        // 29.97 frames a second: Matroska's millisecond times fall between the frames' own.
        {"ntsc.mkv", Spec(F::MkvH264, 160, 120, 60, true, E::Ffmpeg, 30000, 1001)},
        {"ntsc.webm", Spec(F::WebmVp8, 160, 120, 60, false, E::Ffmpeg, 30000, 1001)},
        {"ntsc.mts", Spec(F::MtsH264, 192, 108, 60, true, E::Ffmpeg, 30000, 1001)},
        {"ffmpeg.mts", Spec(F::MtsH264, 192, 108, 60, true, E::Ffmpeg)},
        {"ffmpeg.m2ts", Spec(F::M2tsH264, 160, 120, 60, true, E::Ffmpeg)},
        {"ffmpeg.ts", Spec(F::TsH264, 176, 144, 60, false, E::Ffmpeg)},
    };
}

std::vector<Clip> ExtraClips()
{
    using F = TestVideoFormat;
    // These clips are in none of the public lists and are reached only by name, through
    // ClipPath(const char *).
    return {
        {"short.avi", Spec(F::AviMpeg4, 160, 120, 15, false)},
        {"vga.avi", Spec(F::AviMpeg4, 640, 480, 10, false)},
        {"wide.mov", Spec(F::MovH264, 640, 360, 10, false)},
    };
}

// Long enough (80 seconds) that counting from the first frame would show, small enough to be
// quick to make.
std::vector<Clip> LongClips()
{
    using F = TestVideoFormat;
    using E = TestVideoEncoder;
    // A moving texture: pictures of a real size (GStreamer's program-stream demuxer loses
    // pictures when dozens share one packet).
    std::vector<Clip> clips = {
        {"long.mpg", Spec(F::MpgMpeg1, 160, 120, 2000, true, E::Ffmpeg)},
        {"long.dat", Spec(F::DatMpeg1, 160, 120, 2000, false, E::Ffmpeg)},
        {"long.avi", Spec(F::AviMpeg4, 160, 120, 2000, false, E::Ffmpeg)},
    };
    // Only these three are marked busy; the joined clip below is not.
    for (Clip &clip : clips)
        clip.spec.busy = true;
    // The third field is parts: 3 makes ClipPath write this 2100-frame clip in three parts and
    // join them.
    Clip joined {"joined.mpg", Spec(F::MpgMpeg1, 160, 120, 2100, true, E::Ffmpeg), 3};
    joined.spec.mpeg2 = true;
    clips.push_back(joined);
    return clips;
}

std::vector<Clip> AnamorphicClips()
{
    // A 720 × 576 MPEG-2 picture tagged 16:9, which the grabber tests expect to be shown as 1024 ×
    // 576.
    TestVideoSpec spec
        = Spec(TestVideoFormat::MpgMpeg1, 720, 576, 10, false, TestVideoEncoder::Ffmpeg);
    spec.mpeg2 = true;
    spec.aspectWidth = 16;
    spec.aspectHeight = 9;
    return {{"anamorphic.mpg", spec}};
}

} // namespace

QString ClipFolder()
{
    // Created on the first call and kept until the program exits, when the folder and every clip
    // in it are removed.
    static QTemporaryDir folder;
    return folder.path();
}

namespace {

// The clips whose encoder is there.
std::vector<Clip> Usable(const std::vector<Clip> &clips)
{
    std::vector<Clip> usable;
    for (const Clip &clip : clips)
        if (TestVideoEncoderAvailable(clip.spec.format, clip.spec.encoder))
            usable.push_back(clip);
    return usable;
}

} // namespace

const std::vector<Clip> &LongPlayerClips()
{
    // A static local, so the encoder check runs once, on first use, and later calls return the
    // same list.
    static const std::vector<Clip> clips = Usable(LongClips());
    return clips;
}

const std::vector<Clip> &PlayerClips()
{
    static const std::vector<Clip> clips = Usable(AllClips());
    return clips;
}

QString ClipPath(const Clip &clip)
{
    // Keyed by name alone, so each name is written once. A failed write is stored as an empty path
    // and is not tried again.
    static std::map<QString, QString> written;
    const QString name = QString::fromLatin1(clip.name);
    const auto it = written.find(name);
    if (it != written.end())
        return it->second;
    const QString path = QDir(ClipFolder()).filePath(name);
    QString error;
    // More than one part goes through the joined writer; otherwise the clip is written in one
    // piece.
    const bool ok = clip.parts > 1 ? WriteJoinedTestVideo(path, clip.spec, clip.parts, &error)
                             : WriteTestVideo(path, clip.spec, &error);
    if (!ok)
        qWarning("cannot write %s: %s", clip.name, qPrintable(error));
    written[name] = ok ? path : QString();
    return written[name];
}

QString ClipPath(const char *name)
{
    // This searches the unfiltered tables, so a clip whose encoder is missing is still tried, and
    // then gives an empty path if its write fails.
    for (const Clip &clip : AllClips())
        if (qstrcmp(clip.name, name) == 0)
            return ClipPath(clip);
    // The first clip whose name matches wins; the tables are built again on each call.
    for (const auto &table : {ExtraClips(), LongClips(), AnamorphicClips()})
        for (const Clip &clip : table)
            if (qstrcmp(clip.name, name) == 0)
                return ClipPath(clip);
    // An unknown name gives an empty path.
    return {};
}

QString QuarterTurnedClipPath(int degrees)
{
    static std::map<int, QString> written;
    if (const auto found = written.find(degrees); found != written.end())
        return found->second;
    // The entry is added empty before any work, and references into a std::map stay valid after
    // later insertions. An early return therefore caches the empty path, and a missing source or
    // missing ffmpeg is not retried.
    QString &path = written[degrees];
    const QString source = ClipPath("wide.mov");
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (source.isEmpty() || ffmpeg.isEmpty())
        return path;
    // As a phone writes it: the pictures stored lying, a display matrix in the track's header.
    const QString target = QDir(ClipFolder()).filePath(QStringLiteral("turned%1.mov").arg(degrees));
    QProcess remux;
    // "-c copy" copies the streams without encoding them again. "-metadata:s:v:0" puts the rotate
    // tag on the first video stream, "-y" overwrites the target and "-v error" keeps only errors
    // on stderr.
    remux.start(ffmpeg,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
            source, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
            QStringLiteral("rotate=%1").arg(degrees), target});
    // The path is set only when ffmpeg finishes within 30 s, exits normally and returns 0;
    // otherwise it stays empty and stderr is logged.
    if (remux.waitForFinished(30000) && remux.exitStatus() == QProcess::NormalExit
        && remux.exitCode() == 0)
        path = target;
    else
        qWarning(
            "cannot write %s: %s", qPrintable(target), remux.readAllStandardError().constData());
    return path;
}
