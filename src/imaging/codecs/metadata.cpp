// Exiv2 throws on damaged input and failed writes: every call into it is caught here, and a
// failure means "no metadata", never a failed load or save.

#include "imaging/codecs/metadata.h"

#include "imaging/codecs/camera.h"
#include "imaging/codecs/regularfile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// XMP beyond this is no photograph's description (a few hundred KB at most): it is left out.
constexpr std::size_t kMaxXmpBytes = std::size_t(4) << 20;

std::mutex g_xmpLock;

void LockXmp(void *, bool lock)
{
    if (lock)
        g_xmpLock.lock();
    else
        g_xmpLock.unlock();
}

// Exiv2's warnings would go to stderr, and its XMP toolkit must be started once, before use.
void StartExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmp, nullptr);
        // HEIF, AVIF and CR3 keep their EXIF in ISO media boxes.
        Exiv2::enableBMFF(true);
    });
}

int ValidOrientation(long value)
{
    return value >= 1 && value <= 8 ? int(value) : 1;
}

int OrientationOf(const Exiv2::ExifData &exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0)
        return 1;
    return ValidOrientation(it->toLong(0));
}

// A regular file read whole; false for anything else (a FIFO would block, a device never
// ends) and for a file that cannot be read.
bool ReadRegularFile(const QString &path, QByteArray &bytes)
{
    const int fd = OpenRegularFileForRead(path);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return file.error() == QFileDevice::NoError && !bytes.isEmpty();
}

bool IsPng(const QByteArray &bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1A\n";
    return bytes.startsWith(QByteArray::fromRawData(signature, 8));
}

// The data length of the PNG chunk at `at`; -1 where the chunks end or the chunk is cut short.
std::int64_t PngChunkLength(const QByteArray &bytes, qsizetype at)
{
    if (at + 12 > bytes.size())
        return -1;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    const std::uint64_t length = qFromBigEndian<quint32>(p);
    if (length + 12 > std::uint64_t(bytes.size() - at))
        return -1;
    return std::int64_t(length);
}

// Exiv2 parses every XMP packet it meets, however large: a PNG's text chunks beyond the XMP
// limit are taken out before it sees them. Only the chunk framing is read here.
void DropOversizedPngText(QByteArray &bytes)
{
    if (!IsPng(bytes))
        return;
    qsizetype at = 8;
    for (std::int64_t length; (length = PngChunkLength(bytes, at)) >= 0;) {
        const QByteArray type = bytes.mid(at + 4, 4);
        if (std::uint64_t(length) > kMaxXmpBytes
            && (type == "iTXt" || type == "zTXt" || type == "tEXt")) {
            bytes.remove(at, qsizetype(length + 12));
            continue;
        }
        at += qsizetype(length + 12);
    }
}

std::uint32_t PngCrc(const unsigned char *data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Exiv2 0.27 names a profile it did not read from a PNG with an empty keyword, which the PNG
// rules forbid (1 to 79 bytes): libpng drops such a profile ("iCCP: bad keyword"). The chunk
// gets a name; only the chunk framing is read here.
void NameIccProfileChunk(QByteArray &bytes)
{
    static const QByteArray name = QByteArrayLiteral("ICC Profile");
    if (!IsPng(bytes))
        return;
    qsizetype at = 8;
    for (std::int64_t length; (length = PngChunkLength(bytes, at)) >= 0;) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            return; // the profile comes before the pixels
        if (std::memcmp(p + 4, "iCCP", 4) == 0) {
            if (length == 0 || p[8] != 0)
                return; // named already
            bytes.insert(at + 8, name);
            auto *chunk = reinterpret_cast<unsigned char *>(bytes.data() + at);
            const std::uint32_t named = std::uint32_t(length) + std::uint32_t(name.size());
            qToBigEndian<quint32>(named, chunk);
            qToBigEndian<quint32>(PngCrc(chunk + 4, std::size_t(named) + 4), chunk + 8 + named);
            return;
        }
        at += qsizetype(length + 12);
    }
}

std::uint32_t TiffNumber(const unsigned char *p, int bytes, bool bigEndian)
{
    if (bytes == 2)
        return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

// Exiv2 copies every tag of a TIFF directory and parses an XMP packet whole, however large:
// a 64 MB packet took minutes and gigabytes. Tags whose values are beyond the XMP limit (by
// the byte counts the directories state, before anything is read) get an empty value in the
// copy Exiv2 sees. Only the directory framing is read here: the first directory chain and the
// EXIF and GPS directories it points to.
void DropOversizedTiffTags(QByteArray &bytes)
{
    if (bytes.size() < 8)
        return;
    auto *data = reinterpret_cast<unsigned char *>(bytes.data());
    bool bigEndian = false;
    if (std::memcmp(data, "II*\0", 4) == 0)
        bigEndian = false;
    else if (std::memcmp(data, "MM\0*", 4) == 0)
        bigEndian = true;
    else
        return;
    const std::uint64_t size = std::uint64_t(bytes.size());
    // Bytes per value of the TIFF field types 1 … 13.
    static const std::uint8_t typeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::vector<std::uint32_t> pending {TiffNumber(data + 4, 4, bigEndian)};
    std::vector<std::uint32_t> seen;
    while (!pending.empty() && seen.size() < 32) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        if (at < 8 || std::uint64_t(at) + 2 > size
            || std::find(seen.begin(), seen.end(), at) != seen.end())
            continue;
        seen.push_back(at);
        const std::uint32_t entries = TiffNumber(data + at, 2, bigEndian);
        const std::uint64_t end = std::uint64_t(at) + 2 + std::uint64_t(entries) * 12;
        if (end > size)
            continue;
        for (std::uint32_t i = 0; i < entries; ++i) {
            unsigned char *entry = data + at + 2 + i * 12;
            const std::uint32_t tag = TiffNumber(entry, 2, bigEndian);
            const std::uint32_t type = TiffNumber(entry + 2, 2, bigEndian);
            const std::uint64_t count = TiffNumber(entry + 4, 4, bigEndian);
            const std::uint64_t each = type < std::size(typeBytes) ? typeBytes[type] : 1;
            if (count * each > kMaxXmpBytes) {
                std::memset(entry + 4, 0, 4);
                continue;
            }
            if (tag == 0x8769 || tag == 0x8825) // the EXIF and GPS directories
                pending.push_back(TiffNumber(entry + 8, 4, bigEndian));
        }
        if (end + 4 <= size)
            pending.push_back(TiffNumber(data + end, 4, bigEndian));
    }
}

// The file read whole into memory: one read instead of Exiv2's many small ones, and never one
// of the remote protocols Exiv2 would read a path as.
Exiv2::Image::AutoPtr OpenInMemory(const QString &path, QByteArray &bytes)
{
    if (!ReadRegularFile(path, bytes))
        return Exiv2::Image::AutoPtr();
    DropOversizedPngText(bytes);
    DropOversizedTiffTags(bytes);
    return Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
}

// Tags that describe how the source's pixels were stored, not the photograph: the written file
// has its own. The EXIF thumbnail shows the old pixels.
bool IsStorageTag(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0
        || (group.rfind("Image", 0) == 0 && group != "Image"))
        return true;
    if (group != "Image")
        return false;
    switch (datum.tag()) {
    case 0x00FE: // NewSubfileType
    case 0x00FF: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x010A: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011C: // PlanarConfiguration
    case 0x013D: // Predictor
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014A: // SubIFDs
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x015B: // JPEGTables
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x02BC: // XMLPacket: the XMP goes over by itself
    case 0x83BB: // IPTC-NAA: so does the IPTC
    case 0x8773: // InterColorProfile: and the ICC profile
        return true;
    default:
        return false;
    }
}

// Sets a value where the source had one; a picture without the tag does not get it.
template<typename Data, typename Key>
void UpdateIfPresent(Data &data, const char *name, const std::string &value)
{
    const auto it = data.findKey(Key(name));
    if (it != data.end())
        it->setValue(value);
}

void FitExif(Exiv2::ExifData &exif, int width, int height)
{
    for (auto it = exif.begin(); it != exif.end();) {
        if (IsStorageTag(*it))
            it = exif.erase(it);
        else
            ++it;
    }
    using Key = Exiv2::ExifKey;
    UpdateIfPresent<Exiv2::ExifData, Key>(exif, "Exif.Image.Orientation", "1");
    UpdateIfPresent<Exiv2::ExifData, Key>(
        exif, "Exif.Photo.PixelXDimension", std::to_string(width));
    UpdateIfPresent<Exiv2::ExifData, Key>(
        exif, "Exif.Photo.PixelYDimension", std::to_string(height));
}

void FitXmp(Exiv2::XmpData &xmp, int width, int height)
{
    using Key = Exiv2::XmpKey;
    UpdateIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.tiff.Orientation", "1");
    UpdateIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
    UpdateIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.tiff.ImageLength", std::to_string(height));
    UpdateIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
    UpdateIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
}

} // namespace

namespace imglib {

int ExifOrientation(const std::uint8_t *tiff, std::size_t size)
{
    if (!tiff || size < 8 || size > 0xFFFFFFFFu)
        return 1;
    StartExiv2();
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiff, static_cast<std::uint32_t>(size));
        return OrientationOf(exif);
    } catch (...) {
        return 1;
    }
}

} // namespace imglib

bool CopyImageMetadataInto(const QString &sourcePath, QByteArray &written, int width, int height)
{
    StartExiv2();
    try {
        QByteArray sourceBytes;
        Exiv2::Image::AutoPtr source = OpenInMemory(sourcePath, sourceBytes);
        if (!source.get())
            return false;
        source->readMetadata();
        Exiv2::ExifData exif = source->exifData();
        // Exiv2 0.27 finds no EXIF in the HEIF files libheif writes: libheif hands it over.
        if (exif.empty() && source->imageType() == Exiv2::ImageType::bmff) {
            const QByteArray tiff
                = imglib::HeifExif(reinterpret_cast<const std::uint8_t *>(sourceBytes.constData()),
                    std::size_t(sourceBytes.size()));
            if (!tiff.isEmpty())
                Exiv2::ExifParser::decode(exif,
                    reinterpret_cast<const Exiv2::byte *>(tiff.constData()),
                    std::uint32_t(tiff.size()));
        }
        Exiv2::XmpData xmp;
        if (source->xmpPacket().size() <= kMaxXmpBytes)
            xmp = source->xmpData();
        const Exiv2::IptcData &iptc = source->iptcData();
        const bool icc = source->iccProfileDefined();
        if (exif.empty() && xmp.empty() && iptc.empty() && !icc)
            return false;

        QByteArray bytes = written;
        DropOversizedPngText(bytes);
        Exiv2::Image::AutoPtr target = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
        if (!target.get())
            return false;
        target->readMetadata();
        FitExif(exif, width, height);
        FitXmp(xmp, width, height);
        if (target->checkMode(Exiv2::mdExif) == Exiv2::amReadWrite)
            target->setExifData(exif);
        if (target->checkMode(Exiv2::mdXmp) == Exiv2::amReadWrite)
            target->setXmpData(xmp);
        if (target->checkMode(Exiv2::mdIptc) == Exiv2::amReadWrite)
            target->setIptcData(iptc);
        // Exiv2 0.27 writes JPEG profiles without listing them among the JPEG's metadata.
        if (icc) {
            Exiv2::DataBuf profile(source->iccProfile()->pData_, source->iccProfile()->size_);
            target->setIccProfile(profile, false);
        }
        target->writeMetadata();
        Exiv2::BasicIo &io = target->io();
        io.open();
        const Exiv2::DataBuf result = io.read(long(io.size()));
        io.close();
        if (result.size_ <= 0)
            return false;
        written
            = QByteArray(reinterpret_cast<const char *>(result.pData_), qsizetype(result.size_));
        NameIccProfileChunk(written);
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray ExifBlockFrom(const QString &sourcePath, int width, int height)
{
    StartExiv2();
    try {
        QByteArray sourceBytes;
        Exiv2::Image::AutoPtr source = OpenInMemory(sourcePath, sourceBytes);
        if (!source.get())
            return {};
        source->readMetadata();
        Exiv2::ExifData exif = source->exifData();
        if (exif.empty())
            return {};
        FitExif(exif, width, height);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    } catch (...) {
        return {};
    }
}

bool CopyImageMetadata(const QString &sourcePath, const QString &writtenPath, int width, int height)
{
    // The written file is changed in memory and replaced only when that worked, so a failure
    // leaves the picture as it was written.
    QByteArray bytes;
    if (!ReadRegularFile(writtenPath, bytes)
        || !CopyImageMetadataInto(sourcePath, bytes, width, height))
        return false;
    QSaveFile out(writtenPath);
    // Unbuffered: a buffered write that meets a full disk is reported as whole.
    return out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && out.write(bytes) == bytes.size() && out.commit();
}

QDateTime ParseExifDateTime(const QString &text)
{
    // Cameras pad with spaces or a trailing zero; anything else that does not read as a date is
    // garbage and shows as absent.
    QString trimmed = text;
    trimmed.remove(QChar(0));
    trimmed = trimmed.trimmed();
    if (trimmed.size() != 19)
        return {};
    const QDateTime when = QDateTime::fromString(trimmed, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!when.isValid() || when.date().year() < 1800)
        return {};
    return when;
}

QDateTime ImgFileDateTaken(const QString &path)
{
    // The EXIF block sits at the start of a photograph (a JPEG's APP1 is at most 64 KB).
    constexpr qint64 kHeadBytes = 256 * 1024;
    const int fd = OpenRegularFileForRead(path);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    const QByteArray head = file.read(kHeadBytes);
    if (head.size() < 16)
        return {};
    StartExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(head.constData()), long(head.size()));
        if (!image.get())
            return {};
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        for (const char *key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal"}) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it == exif.end() || it->typeId() != Exiv2::asciiString)
                continue;
            const QDateTime when = ParseExifDateTime(QString::fromStdString(it->toString()));
            if (when.isValid())
                return when;
        }
    } catch (...) { }
    return {};
}
