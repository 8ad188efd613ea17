/*
 * Gathers what the information panel shows about a file: its name, size and date from the file
 * system, then either a photo's Exif shooting data through Exiv2 or a video's streams through a
 * GStreamer pipeline that stops each stream before its decoder. Both readers start the libraries
 * once, fill a MediaInformation with the file fields, and read further only when the path is a
 * regular file (fileSize set). Every value taken from the file passes a type or range check, and
 * text also passes CleanText, so a field is either readable or left empty, and Rows later drops
 * the empty ones. StreamProbe's callbacks run on GStreamer's streaming threads and share the
 * stream list with Run under one mutex.
 */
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

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Both readers call this first; call_once runs the set-up a single time even when two threads read
// at once, and costs nothing afterwards.
void StartLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Muted so damaged metadata prints nothing; Exiv2 still reports failures as exceptions,
        // which the callers catch.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // gst_init is skipped when another part of the program has already initialised GStreamer.
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // Needed before gst_pb_utils_get_codec_description is used in Description.
        gst_pb_utils_init();
    });
}

// Null when the key is absent or holds no values, and also when Exiv2 does not know the key name,
// since ExifKey throws then. The pointer points into exif and lives only as long as it does.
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
    // index is checked against count so toRational below never reads past the stored values.
    if (!datum || datum->count() <= index)
        return false;
    const Exiv2::TypeId type = datum->typeId();
    if (type != Exiv2::unsignedRational && type != Exiv2::signedRational)
        return false;
    const Exiv2::Rational r = datum->toRational(index);
    // A zero or negative denominator and a numerator of zero or less are refused, so the division
    // below never divides by zero; e.g. 1/250 gives 0.004, well inside the 3600-second exposure
    // limit.
    if (r.second == 0 || r.first <= 0 || r.second < 0)
        return false;
    value = double(r.first) / double(r.second);
    return value > 0.0 && value <= limit;
}

// Exiv2's own reading of a value, as `exiv2 -pa` prints it.
QString Printed(const Exiv2::Exifdatum &datum, const Exiv2::ExifData &exif)
{
    try {
        // print formats the value by the tag's own rules, and the whole ExifData is passed so the
        // printer can consult other tags; an exception from a damaged value yields an empty
        // string.
        return CleanText(QString::fromStdString(datum.print(&exif)));
    } catch (...) {
        return QString();
    }
}

QString AsciiText(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = Find(exif, key);
    // Only values stored as ASCII strings are read; a tag of another type yields empty text rather
    // than numbers turned into words.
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
    // A coordinate must be exactly three unsigned rationals; any other shape counts as absent.
    if (!datum || datum->count() != 3 || datum->typeId() != Exiv2::unsignedRational)
        return -1.0;
    double parts[3];
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = datum->toRational(i);
        if (r.second == 0 || r.first < 0 || r.second < 0)
            return -1.0;
        parts[i] = double(r.first) / double(r.second);
    }
    // Minutes or seconds of 60 or more are no position; e.g. 48/1, 51/1, 2990/100 gives 48 + 0.85
    // + 0.0083056 = 48.8583056 degrees.
    if (parts[1] >= 60.0 || parts[2] >= 60.0)
        return -1.0;
    const double degrees = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    // -1 marks failure because a valid result is never negative; the caller tests for >= 0.
    return degrees <= limit ? degrees : -1.0;
}

// The file opened only when it is a regular file, then handed to Exiv2 by its descriptor's
// name: Exiv2 reads the few blocks the metadata lies in, not a whole photograph, and never
// opens whatever the path may have become meanwhile.
class RegularFile
{
public:
    // m_fd is negative when the open fails, which IsOpen reports.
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
    // A path that names the already open descriptor through /proc, so whoever opens it by name
    // gets this same file.
    std::string Name() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// Fills only the photo fields of info; each is set only when its value passes its check, and any
// exception keeps the fields set before it.
void ReadShootingData(const QString &path, MediaInformation &info)
{
    const RegularFile file(path);
    if (!file.IsOpen())
        return;
    try {
        // Exiv2 recognises the format from the file's contents; a null image means no format it
        // reads.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.Name());
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        if (exif.empty())
            return;

        const QString make = AsciiText(exif, "Exif.Image.Make");
        const QString model = AsciiText(exif, "Exif.Image.Model");
        // A model that already starts with the make is shown alone, e.g. make "Maker" and model
        // "Maker Z1" give "Maker Z1", while "Maker" and "Z1" give "Maker Z1" by joining; with
        // either part empty, trimmed drops the spare space.
        if (!make.isEmpty() && model.startsWith(make, Qt::CaseInsensitive))
            info.camera = model;
        else
            info.camera = (make + QLatin1Char(' ') + model).trimmed();
        info.lens = AsciiText(exif, "Exif.Photo.LensModel");

        const QString taken = AsciiText(exif, "Exif.Photo.DateTimeOriginal");
        // Exif writes dates as "yyyy:MM:dd HH:mm:ss"; only the first 19 characters are parsed so
        // trailing bytes do not spoil the match, and empty text or an impossible date such as
        // month 13 gives an invalid QDateTime and no field.
        const QDateTime when
            = QDateTime::fromString(taken.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (when.isValid())
            info.dateTaken = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

        // value only serves the range checks; the text shown is Exiv2's printing of the datum. The
        // limits are an hour of exposure, an f-number of 1000 and a focal length of 100000.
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
        // Only the first value of an unsigned short tag is used, and only from 1 to 999999.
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
            // e.g. 0x19 passes, while 0x81 has bit 7 set and is refused.
            if (flash >= 0 && (flash & ~0x7FL) == 0)
                info.flash = Printed(*datum, exif);
        }

        // The hemisphere comes only from the reference letters, so both coordinates stay positive
        // here and a negative result means invalid.
        const double latitude = Degrees(Find(exif, "Exif.GPSInfo.GPSLatitude"), 90.0);
        const double longitude = Degrees(Find(exif, "Exif.GPSInfo.GPSLongitude"), 180.0);
        const QString north = AsciiText(exif, "Exif.GPSInfo.GPSLatitudeRef");
        const QString east = AsciiText(exif, "Exif.GPSInfo.GPSLongitudeRef");
        // All four parts must be valid or no position is shown; e.g. 48.858306 with "N" and
        // 2.294481 with "E" give "48.858306° N, 2.294481° E".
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

// Empty for null, empty or ANY caps, which name no format to describe.
QString Description(const GstCaps *caps)
{
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return QString();
    QString text;
    gchar *description = gst_pb_utils_get_codec_description(caps);
    if (description)
        text = CleanText(QString::fromUtf8(description));
    // The description is the caller's to free; g_free ignores null.
    g_free(description);
    return text;
}

// A video's streams as the decoders would get them, without decoding: decodebin finds the
// container and the parsers as for playing, but each stream stops where its decoder would
// start (a decoder's set-up and first picture cost a 1080p clip hundreds of milliseconds of
// processor time; its input says all the panel needs). Fakesinks take the streams; once every
// one holds its first buffer, the caps, the tags sent so far and the length are read, and the
// pipeline is stopped.
class StreamProbe
{
public:
    // The numbers are stored on pads as pointer data by OnSelect and read back by OnPad.
    enum Kind { Unknown = 0, Video = 1, Audio = 2 };
    struct Stream
    {
        Kind kind = Unknown;
        GstPad *pad = nullptr; // the fakesink's
        GstCaps *caps = nullptr; // as the decoder would get them
        GstTagList *tags = nullptr; // the stream's tags up to its first buffer
    };

    StreamProbe() = default;
    StreamProbe(const StreamProbe &) = delete;
    StreamProbe &operator=(const StreamProbe &) = delete;
    // Stop comes first so no streaming thread still touches m_streams while the references taken
    // in OnPad and Run are released.
    ~StreamProbe()
    {
        Stop();
        for (Stream &stream : m_streams) {
            gst_object_unref(stream.pad);
            if (stream.caps)
                gst_caps_unref(stream.caps);
            if (stream.tags)
                gst_tag_list_unref(stream.tags);
        }
        if (m_container)
            gst_caps_unref(m_container);
    }

    // Prerolls the file at location; false when it yields no stream within timeoutMs.
    bool Run(const std::string &location, int timeoutMs)
    {
        // From here the pipeline belongs to m_pipeline, so every early return leaves it to the
        // destructor's Stop; source and decoder are unreffed here only because they never joined
        // it.
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement *source = gst_element_factory_make("filesrc", nullptr);
        GstElement *decoder = gst_element_factory_make("decodebin", nullptr);
        if (!m_pipeline || !source || !decoder) {
            if (source)
                gst_object_unref(source);
            if (decoder)
                gst_object_unref(decoder);
            return false;
        }
        // location is the /proc name of an open descriptor, so filesrc reads the very file that
        // was checked.
        g_object_set(source, "location", location.c_str(), nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), source, decoder, nullptr);
        if (!gst_element_link(source, decoder))
            return false;
        // Connected before the state change, since the streaming threads emit both signals while
        // prerolling.
        g_signal_connect(decoder, "autoplug-select", G_CALLBACK(&StreamProbe::OnSelect), this);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(&StreamProbe::OnPad), this);
        // PAUSED prerolls: data flows until every sink holds a buffer, and only then is ASYNC_DONE
        // posted.
        if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            return false;
        GstBus *bus = gst_element_get_bus(m_pipeline);
        // e.g. 5000 ms waits up to 5,000,000,000 ns; a negative timeout becomes zero, which only
        // takes a message already posted.
        GstMessage *message = gst_bus_timed_pop_filtered(bus,
            GstClockTime(std::max(timeoutMs, 0)) * GST_MSECOND,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        // A timeout (null message) and an error both end the run with no streams.
        const bool prerolled = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        if (message)
            gst_message_unref(message);
        if (!prerolled)
            return false;
        gint64 length = -1;
        // The length is in nanoseconds; an unknown or zero length leaves m_duration as
        // GST_CLOCK_TIME_NONE.
        if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0)
            m_duration = GstClockTime(length);
        {
            // What arrives from now on belongs to no answer.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            for (Stream &stream : m_streams)
                stream.caps = gst_pad_get_current_caps(stream.pad);
        }
        Stop();
        // A file that prerolled without any exposed pad still counts as failure.
        return !m_streams.empty();
    }

    // The streams in the order they appeared, once Run returned true.
    const std::vector<Stream> &Streams() const { return m_streams; }
    // The container's caps; null for an elementary stream.
    const GstCaps *Container() const { return m_container; }
    GstClockTime Duration() const { return m_duration; }

private:
    // decodebin's GstAutoplugSelectResult, which no installed header declares.
    enum { kTry = 0, kExpose = 1 };
    // The key under which OnSelect leaves a stream's kind on an element pad for OnPad to find.
    static constexpr const char *kKindKey = "tovimera-stream-kind";

    // Joins the streaming threads: nothing runs the callbacks below afterwards.
    void Stop()
    {
        // A second call does nothing since m_pipeline is then null.
        if (!m_pipeline)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }

    // Called by decodebin on a streaming thread for each factory it could plug: demuxers and
    // parsers are tried so the chain is built as for playback, while a decoder's pad is exposed
    // instead, ending that stream at the decoder's input.
    static int OnSelect(GstElement *, GstPad *pad, GstCaps *caps, GstElementFactory *factory,
        StreamProbe *self)
    {
        const gchar *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        const QByteArray kinds(klass ? klass : "");
        if (kinds.contains("Demuxer")) {
            // The first real container; a tag wrapped around it (ID3) is none.
            const std::lock_guard<std::mutex> lock(self->m_mutex);
            // Only the first demuxer's caps are kept, under the lock, since several streams may
            // ask at once.
            if (!self->m_container && !kinds.contains("Metadata"))
                self->m_container = gst_caps_ref(caps);
            return kTry;
        }
        if (!kinds.contains("Decoder"))
            return kTry;
        // Audio is checked first; a decoder whose class names neither kind stays Unknown, and
        // ReadVideoInformation passes such streams over.
        const Kind kind = kinds.contains("Audio") ? Audio
            : kinds.contains("Video") || kinds.contains("Image") ? Video
                                                                 : Unknown;
        // The pad asked about is decodebin's own ghost of an element's pad; the pad it then
        // exposes for the stream ghosts the same element pad.
        if (GST_IS_GHOST_PAD(pad)) {
            if (GstPad *target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad))) {
                // Stored on the pad object itself, since the pad-added signal that follows brings
                // no factory.
                g_object_set_data(G_OBJECT(target), kKindKey, GINT_TO_POINTER(int(kind)));
                gst_object_unref(target);
            }
        }
        return kExpose;
    }

    // Runs on a streaming thread for each pad decodebin exposes: reads back the kind, then gives
    // the stream a fakesink so it can preroll, recording the sink's pad under the lock.
    static void OnPad(GstElement *, GstPad *pad, StreamProbe *self)
    {
        Kind kind = Unknown;
        if (GstPad *target
            = GST_IS_GHOST_PAD(pad) ? gst_ghost_pad_get_target(GST_GHOST_PAD(pad)) : nullptr) {
            kind = Kind(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(target), kKindKey)));
            gst_object_unref(target);
        }
        GstElement *sink = nullptr;
        GstPad *input = nullptr;
        {
            const std::lock_guard<std::mutex> lock(self->m_mutex);
            if (self->m_done)
                return;
            sink = gst_element_factory_make("fakesink", nullptr);
            if (!sink)
                return;
            input = gst_element_get_static_pad(sink, "sink");
            Stream stream;
            stream.kind = kind;
            // Stream holds its own reference to the pad; the destructor drops it.
            stream.pad = GST_PAD(gst_object_ref(input));
            self->m_streams.push_back(stream);
        }
        // The probe is in place before the link, so tag events sent with the first data are
        // already seen.
        gst_pad_add_probe(
            input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &StreamProbe::OnEvent, self, nullptr);
        gst_bin_add(GST_BIN(self->m_pipeline), sink);
        // The sink has to reach the pipeline's PAUSED state, or the preroll would never complete.
        gst_element_sync_state_with_parent(sink);
        gst_pad_link(pad, input);
        gst_object_unref(input);
    }

    // Keeps tags of stream scope per sink pad and ignores global ones; returning OK lets every
    // event pass on unchanged.
    static GstPadProbeReturn OnEvent(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<StreamProbe *>(data);
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_TAG)
            return GST_PAD_PROBE_OK;
        GstTagList *tags = nullptr;
        gst_event_parse_tag(event, &tags);
        if (!tags || gst_tag_list_get_scope(tags) != GST_TAG_SCOPE_STREAM)
            return GST_PAD_PROBE_OK;
        const std::lock_guard<std::mutex> lock(self->m_mutex);
        if (self->m_done)
            return GST_PAD_PROBE_OK;
        // Matched by pad, since each stream has its own fakesink pad.
        for (Stream &stream : self->m_streams) {
            if (stream.pad != pad)
                continue;
            // Appended: the first value of a tag, as the discoverer reads it, stays first.
            GstTagList *merged = gst_tag_list_merge(stream.tags, tags, GST_TAG_MERGE_APPEND);
            if (stream.tags)
                gst_tag_list_unref(stream.tags);
            stream.tags = merged;
        }
        return GST_PAD_PROBE_OK;
    }

    GstElement *m_pipeline = nullptr;
    std::mutex m_mutex; // between the streaming threads and Run
    std::vector<Stream> m_streams;
    // Set once by OnSelect under the lock; stays null when no demuxer was plugged.
    GstCaps *m_container = nullptr;
    GstClockTime m_duration = GST_CLOCK_TIME_NONE;
    // Set by Run under the lock; from then on OnPad and OnEvent leave the streams unchanged.
    bool m_done = false;
};

QString DurationText(double seconds)
{
    // e.g. 3725.4567 s gives 3725457 ms and "1:02:05.457"; hours are not wrapped.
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
    // One control character, replacement character or unassigned code point anywhere rejects the
    // whole text; the ends are trimmed first, so a trailing newline does not.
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
    // Below 1024 only the exact count is shown; from there an SI size with one decimal comes
    // first, so 1000 to 1023 bytes still read as a plain count.
    if (bytes < 1024)
        return exact + QStringLiteral(" bytes");
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat)
        + QStringLiteral(" (") + exact + QStringLiteral(" bytes)");
}

QList<QPair<QString, QString>> MediaInformation::Rows() const
{
    QList<QPair<QString, QString>> rows;
    // Empty values add no row, so a fileSize of -1, an invalid date or a zero dimension produce
    // none; the order of the calls is the order shown.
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
    // Size and date are read only for regular files; a folder or missing path keeps fileSize at
    // -1, which the other readers take as the sign to read nothing more.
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
    // The pipeline gets the descriptor's /proc name, so it reads the same file that was checked.
    const RegularFile file(path);
    if (!file.IsOpen())
        return info;
    StreamProbe probe;
    if (!probe.Run(file.Name(), timeoutMs))
        return info;
    info.container = Description(probe.Container());
    double fps = 0.0;
    guint videoBitRate = 0;
    bool videoSeen = false;
    bool audioSeen = false;
    // Only the first video stream and the first audio stream are used; later ones of each kind are
    // passed over, as are streams whose caps are missing.
    for (const StreamProbe::Stream &stream : probe.Streams()) {
        const GstCaps *caps = stream.caps;
        const GstStructure *structure
            = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        if (structure && stream.kind == StreamProbe::Video && !videoSeen) {
            videoSeen = true;
            info.videoCodec = Description(caps);
            int width = 0;
            int height = 0;
            if (gst_structure_get_int(structure, "width", &width)
                && gst_structure_get_int(structure, "height", &height) && width > 0
                && height > 0) {
                info.width = width;
                info.height = height;
            }
            int num = 0;
            int den = 0;
            if (gst_structure_get_fraction(structure, "framerate", &num, &den) && num > 0
                && den > 0) {
                // e.g. 30000/1001 gives 29.97002997, shown with six significant digits as "29.97
                // fps".
                fps = double(num) / double(den);
                info.frameRate = QStringLiteral("%1 fps").arg(fps, 0, 'g', 6);
            }
            if (stream.tags)
                gst_tag_list_get_uint(stream.tags, GST_TAG_BITRATE, &videoBitRate);
        } else if (structure && stream.kind == StreamProbe::Audio && !audioSeen) {
            audioSeen = true;
            info.audioCodec = Description(caps);
        }
    }
    const GstClockTime length = probe.Duration();
    if (GST_CLOCK_TIME_IS_VALID(length) && length > 0) {
        const double seconds = double(length) / double(GST_SECOND);
        info.duration = DurationText(seconds);
        // The frame count is derived from length and rate, e.g. 10.01 s at 29.97 fps gives 300.
        if (fps > 0.0)
            info.frameCount = QString::number(std::llround(seconds * fps));
        // The video stream's own rate where the file states it, else the whole file over
        // its length: what a player has to read each second.
        const double kbits = videoBitRate > 0
            ? videoBitRate / 1000.0
            : double(info.fileSize) * 8.0 / seconds / 1000.0;
        // e.g. a 50,000,000-byte file of 100 s without a bitrate tag gives 50,000,000 × 8 / 100 /
        // 1000 = 4000 kbit/s.
        info.bitRate = QStringLiteral("%1 kbit/s").arg(std::llround(kbits));
    }
    return info;
}
