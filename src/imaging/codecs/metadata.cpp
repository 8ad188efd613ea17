// Exiv2 throws on damaged input and failed writes: every call into it is caught here, and a
// failure means "no metadata", never a failed load or save.

#include "imaging/codecs/metadata.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <exiv2/exiv2.hpp>

#include <mutex>
#include <string>

#include <sys/stat.h>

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

// Only regular files: Exiv2 opens with stdio, which blocks on a FIFO.
bool IsRegularFile(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
        && S_ISREG(info.st_mode);
}

// Exiv2 parses every XMP packet it meets, however large: a PNG's text chunks beyond the XMP
// limit are taken out before it sees them. Only the chunk framing is read here.
void DropOversizedPngText(QByteArray &bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1A\n";
    if (!bytes.startsWith(QByteArray::fromRawData(signature, 8)))
        return;
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        const std::uint64_t length = std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16
            | std::uint64_t(p[2]) << 8 | p[3];
        const QByteArray type = bytes.mid(at + 4, 4);
        const std::uint64_t whole = length + 12;
        if (whole > std::uint64_t(bytes.size() - at))
            return;
        if (length > kMaxXmpBytes
            && (type == "iTXt" || type == "zTXt" || type == "tEXt")) {
            bytes.remove(at, qsizetype(whole));
            continue;
        }
        at += qsizetype(whole);
    }
}

// The file read whole into memory: one read instead of Exiv2's many small ones, and never one
// of the remote protocols Exiv2 would read a path as.
Exiv2::Image::AutoPtr OpenInMemory(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!IsRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return Exiv2::Image::AutoPtr();
    bytes = file.readAll();
    if (bytes.isEmpty())
        return Exiv2::Image::AutoPtr();
    DropOversizedPngText(bytes);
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
    UpdateIfPresent<Exiv2::ExifData, Key>(exif, "Exif.Photo.PixelXDimension", std::to_string(width));
    UpdateIfPresent<Exiv2::ExifData, Key>(exif, "Exif.Photo.PixelYDimension", std::to_string(height));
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
        written = QByteArray(reinterpret_cast<const char *>(result.pData_), qsizetype(result.size_));
        return true;
    } catch (...) {
        return false;
    }
}

bool CopyImageMetadata(
    const QString &sourcePath, const QString &writtenPath, int width, int height)
{
    // The written file is changed in memory and replaced only when that worked, so a failure
    // leaves the picture as it was written.
    QFile file(writtenPath);
    if (!IsRegularFile(writtenPath) || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty() || !CopyImageMetadataInto(sourcePath, bytes, width, height))
        return false;
    QSaveFile out(writtenPath);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}
