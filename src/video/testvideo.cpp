#include "video/testvideo.h"

#include "video/gsthelpers.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 4 × 4 blocks: 12 bits of frame number, then a 4-bit check.
constexpr int kColumns = 4;
constexpr int kRows = 4;
constexpr int kDataBits = 12;

int CheckBits(int n)
{
    return ((n & 0xF) + ((n >> 4) & 0xF) + ((n >> 8) & 0xF) + 5) & 0xF;
}

int CodeWord(int n)
{
    return (n & 0xFFF) | (CheckBits(n) << kDataBits);
}

QString VideoBranch(const TestVideoSpec &spec)
{
    const int gop = spec.keyInterval;
    const qint64 pixels = qint64(spec.width) * spec.height;
    const qint64 bitrate = std::clamp<qint64>(pixels * 3, 200000, 8000000);
    switch (spec.format) {
    case TestVideoFormat::AviMpeg4:
        return QStringLiteral("avenc_mpeg4 bitrate=%1 gop-size=%2 max-bframes=0 ! avimux name=mux")
            .arg(bitrate)
            .arg(gop);
    case TestVideoFormat::MovH264:
    case TestVideoFormat::QtH264:
        return QStringLiteral("x264enc bframes=2 b-adapt=false key-int-max=%1 bitrate=%2 "
                              "speed-preset=veryfast threads=2 option-string=scenecut=0 ! "
                              "video/x-h264,profile=main ! "
                              "h264parse ! qtmux name=mux")
            .arg(gop)
            .arg(bitrate / 1000);
    case TestVideoFormat::MpgMpeg1:
    case TestVideoFormat::DatMpeg1:
        // mpeg2enc in its generic MPEG-1 profile (format 0): avenc_mpeg1video refuses every
        // frame rate in GStreamer 1.22, and mpeg2enc stamps B-frames in coding order, so
        // none are used.
        return QStringLiteral("mpeg2enc format=0 bitrate=%1 min-gop-size=%2 max-gop-size=%2 "
                              "b-per-refframe=0 ! mpegvideoparse ! mpegpsmux name=mux")
            .arg(bitrate / 1000)
            .arg(gop);
    default:
        return {};
    }
}

QString AudioEncoder(TestVideoFormat format)
{
    switch (format) {
    case TestVideoFormat::MovH264:
    case TestVideoFormat::QtH264:
        return QStringLiteral("avenc_aac ! aacparse");
    default:
        return QStringLiteral("avenc_mp2 ! mpegaudioparse");
    }
}

} // namespace

QString TestVideoExtension(TestVideoFormat format)
{
    switch (format) {
    case TestVideoFormat::AviMpeg4:
        return QStringLiteral(".avi");
    case TestVideoFormat::MovH264:
        return QStringLiteral(".mov");
    case TestVideoFormat::QtH264:
        return QStringLiteral(".qt");
    case TestVideoFormat::MpgMpeg1:
        return QStringLiteral(".mpg");
    case TestVideoFormat::DatMpeg1:
        return QStringLiteral(".dat");
    case TestVideoFormat::Mp4H264:
        return QStringLiteral(".mp4");
    case TestVideoFormat::M4vH264:
        return QStringLiteral(".m4v");
    case TestVideoFormat::ThreeGpH264:
        return QStringLiteral(".3gp");
    case TestVideoFormat::MkvH264:
    case TestVideoFormat::MkvCuesH264:
        return QStringLiteral(".mkv");
    case TestVideoFormat::WebmVp8:
        return QStringLiteral(".webm");
    case TestVideoFormat::MtsH264:
        return QStringLiteral(".mts");
    case TestVideoFormat::M2tsH264:
        return QStringLiteral(".m2ts");
    case TestVideoFormat::TsH264:
        return QStringLiteral(".ts");
    }
    return {};
}

QImage DrawFrameCode(int width, int height, int n, bool busy)
{
    QImage image(width, height, QImage::Format_RGB32);
    const int word = CodeWord(n);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int row = y * kRows / height;
        for (int x = 0; x < width; ++x) {
            const int bit = row * kColumns + x * kColumns / width;
            int v = (word >> bit) & 1 ? 230 : 25;
            if (busy) {
                // A texture moving with n, weak enough to keep the code readable.
                const int t = ((x + 3 * n) ^ (y - 2 * n)) & 31;
                v += (bit & 1 ? -t : t);
            }
            line[x] = qRgb(v, v, v);
        }
    }
    return image;
}

int ReadFrameCode(const QImage &image)
{
    if (image.isNull() || image.width() < kColumns || image.height() < kRows)
        return -1;
    int word = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Mean of the block's middle half, away from edges blurred by compression.
            const int x0 = (column * 4 + 1) * image.width() / (kColumns * 4);
            const int x1 = (column * 4 + 3) * image.width() / (kColumns * 4);
            const int y0 = (row * 4 + 1) * image.height() / (kRows * 4);
            const int y1 = (row * 4 + 3) * image.height() / (kRows * 4);
            qint64 sum = 0, count = 0;
            for (int y = y0; y <= y1 && y < image.height(); ++y)
                for (int x = x0; x <= x1 && x < image.width(); ++x) {
                    sum += qGray(image.pixel(x, y));
                    ++count;
                }
            if (count && sum / count > 127)
                word |= 1 << (row * kColumns + column);
        }
    }
    const int n = word & 0xFFF;
    return (word >> kDataBits) == CheckBits(n) ? n : -1;
}

namespace {

QString FfmpegProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool WriteWithFfmpeg(const QString &path, const TestVideoSpec &spec, QString *error)
{
    const QString fps = QStringLiteral("%1/%2").arg(spec.fpsNumerator).arg(spec.fpsDenominator);
    const double seconds = double(spec.frames) * spec.fpsDenominator / spec.fpsNumerator;
    QStringList args = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
        QStringLiteral("bgra"), QStringLiteral("-s"),
        QStringLiteral("%1x%2").arg(spec.width).arg(spec.height), QStringLiteral("-r"), fps,
        QStringLiteral("-i"), QStringLiteral("-")};
    if (spec.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    const QString gop = QString::number(spec.keyInterval);
    const QString bitrate = QString::number(
        std::clamp<qint64>(qint64(spec.width) * spec.height * 3, 200000, 8000000));
    switch (spec.format) {
    case TestVideoFormat::AviMpeg4:
        // B-frames, as DivX and Xvid write them.
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-bf")
             << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("mp2")
             << QStringLiteral("-f") << QStringLiteral("avi");
        break;
    case TestVideoFormat::MovH264:
    case TestVideoFormat::QtH264:
    case TestVideoFormat::Mp4H264:
    case TestVideoFormat::M4vH264:
    case TestVideoFormat::ThreeGpH264:
    case TestVideoFormat::MkvH264:
    case TestVideoFormat::MkvCuesH264:
    case TestVideoFormat::MtsH264:
    case TestVideoFormat::M2tsH264:
    case TestVideoFormat::TsH264:
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-bf")
             << QStringLiteral("2") << QStringLiteral("-sc_threshold") << QStringLiteral("0")
             << QStringLiteral("-keyint_min") << gop << QStringLiteral("-preset")
             << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
        switch (spec.format) {
        case TestVideoFormat::Mp4H264:
        case TestVideoFormat::M4vH264:
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f")
                 << QStringLiteral("mp4");
            break;
        case TestVideoFormat::ThreeGpH264:
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f")
                 << QStringLiteral("3gp");
            break;
        case TestVideoFormat::MkvH264:
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-live")
                 << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("matroska");
            break;
        case TestVideoFormat::MkvCuesH264:
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f")
                 << QStringLiteral("matroska");
            break;
        case TestVideoFormat::MtsH264:
        case TestVideoFormat::M2tsH264:
            args << QStringLiteral("-c:a") << QStringLiteral("ac3")
                 << QStringLiteral("-mpegts_m2ts_mode") << QStringLiteral("1")
                 << QStringLiteral("-f") << QStringLiteral("mpegts");
            break;
        case TestVideoFormat::TsH264:
            args << QStringLiteral("-c:a") << QStringLiteral("mp2") << QStringLiteral("-f")
                 << QStringLiteral("mpegts");
            break;
        default:
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f")
                 << QStringLiteral("mov");
            break;
        }
        break;
    case TestVideoFormat::WebmVp8:
        args << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-deadline")
             << QStringLiteral("realtime") << QStringLiteral("-cpu-used") << QStringLiteral("8")
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-keyint_min") << gop << QStringLiteral("-c:a")
             << QStringLiteral("libvorbis") << QStringLiteral("-f") << QStringLiteral("webm");
        break;
    case TestVideoFormat::MpgMpeg1:
    case TestVideoFormat::DatMpeg1:
        args << QStringLiteral("-c:v")
             << (spec.mpeg2 ? QStringLiteral("mpeg2video") : QStringLiteral("mpeg1video"))
             << QStringLiteral("-bf") << QStringLiteral("2") << QStringLiteral("-c:a")
             << QStringLiteral("mp2") << QStringLiteral("-f")
             << QStringLiteral("mpeg");
        break;
    }
    if (spec.aspectWidth > 0 && spec.aspectHeight > 0)
        args << QStringLiteral("-aspect")
             << QStringLiteral("%1:%2").arg(spec.aspectWidth).arg(spec.aspectHeight);
    args << QStringLiteral("-g") << gop << QStringLiteral("-b:v") << bitrate << path;
    QProcess ffmpeg;
    ffmpeg.start(FfmpegProgram(), args);
    if (!ffmpeg.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("ffmpeg does not start.");
        return false;
    }
    for (int n = 0; n < spec.frames; ++n) {
        const QImage picture
            = DrawFrameCode(spec.width, spec.height, spec.firstFrame + n, spec.busy);
        ffmpeg.write(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
        while (ffmpeg.bytesToWrite() > (8 << 20))
            ffmpeg.waitForBytesWritten(10000);
    }
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

// The pipeline of the description, its filesink "sink" writing to path; null with the reason.
GstPipelinePtr LaunchWritingTo(const QString &description, const QString &path, QString *error)
{
    GError *err = nullptr;
    GstPipelinePtr pipeline(gst_parse_launch(description.toUtf8().constData(), &err));
    if (err) {
        if (error)
            *error = QString::fromUtf8(err->message);
        g_clear_error(&err);
        return nullptr;
    }
    GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    g_object_set(sink.get(), "location", path.toLocal8Bit().constData(), nullptr);
    return pipeline;
}

} // namespace

bool TestVideoEncoderAvailable(TestVideoFormat format, TestVideoEncoder encoder)
{
    if (encoder == TestVideoEncoder::Ffmpeg)
        return !FfmpegProgram().isEmpty();
    if (!EnsureGStreamer())
        return false;
    const char *needed = nullptr;
    switch (format) {
    case TestVideoFormat::AviMpeg4:
        needed = "avenc_mpeg4";
        break;
    case TestVideoFormat::MovH264:
    case TestVideoFormat::QtH264:
        needed = "x264enc";
        break;
    case TestVideoFormat::MpgMpeg1:
    case TestVideoFormat::DatMpeg1:
        needed = "mpeg2enc";
        break;
    default:
        return false;
    }
    GstElementFactory *factory = gst_element_factory_find(needed);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

bool WriteTestVideo(const QString &path, const TestVideoSpec &spec, QString *error)
{
    if (spec.width < 8 || spec.height < 8 || spec.frames < 1 || spec.fpsNumerator < 1
        || spec.fpsDenominator < 1) {
        if (error)
            *error = QStringLiteral("Bad clip size.");
        return false;
    }
    if (spec.encoder == TestVideoEncoder::Ffmpeg)
        return WriteWithFfmpeg(path, spec, error);
    if (!EnsureGStreamer(error))
        return false;
    QString description = QStringLiteral(
        "appsrc name=src format=time caps=video/x-raw,format=BGRx,width=%1,height=%2,"
        "framerate=%3/%4 ! videoconvert ! video/x-raw,format=I420 ! %5 ! filesink name=sink")
                              .arg(spec.width)
                              .arg(spec.height)
                              .arg(spec.fpsNumerator)
                              .arg(spec.fpsDenominator)
                              .arg(VideoBranch(spec));
    if (spec.audio) {
        // As long as the video, in 1024-sample buffers at 44.1 kHz.
        const double seconds = double(spec.frames) * spec.fpsDenominator / spec.fpsNumerator;
        const int buffers = int(std::ceil(seconds * 44100 / 1024));
        description += QStringLiteral(" audiotestsrc num-buffers=%1 samplesperbuffer=1024 "
                                      "volume=0.2 ! audio/x-raw,rate=44100,channels=2 ! "
                                      "audioconvert ! %2 ! mux.")
                           .arg(buffers)
                           .arg(AudioEncoder(spec.format));
    }
    GstPipelinePtr pipeline = LaunchWritingTo(description, path, error);
    if (!pipeline)
        return false;
    GstPtr<GstElement> src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
    g_object_set(src.get(), "block", TRUE, "max-bytes", guint64(8) << 20, nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = QStringLiteral("The encoder pipeline did not start.");
        return false;
    }
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
    for (int n = 0; n < spec.frames; ++n) {
        const QImage picture
            = DrawFrameCode(spec.width, spec.height, spec.firstFrame + n, spec.busy);
        const gsize size = gsize(picture.sizeInBytes());
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        gst_buffer_fill(buffer, 0, picture.constBits(), size);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(
            guint64(n), GST_SECOND * guint64(spec.fpsDenominator), guint64(spec.fpsNumerator));
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(
            1, GST_SECOND * guint64(spec.fpsDenominator), guint64(spec.fpsNumerator));
        if (gst_app_src_push_buffer(GST_APP_SRC(src.get()), buffer) != GST_FLOW_OK)
            break;
        GstMessagePtr failure(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        if (failure) {
            if (error)
                *error = MessageText(failure.get());
            return false;
        }
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src.get()));
    return WaitForEos(pipeline.get(), std::chrono::seconds(120), error);
}

bool WriteJoinedTestVideo(
    const QString &path, const TestVideoSpec &spec, int parts, QString *error)
{
    if (FfmpegProgram().isEmpty()) {
        if (error)
            *error = QStringLiteral("ffmpeg is not installed.");
        return false;
    }
    QString list;
    QStringList written;
    bool ok = true;
    parts = std::clamp(parts, 1, spec.frames);
    for (int part = 0; part < parts && ok; ++part) {
        TestVideoSpec partSpec = spec;
        partSpec.encoder = TestVideoEncoder::Ffmpeg;
        partSpec.firstFrame = spec.firstFrame + part * spec.frames / parts;
        partSpec.frames = (part + 1) * spec.frames / parts - part * spec.frames / parts;
        const QString partPath
            = path + QStringLiteral(".part%1").arg(part) + TestVideoExtension(spec.format);
        ok = WriteWithFfmpeg(partPath, partSpec, error);
        written << partPath;
        list += QStringLiteral("file '%1'\n").arg(partPath);
    }
    const QString listPath = path + QStringLiteral(".parts.txt");
    QFile listFile(listPath);
    ok = ok && listFile.open(QIODevice::WriteOnly) && listFile.write(list.toUtf8()) > 0;
    listFile.close();
    if (ok) {
        QProcess ffmpeg;
        ffmpeg.start(FfmpegProgram(),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                QStringLiteral("0"), QStringLiteral("-i"), listPath, QStringLiteral("-c"),
                QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("mpeg"), path});
        ok = ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
        if (!ok && error)
            *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    }
    for (const QString &part : written)
        QFile::remove(part);
    QFile::remove(listPath);
    return ok;
}

bool WriteTestSound(const QString &path, int seconds, QString *error)
{
    if (!EnsureGStreamer(error))
        return false;
    const QString description
        = QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=1024 ! "
                         "audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_mp2 ! "
                         "mpegaudioparse ! mpegpsmux ! filesink name=sink")
              .arg(std::max(1, seconds) * 44100 / 1024 + 1);
    GstPipelinePtr pipeline = LaunchWritingTo(description, path, error);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    return WaitForEos(pipeline.get(), std::chrono::seconds(30), error);
}
