#include "panes/viewer/mediainformation.h"

#include "imaging/codecs/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QLocale>
#include <QUrl>

#include <exiv2/exiv2.hpp>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cmath>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

void StartLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        gst_pb_utils_init();
    });
}

const Exiv2::Exifdatum *Find(const Exiv2::ExifData &exif, const char *key)
{
    try {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end() || it->count() == 0)
            return nullptr;
        return &*it;
    } catch (const Exiv2::AnyError &) {
        return nullptr;
    }
}

// A rational value with a denominator, within (0, limit]; false otherwise.
bool PositiveRational(const Exiv2::Exifdatum *datum, double limit, double &value, long index = 0)
{
    if (!datum || datum->count() <= index)
        return false;
    const Exiv2::TypeId type = datum->typeId();
    if (type != Exiv2::unsignedRational && type != Exiv2::signedRational)
        return false;
    const Exiv2::Rational r = datum->toRational(index);
    if (r.second == 0 || r.first <= 0 || r.second < 0)
        return false;
    value = double(r.first) / double(r.second);
    return value > 0.0 && value <= limit;
}

// Exiv2's own reading of a value, as `exiv2 -pa` prints it.
QString Printed(const Exiv2::Exifdatum &datum, const Exiv2::ExifData &exif)
{
    try {
        return CleanText(QString::fromStdString(datum.print(&exif)));
    } catch (...) {
        return QString();
    }
}

QString AsciiText(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = Find(exif, key);
    if (!datum || datum->typeId() != Exiv2::asciiString)
        return QString();
    const std::string raw = datum->toString();
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));
    // Text that is not UTF-8 is garbage here, not a name.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return CleanText(text);
}

// Degrees, minutes and seconds as three rationals, within the limit; -1 otherwise.
double Degrees(const Exiv2::Exifdatum *datum, double limit)
{
    if (!datum || datum->count() != 3 || datum->typeId() != Exiv2::unsignedRational)
        return -1.0;
    double parts[3];
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = datum->toRational(i);
        if (r.second == 0 || r.first < 0 || r.second < 0)
            return -1.0;
        parts[i] = double(r.first) / double(r.second);
    }
    if (parts[1] >= 60.0 || parts[2] >= 60.0)
        return -1.0;
    const double degrees = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    return degrees <= limit ? degrees : -1.0;
}

// The file opened only when it is a regular file, then handed to Exiv2 by its descriptor's
// name: Exiv2 reads the few blocks the metadata lies in, not a whole photograph, and never
// opens whatever the path may have become meanwhile.
class RegularFile
{
public:
    explicit RegularFile(const QString &path)
        : m_fd(OpenRegularFileForRead(path))
    { }
    ~RegularFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    std::string Name() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

void ReadShootingData(const QString &path, MediaInformation &info)
{
    const RegularFile file(path);
    if (!file.IsOpen())
        return;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.Name());
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        if (exif.empty())
            return;

        const QString make = AsciiText(exif, "Exif.Image.Make");
        const QString model = AsciiText(exif, "Exif.Image.Model");
        if (!make.isEmpty() && model.startsWith(make, Qt::CaseInsensitive))
            info.camera = model;
        else
            info.camera = (make + QLatin1Char(' ') + model).trimmed();
        info.lens = AsciiText(exif, "Exif.Photo.LensModel");

        const QString taken = AsciiText(exif, "Exif.Photo.DateTimeOriginal");
        const QDateTime when
            = QDateTime::fromString(taken.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (when.isValid())
            info.dateTaken = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

        double value = 0.0;
        if (const auto *datum = Find(exif, "Exif.Photo.ExposureTime");
            PositiveRational(datum, 3600.0, value))
            info.exposureTime = Printed(*datum, exif);
        if (const auto *datum = Find(exif, "Exif.Photo.FNumber");
            PositiveRational(datum, 1000.0, value))
            info.aperture = Printed(*datum, exif);
        if (const auto *datum = Find(exif, "Exif.Photo.FocalLength");
            PositiveRational(datum, 100000.0, value))
            info.focalLength = Printed(*datum, exif);
        if (const auto *datum = Find(exif, "Exif.Photo.ISOSpeedRatings");
            datum && datum->typeId() == Exiv2::unsignedShort) {
            const long iso = datum->toLong(0);
            if (iso > 0 && iso < 1000000)
                info.iso = QString::number(iso);
        }
        if (const auto *datum = Find(exif, "Exif.Photo.Flash");
            datum && datum->typeId() == Exiv2::unsignedShort) {
            // Bits 0 to 6 are all the flash field has.
            const long flash = datum->toLong(0);
            if (flash >= 0 && (flash & ~0x7FL) == 0)
                info.flash = Printed(*datum, exif);
        }

        const double latitude = Degrees(Find(exif, "Exif.GPSInfo.GPSLatitude"), 90.0);
        const double longitude = Degrees(Find(exif, "Exif.GPSInfo.GPSLongitude"), 180.0);
        const QString north = AsciiText(exif, "Exif.GPSInfo.GPSLatitudeRef");
        const QString east = AsciiText(exif, "Exif.GPSInfo.GPSLongitudeRef");
        if (latitude >= 0.0 && longitude >= 0.0
            && (north == QLatin1String("N") || north == QLatin1String("S"))
            && (east == QLatin1String("E") || east == QLatin1String("W"))) {
            info.gpsPosition = QStringLiteral("%1° %2, %3° %4")
                                   .arg(latitude, 0, 'f', 6)
                                   .arg(north)
                                   .arg(longitude, 0, 'f', 6)
                                   .arg(east);
        }
    } catch (...) {
        // Damaged metadata: the fields read so far stay.
    }
}

QString Description(GstDiscovererStreamInfo *stream)
{
    GstCaps *caps = gst_discoverer_stream_info_get_caps(stream);
    if (!caps)
        return QString();
    QString text;
    gchar *description = gst_pb_utils_get_codec_description(caps);
    if (description)
        text = CleanText(QString::fromUtf8(description));
    g_free(description);
    gst_caps_unref(caps);
    return text;
}

QString DurationText(double seconds)
{
    const qint64 ms = qint64(std::llround(seconds * 1000.0));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

QString CleanText(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter
            || c.category() == QChar::Other_NotAssigned)
            return QString();
    }
    return trimmed;
}

QString FileSizeText(qint64 bytes)
{
    const QLocale c = QLocale::c();
    const QString exact = c.toString(bytes);
    if (bytes < 1024)
        return exact + QStringLiteral(" bytes");
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat)
        + QStringLiteral(" (") + exact + QStringLiteral(" bytes)");
}

QList<QPair<QString, QString>> MediaInformation::Rows() const
{
    QList<QPair<QString, QString>> rows;
    auto add = [&rows](const char *label, const QString &value) {
        if (!value.isEmpty())
            rows.append({QString::fromUtf8(label), value});
    };
    add("File name", fileName);
    add("File size", fileSize >= 0 ? FileSizeText(fileSize) : QString());
    add("File date",
        fileDate.isValid() ? fileDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
    add("Dimensions",
        width > 0 && height > 0 ? QStringLiteral("%1 × %2").arg(width).arg(height) : QString());
    add("Camera", camera);
    add("Lens", lens);
    add("Date taken", dateTaken);
    add("Exposure time", exposureTime);
    add("Aperture", aperture);
    add("ISO", iso);
    add("Focal length", focalLength);
    add("Flash", flash);
    add("GPS position", gpsPosition);
    add("Container", container);
    add("Video codec", videoCodec);
    add("Audio codec", audioCodec);
    add("Frame rate", frameRate);
    add("Frame count", frameCount);
    add("Duration", duration);
    add("Bit rate", bitRate);
    return rows;
}

MediaInformation ReadFileInformation(const QString &path)
{
    MediaInformation info;
    const QFileInfo file(path);
    info.fileName = file.fileName();
    if (file.isFile()) {
        info.fileSize = file.size();
        info.fileDate = file.lastModified();
    }
    return info;
}

MediaInformation ReadPhotoInformation(const QString &path)
{
    StartLibraries();
    MediaInformation info = ReadFileInformation(path);
    if (info.fileSize >= 0)
        ReadShootingData(path, info);
    return info;
}

MediaInformation ReadVideoInformation(const QString &path, int timeoutMs)
{
    StartLibraries();
    MediaInformation info = ReadFileInformation(path);
    if (info.fileSize < 0)
        return info;
    GError *error = nullptr;
    GstDiscoverer *discoverer
        = gst_discoverer_new(GstClockTime(timeoutMs) * GST_MSECOND, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return info;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *found = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    g_clear_error(&error);
    if (found && gst_discoverer_info_get_result(found) == GST_DISCOVERER_OK) {
        if (GstDiscovererStreamInfo *top = gst_discoverer_info_get_stream_info(found)) {
            if (GST_IS_DISCOVERER_CONTAINER_INFO(top))
                info.container = Description(top);
            gst_discoverer_stream_info_unref(top);
        }
        double fps = 0.0;
        guint videoBitRate = 0;
        GList *videos = gst_discoverer_info_get_video_streams(found);
        if (videos) {
            auto *video = static_cast<GstDiscovererVideoInfo *>(videos->data);
            info.videoCodec = Description(GST_DISCOVERER_STREAM_INFO(video));
            info.width = int(gst_discoverer_video_info_get_width(video));
            info.height = int(gst_discoverer_video_info_get_height(video));
            videoBitRate = gst_discoverer_video_info_get_bitrate(video);
            const guint num = gst_discoverer_video_info_get_framerate_num(video);
            const guint den = gst_discoverer_video_info_get_framerate_denom(video);
            if (num > 0 && den > 0) {
                fps = double(num) / double(den);
                info.frameRate = QStringLiteral("%1 fps").arg(fps, 0, 'g', 6);
            }
        }
        gst_discoverer_stream_info_list_free(videos);
        GList *audios = gst_discoverer_info_get_audio_streams(found);
        if (audios)
            info.audioCodec = Description(static_cast<GstDiscovererStreamInfo *>(audios->data));
        gst_discoverer_stream_info_list_free(audios);
        const GstClockTime length = gst_discoverer_info_get_duration(found);
        if (GST_CLOCK_TIME_IS_VALID(length) && length > 0) {
            const double seconds = double(length) / double(GST_SECOND);
            info.duration = DurationText(seconds);
            if (fps > 0.0)
                info.frameCount = QString::number(std::llround(seconds * fps));
            // The video stream's own rate where the file states it, else the whole file over
            // its length: what a player has to read each second.
            const double kbits = videoBitRate > 0
                ? videoBitRate / 1000.0
                : double(info.fileSize) * 8.0 / seconds / 1000.0;
            info.bitRate = QStringLiteral("%1 kbit/s").arg(std::llround(kbits));
        }
    }
    if (found)
        gst_discoverer_info_unref(found);
    g_object_unref(discoverer);
    return info;
}
