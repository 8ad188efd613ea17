#pragma once

#include <QImage>
#include <QString>

// Short clips made with GStreamer's encoders whose every frame shows its own frame number as a
// grid of big black and white blocks, so that frame accuracy can be checked from the pixels.

enum class TestVideoFormat {
    AviMpeg4, // MPEG-4 Part 2 in AVI
    MovH264, // H.264 with B-frames in QuickTime (.mov)
    QtH264, // the same, named .qt
    MpgMpeg1, // MPEG-1 in a program stream (.mpg); with B-frames when ffmpeg writes it
    DatMpeg1, // the same, named .dat
    // Written by ffmpeg only: H.264 with B-frames as phones and camcorders write it.
    Mp4H264, // MPEG-4 file (.mp4)
    M4vH264, // the same, named .m4v
    ThreeGpH264, // 3GPP file (.3gp)
    MkvH264, // Matroska written as a live stream: no cues
    MkvCuesH264, // Matroska with its cues (the seek index), as ffmpeg writes it by default
    WebmVp8, // VP8 in WebM
    MtsH264, // MPEG transport stream in 192-byte packets with AC-3 sound, as AVCHD (.mts)
    M2tsH264, // the same, named .m2ts
    TsH264, // plain 188-byte transport stream (.ts)
};

enum class TestVideoEncoder {
    GStreamer, // GStreamer's encoders and muxers
    Ffmpeg, // the ffmpeg program, for files as other tools write them
};

struct TestVideoSpec
{
    TestVideoFormat format = TestVideoFormat::AviMpeg4;
    int width = 160;
    int height = 120;
    int frames = 50;
    int fpsNumerator = 25;
    int fpsDenominator = 1;
    int keyInterval = 12; // frames from one key frame to the next
    bool audio = false;
    bool busy = false; // moving texture behind the code, closer to real pictures for benchmarks
    TestVideoEncoder encoder = TestVideoEncoder::GStreamer;
    // ffmpeg only: MPEG-2 instead of MPEG-1 in program streams, and the display aspect
    // (width:height, 0 for square pixels), as DVD and camcorder files have it.
    bool mpeg2 = false;
    int aspectWidth = 0;
    int aspectHeight = 0;
    int firstFrame = 0; // the number the first frame shows
};

// Whether the encoder can write the format here (MPEG-1 with GStreamer needs mpeg2enc; ffmpeg
// must be installed).
bool TestVideoEncoderAvailable(TestVideoFormat format, TestVideoEncoder encoder);

// The file extension of a format, with its dot.
QString TestVideoExtension(TestVideoFormat format);

// Writes the clip; false with the reason when an encoder is missing or the pipeline fails.
bool WriteTestVideo(const QString &path, const TestVideoSpec &spec, QString *error = nullptr);

// The clip written by ffmpeg in parts (of spec.frames in all) as MPEG program streams, joined
// by ffmpeg's concat without coding them again, as camcorder files are joined; the frames are
// numbered through.
bool WriteJoinedTestVideo(
    const QString &path, const TestVideoSpec &spec, int parts, QString *error = nullptr);

// A file with sound and no video (MPEG audio in an MPEG program stream), seconds long.
bool WriteTestSound(const QString &path, int seconds, QString *error = nullptr);

// The picture of frame n (Format_RGB32).
QImage DrawFrameCode(int width, int height, int n, bool busy = false);
// The frame number a picture shows, or -1 when it shows none.
int ReadFrameCode(const QImage &image);
