// What the information panel reads, checked against the tools of the libraries themselves:
// `exiv2 -pa` for a photo's shooting data, `gst-discoverer-1.0` for a video's streams.
#include "panes/viewer/mediainformation.h"

#include "../../imaging/photofixture.h"
#include "../../video/clips.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include <sys/stat.h>

namespace {

// Runs a tool to its end, waiting up to 30 seconds, and returns only its standard output; a
// timeout or crash is reported without stopping the test, and the output may then be empty or
// partial.
QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// `exiv2 -pa`: key, type, count, then the value as Exiv2 prints it.
QMap<QString, QString> Exiv2Values(const QString &path)
{
    QMap<QString, QString> values;
    const QString output = RunTool(QStringLiteral("exiv2"), {QStringLiteral("-pa"), path});
    // Key, then the type and count columns skipped, then the rest of the line as the value; lines
    // of another shape, such as the empty one after the last newline, are skipped, and a key
    // printed twice keeps its last value because insert replaces.
    static const QRegularExpression line(QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+(.*)$"));
    for (const QString &text : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            values.insert(match.captured(1), match.captured(2).trimmed());
    }
    // An empty map would make every expected value empty, so it is reported on its own.
    EXPECT_FALSE(values.isEmpty()) << "exiv2 -pa printed nothing";
    return values;
}

// "48deg 51' 30\"" as degrees.
double DegreesOf(const QString &printed)
{
    static const QRegularExpression parts(
        QStringLiteral("([0-9.]+)deg\\s+([0-9.]+)'\\s+([0-9.]+)\""));
    const QRegularExpressionMatch match = parts.match(printed);
    EXPECT_TRUE(match.hasMatch()) << printed.toStdString();
    // For 48deg 51' 30": 48 + 51 / 60 + 30 / 3600 = 48.858333; without a match every capture is
    // empty and the result is 0.
    return match.captured(1).toDouble() + match.captured(2).toDouble() / 60.0
        + match.captured(3).toDouble() / 3600.0;
}

// The report of the last stream of a kind ("video", "audio") in `gst-discoverer-1.0`'s output:
// from its "video #1: …" line to the next stream's. A stream the demuxer announced and its
// parser then found to be another (an MPEG-2 picture stream in a program stream announced as
// MPEG-1) is reported twice, the parser's inside the demuxer's: the last is what the file holds.
QString LastStream(const QString &output, const char *kind)
{
    // Matches any stream header, not only the wanted kind, so the wanted stream's report can end
    // at whichever header follows it.
    static const QRegularExpression header(
        QStringLiteral("^\\s*(container|video|audio|subtitles|unknown) #\\d+: "),
        QRegularExpression::MultilineOption);
    QString found;
    auto it = header.globalMatch(output);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) != QLatin1String(kind))
            continue;
        // The next header after this one bounds the slice; with none, mid's length of -1 takes the
        // rest of the output. Each later match of the kind overwrites found, so the last one is
        // returned, or an empty string if the kind never appears.
        const QRegularExpressionMatch next = header.match(output, match.capturedEnd());
        found = output.mid(match.capturedStart(),
            next.hasMatch() ? next.capturedStart() - match.capturedStart() : -1);
    }
    return found;
}

// A camera JPEG with every shooting field the panel reads set to a plausible value, including a
// GPS position as degree, minute and second rationals with hemisphere letters.
QString PhotoWithShootingData(const TempFolder &folder)
{
    const QString path = CameraJpeg(folder, 1, QStringLiteral("shot.jpg"));
    SetExif(path, [](Exiv2::Image &image) {
        Exiv2::ExifData &exif = image.exifData();
        exif["Exif.Image.Make"] = "Tovicam";
        exif["Exif.Image.Model"] = "Tovicam T1";
        exif["Exif.Photo.LensModel"] = "Tovilens 50mm F1.8";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        exif["Exif.Photo.Flash"] = std::uint16_t(0x19);
        Exiv2::URationalValue latitude;
        // Three rationals: degrees, minutes, seconds.
        latitude.read("48/1 51/1 30/1");
        exif["Exif.GPSInfo.GPSLatitude"] = latitude;
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        Exiv2::URationalValue longitude;
        longitude.read("2/1 17/1 40/1");
        exif["Exif.GPSInfo.GPSLongitude"] = longitude;
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    });
    return path;
}

} // namespace

TEST(MediaInformation, PhotoFieldsAreTheOnesExiv2Prints)
{
    TempFolder folder;
    const QString path = PhotoWithShootingData(folder);
    // The expectations come from exiv2's own printed interpretation, so the panel's text must
    // match the tool's, not just the raw tags.
    const MediaInformation info = ReadPhotoInformation(path);
    const QMap<QString, QString> exiv2 = Exiv2Values(path);

    EXPECT_EQ(info.fileName, QStringLiteral("shot.jpg"));
    EXPECT_EQ(info.fileSize, QFileInfo(path).size());
    EXPECT_EQ(info.fileDate, QFileInfo(path).lastModified());
    EXPECT_EQ(info.camera, exiv2.value(QStringLiteral("Exif.Image.Model")));
    EXPECT_EQ(info.lens, exiv2.value(QStringLiteral("Exif.Photo.LensModel")));
    // The taken date is exiv2's colon-separated form rewritten with dashes in the date part.
    EXPECT_EQ(info.dateTaken,
        QDateTime::fromString(exiv2.value(QStringLiteral("Exif.Photo.DateTimeOriginal")),
            QStringLiteral("yyyy:MM:dd HH:mm:ss"))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(info.exposureTime, exiv2.value(QStringLiteral("Exif.Photo.ExposureTime")));
    EXPECT_EQ(info.aperture, exiv2.value(QStringLiteral("Exif.Photo.FNumber")));
    EXPECT_EQ(info.iso, exiv2.value(QStringLiteral("Exif.Photo.ISOSpeedRatings")));
    EXPECT_EQ(info.focalLength, exiv2.value(QStringLiteral("Exif.Photo.FocalLength")));
    EXPECT_EQ(info.flash, exiv2.value(QStringLiteral("Exif.Photo.Flash")));
    const double latitude = DegreesOf(exiv2.value(QStringLiteral("Exif.GPSInfo.GPSLatitude")));
    const double longitude = DegreesOf(exiv2.value(QStringLiteral("Exif.GPSInfo.GPSLongitude")));
    // 48 + 51/60 + 30/3600 and 2 + 17/60 + 40/3600 give 48.858333° N, 2.294444° W to six places.
    EXPECT_EQ(info.gpsPosition, QStringLiteral("%1° N, %2° W")
                                    .arg(latitude, 0, 'f', 6)
                                    .arg(longitude, 0, 'f', 6));
    // Every field made it into the rows, in order, and nothing of a video.
    QStringList labels;
    // Rows pairs a label with its text; only the labels are compared here.
    for (const auto &row : info.Rows())
        labels << row.first;
    EXPECT_EQ(labels,
        QStringList({"File name", "File size", "File date", "Camera", "Lens", "Date taken",
            "Exposure time", "Aperture", "ISO", "Focal length", "Flash", "GPS position"}));
}

TEST(MediaInformation, LyingMetadataShowsAsAbsent)
{
    TempFolder folder;
    // Each row names one false value, the lie that writes it into the photo, and the member that
    // must then be empty.
    const struct
    {
        const char *what;
        std::function<void(Exiv2::ExifData &)> lie;
        QString MediaInformation::*field;
    } rows[] = {
        {"exposure over zero", [](Exiv2::ExifData &e) { e["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 0); },
            &MediaInformation::exposureTime},
        {"aperture 0/0", [](Exiv2::ExifData &e) { e["Exif.Photo.FNumber"] = Exiv2::URational(0, 0); },
            &MediaInformation::aperture},
        {"focal length 0", [](Exiv2::ExifData &e) { e["Exif.Photo.FocalLength"] = Exiv2::URational(0, 1); },
            &MediaInformation::focalLength},
        {"ISO 0", [](Exiv2::ExifData &e) { e["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(0); },
            &MediaInformation::iso},
        {"flash bits that do not exist", [](Exiv2::ExifData &e) { e["Exif.Photo.Flash"] = std::uint16_t(0xFFFF); },
            &MediaInformation::flash},
        {"a date that is no date", [](Exiv2::ExifData &e) { e["Exif.Photo.DateTimeOriginal"] = "2024:13:45 25:61:00"; },
            &MediaInformation::dateTaken},
        {"control bytes for a lens", [](Exiv2::ExifData &e) { e["Exif.Photo.LensModel"] = std::string("\x01\x02\x1b[2J", 6); },
            &MediaInformation::lens},
        {"bytes that are not text", [](Exiv2::ExifData &e) { e["Exif.Photo.LensModel"] = std::string("\xff\xfe\xc3", 3); },
            &MediaInformation::lens},
        {"a latitude past the pole", [](Exiv2::ExifData &e) {
             // A latitude of 200 degrees, beyond the 90 a pole allows.
             Exiv2::URationalValue v; v.read("200/1 0/1 0/1"); e["Exif.GPSInfo.GPSLatitude"] = v; },
            &MediaInformation::gpsPosition},
        {"minutes past sixty", [](Exiv2::ExifData &e) {
             // 75 minutes, though a degree has only 60.
             Exiv2::URationalValue v; v.read("2/1 75/1 0/1"); e["Exif.GPSInfo.GPSLongitude"] = v; },
            &MediaInformation::gpsPosition},
        {"a hemisphere that is none", [](Exiv2::ExifData &e) { e["Exif.GPSInfo.GPSLatitudeRef"] = "Q"; },
            &MediaInformation::gpsPosition},
    };
    // The photo is written anew for each row, so each row carries only its own false value.
    for (const auto &row : rows) {
        const QString path = PhotoWithShootingData(folder);
        SetExif(path, [&](Exiv2::Image &image) { row.lie(image.exifData()); });
        const MediaInformation info = ReadPhotoInformation(path);
        // Reads the row's field through the member pointer.
        EXPECT_TRUE((info.*row.field).isEmpty())
            << row.what << ": " << (info.*row.field).toStdString();
        // The honest fields stay.
        EXPECT_EQ(info.camera, QStringLiteral("Tovicam T1")) << row.what;
        // One row empties ISO and another the exposure, but no row empties both, so at least one
        // must remain.
        EXPECT_FALSE(info.iso.isEmpty() && info.exposureTime.isEmpty()) << row.what;
    }
    // A photo whose metadata is damaged through and through still has its file fields.
    const QString path = PhotoWithShootingData(folder);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Inverts every third byte from 20 up to 400 and keeps the length, so the write replaces the
    // old bytes exactly and fileSize still equals bytes.size().
    for (qsizetype i = 20; i < 400 && i < bytes.size(); i += 3)
        bytes[i] = char(0xFF - bytes[i]);
    file.seek(0);
    file.write(bytes);
    file.close();
    const MediaInformation damaged = ReadPhotoInformation(path);
    EXPECT_EQ(damaged.fileName, QStringLiteral("shot.jpg"));
    EXPECT_EQ(damaged.fileSize, bytes.size());
    // Whatever rows survive must already be in the form CleanText returns, so no stray bytes reach
    // the panel.
    for (const auto &row : damaged.Rows())
        EXPECT_EQ(CleanText(row.second), row.second) << row.first.toStdString();
}

TEST(MediaInformation, VideoFieldsAreTheOnesTheDiscovererPrints)
{
    // A clip of every container and codec the player meets: QuickTime and MP4 with H.264, AVI
    // with MPEG-4, MPEG-1 and MPEG-2 program streams (MPG, DAT), Matroska at 25 and 29.97
    // frames a second, WebM with VP8, MPEG transport streams.
    for (const char *name : {"gst.mov", "gst-sound.qt", "gst.avi", "gst-sound.avi", "gst.mpg",
             "gst.dat", "ffmpeg.mp4", "ffmpeg.m4v", "ffmpeg.3gp", "ffmpeg.avi", "ffmpeg.mpg",
             "ffmpeg.mkv", "ntsc.mkv", "ffmpeg.webm", "ntsc.webm", "ffmpeg.mts", "ffmpeg.ts",
             "anamorphic.mpg"}) {
        // Every listed clip runs the same checks; the trace names the clip in each failure.
        SCOPED_TRACE(name);
        const QString path = ClipPath(name);
        ASSERT_FALSE(path.isEmpty()) << name;
        const MediaInformation info = ReadVideoInformation(path);
        // The discoverer's report on the same file is the reference for every field.
        const QString output = RunTool(QStringLiteral("gst-discoverer-1.0"), {path});
        auto field = [](const QString &text, const char *pattern) {
            const QRegularExpression expression(QString::fromLatin1(pattern),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = expression.match(text);
            return match.hasMatch() ? match.captured(1).trimmed() : QString();
        };
        // The last report of each kind, since a stream re-identified by its parser appears twice.
        const QString video = LastStream(output, "video");
        const QString audio = LastStream(output, "audio");
        // The container is the first container line in the whole report.
        EXPECT_EQ(info.container, field(output, "^\\s*container #\\d+: (.*)$"));
        EXPECT_EQ(info.videoCodec, field(video, "^\\s*video #\\d+: (.*)$"));
        EXPECT_EQ(info.audioCodec, field(audio, "^\\s*audio #\\d+: (.*)$"));
        EXPECT_FALSE(info.videoCodec.isEmpty());
        EXPECT_EQ(QString::number(info.width), field(video, "^\\s*Width: (\\d+)$"));
        EXPECT_EQ(QString::number(info.height), field(video, "^\\s*Height: (\\d+)$"));
        const QStringList rate = field(video, "^\\s*Frame rate: (\\d+/\\d+)$").split(QLatin1Char('/'));
        ASSERT_EQ(rate.size(), 2);
        const double fps = rate[0].toDouble() / rate[1].toDouble();
        ASSERT_GT(fps, 0.0);
        // The report's fraction divided out to six significant digits: 30000/1001 gives 29.97 fps.
        EXPECT_EQ(info.frameRate, QStringLiteral("%1 fps").arg(fps, 0, 'g', 6));
        // "Duration: 0:00:02.400000000": ours to the millisecond.
        const QString duration = field(output, "^\\s*Duration: (\\S+)$");
        ASSERT_FALSE(duration.isEmpty());
        const QStringList hms = duration.split(QLatin1Char(':'));
        ASSERT_EQ(hms.size(), 3);
        // 0:00:02.400000000 gives 0 × 3600 + 0 × 60 + 2.4 = 2.4 seconds.
        const double seconds = hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 + hms[2].toDouble();
        if (seconds == 0.0) {
            // No length known (a transport stream): the rows that need one are absent.
            EXPECT_TRUE(info.duration.isEmpty()) << info.duration.toStdString();
            EXPECT_TRUE(info.frameCount.isEmpty()) << info.frameCount.toStdString();
            EXPECT_TRUE(info.bitRate.isEmpty()) << info.bitRate.toStdString();
            continue;
        }
        // Seconds rounded to the millisecond and padded to six characters: 02.400000000 becomes
        // 2.400, then 02.400, giving 0:00:02.400; hours and minutes are kept as the report prints
        // them.
        EXPECT_EQ(info.duration,
            QStringLiteral("%1:%2:%3")
                .arg(hms[0])
                .arg(hms[1])
                .arg(QString::number(std::round(hms[2].toDouble() * 1000) / 1000, 'f', 3)
                         .rightJustified(6, QLatin1Char('0'))));
        // At 2.4 seconds and 25 fps this is 60 frames.
        EXPECT_EQ(info.frameCount, QString::number(std::llround(seconds * fps)));
        const qint64 stated = field(video, "^\\s*Bitrate: (\\d+)$").toLongLong();
        // The stream's stated bit rate wins; without one it is the whole file's size over the
        // duration, so a 300000-byte file of 2.4 seconds gives 300000 × 8 / 2.4 / 1000 = 1000
        // kbit/s.
        const double kbits = stated > 0 ? stated / 1000.0 : QFileInfo(path).size() * 8.0 / seconds / 1000.0;
        EXPECT_EQ(info.bitRate, QStringLiteral("%1 kbit/s").arg(std::llround(kbits)));
    }
}

TEST(MediaInformation, ADamagedVideoShowsItsFileAndNothingMadeUp)
{
    TempFolder folder;
    const QByteArray mov = ReadAll(ClipPath("gst.mov"));
    const QByteArray mkv = ReadAll(ClipPath("ffmpeg.mkv"));
    const QByteArray avi = ReadAll(ClipPath("gst.avi"));
    // Each source clip must exceed 4096 bytes so that halving it, or zeroing 2048 bytes from
    // offset 12, still leaves part of the original.
    ASSERT_GT(mov.size(), 4096);
    ASSERT_GT(mkv.size(), 4096);
    ASSERT_GT(avi.size(), 4096);
    // 64 KiB filled by a fixed formula, so the noise is the same on every run.
    QByteArray noise(64 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + (i >> 5) * 104729) & 0xFF);
    QByteArray headless = avi;
    // The AVI's headers overwritten, its RIFF mark left: it still looks like an AVI.
    headless.replace(12, 2048, QByteArray(2048, '\0'));
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool streamsKnown; // whether the file still tells its streams
    } rows[] = {
        {"noise.mov", noise, false},
        {"empty.mp4", QByteArray(), false},
        // GStreamer writes a QuickTime file's index at its end.
        {"cut.mov", mov.left(mov.size() / 2), false},
        {"headless.avi", headless, false},
        // Matroska states its tracks at its start.
        {"cut.mkv", mkv.left(mkv.size() / 2), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = folder.write(QString::fromLatin1(row.name), row.bytes);
        // The read runs on its own thread and hands its result over a promise; the thread owns the
        // promise and a copy of the path, so nothing it uses dies with the test if it is
        // abandoned.
        std::promise<MediaInformation> read;
        std::future<MediaInformation> answer = read.get_future();
        // Detached: a read that hangs fails the test instead of hanging it.
        std::thread([path, promise = std::move(read)]() mutable {
            promise.set_value(ReadVideoInformation(path));
        }).detach();
        // Twenty seconds for a read; past that the assertion ends this test and the thread is left
        // running.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const MediaInformation info = answer.get();
        EXPECT_EQ(info.fileName, QString::fromLatin1(row.name));
        EXPECT_EQ(info.fileSize, row.bytes.size());
        // Stream fields are present exactly when the file still tells its streams: the cut
        // Matroska keeps its codec, and the others lose it.
        EXPECT_EQ(info.videoCodec.isEmpty(), !row.streamsKnown) << info.videoCodec.toStdString();
        if (!row.streamsKnown) {
            // Without streams, no stream field may be filled in from guesses, and width and height
            // stay 0.
            for (const QString *field : {&info.container, &info.audioCodec, &info.frameRate,
                     &info.frameCount, &info.duration, &info.bitRate})
                EXPECT_TRUE(field->isEmpty()) << field->toStdString();
            EXPECT_EQ(info.width, 0);
            EXPECT_EQ(info.height, 0);
        }
        // As for photos, every shown value is already in CleanText's form.
        for (const auto &shown : info.Rows())
            EXPECT_EQ(CleanText(shown.second), shown.second) << shown.first.toStdString();
    }
}

TEST(MediaInformation, WhatIsNoRegularFileIsNeitherWaitedOnNorRead)
{
    // A pipe with no writer would block an open for reading; a folder and a path under a file
    // cannot be read at all. None has shooting data, none hangs.
    TempFolder folder;
    const QString fifo = folder.file(QStringLiteral("photo.jpg"));
    // A named pipe with no writer, readable and writable by the owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString plain = CameraJpeg(folder, 1, QStringLiteral("plain.jpg"));
    // The pipe, the folder itself, and a path that treats a regular file as a folder.
    const QString paths[] = {fifo, folder.path(), plain + QStringLiteral("/inside.jpg")};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        std::promise<MediaInformation> read;
        std::future<MediaInformation> answer = read.get_future();
        // Detached: a read that hangs fails the test instead of hanging it.
        std::thread([path, promise = std::move(read)]() mutable {
            promise.set_value(ReadPhotoInformation(path));
        }).detach();
        // Ten seconds; a read blocked on the pipe would miss it.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const MediaInformation information = answer.get();
        EXPECT_TRUE(information.camera.isEmpty());
        // The file name comes from the path alone, even when nothing can be opened.
        EXPECT_EQ(information.fileName, QFileInfo(path).fileName());
    }
    // The regular file beside them is read.
    EXPECT_EQ(ReadPhotoInformation(plain).camera, QStringLiteral("Tovicam"));
}
