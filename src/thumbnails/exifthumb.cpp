/*
 * Extracts the EXIF thumbnail of a JPEG by scanning the file's first 160 KB marker by marker. The
 * scan records the frame header's picture size. In the first APP1 "Exif" segment, it walks IFD0
 * for the orientation and IFD1 for the thumbnail's offset and length, all through the Tiff reader.
 * The thumbnail is then decoded, turned upright, and trimmed to the main picture's proportions,
 * with width and height swapped first for the turned orientations.
 */
#include "thumbnails/exifthumb.h"

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The EXIF segment is at most 64 KB and comes first; the frame header follows it closely.
constexpr qint64 kHeadBytes = 160 * 1024;

// A view of the TIFF block inside the APP1 segment. Offsets are relative to data, and bigEndian
// follows the "MM" or "II" byte-order mark.
struct Tiff
{
    const unsigned char *data = nullptr;
    quint32 size = 0;
    bool bigEndian = false;

    // Written as bytes <= size - at so that at + bytes cannot overflow. U16, U32 and Value read
    // without checks and rely on Has having covered their bytes.
    bool Has(quint32 at, quint32 bytes) const { return at <= size && bytes <= size - at; }
    quint32 U16(quint32 at) const
    {
        const unsigned char *p = data + at;
        return bigEndian ? quint32(p[0] << 8 | p[1]) : quint32(p[1] << 8 | p[0]);
    }
    quint32 U32(quint32 at) const
    {
        const unsigned char *p = data + at;
        return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                         : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }
    // The value of a SHORT or LONG entry held in the entry itself.
    quint32 Value(quint32 entry) const
    {
        // Type 3 is SHORT and is read from the first two value bytes. Any other type is read as a
        // 32-bit LONG.
        return U16(entry + 2) == 3 ? U16(entry + 8) : U32(entry + 8);
    }
};

// Reads one IFD: calls take(tag, entry offset) for each entry; gives the next IFD's offset
// (0 when none or damaged).
template<typename Take>
quint32 WalkIfd(const Tiff &tiff, quint32 at, Take take)
{
    if (!tiff.Has(at, 2))
        return 0;
    const quint32 count = tiff.U16(at);
    // Each entry is 12 bytes, followed by a 4-byte next-IFD offset, so 3 entries need 40 bytes
    // after the count.
    if (!tiff.Has(at + 2, count * 12 + 4))
        return 0;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 entry = at + 2 + i * 12;
        take(tiff.U16(entry), entry);
    }
    return tiff.U32(at + 2 + count * 12);
}

QImage Upright(const QImage &image, int orientation)
{
    QTransform turn;
    // These are the EXIF orientation codes: 2 and 4 mirror, 3 turns a half turn, 6 and 8 turn a
    // quarter either way, and 5 and 7 turn and mirror. Any other value returns the image
    // unchanged.
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(turn.rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(turn.rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(turn.rotate(90));
    case 7:
        return image.transformed(turn.rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(turn.rotate(270));
    default:
        return image;
    }
}

// Keeps the centre of the thumbnail in the picture's proportions (the bands cameras add).
QImage CutToProportions(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return image;
    const qint64 w = image.width();
    const qint64 h = image.height();
    // Compares the two proportions by cross-multiplying in 64 bits. For example, a 160 × 120
    // thumbnail of a 3000 × 2000 picture takes the second branch: keep = (160·2000 + 1500) / 3000
    // = 107 rows, cut from row 6. A difference under 2 pixels is left uncut.
    if (w * height > h * width) {
        const int keep = int((h * width + height / 2) / height);
        if (w - keep >= 2)
            return image.copy(int(w - keep) / 2, 0, keep, int(h));
    } else if (w * height < h * width) {
        const int keep = int((w * height + width / 2) / width);
        if (h - keep >= 2)
            return image.copy(0, int(h - keep) / 2, int(w), keep);
    }
    return image;
}

} // namespace

bool ExifThumbnailCovers(const QImage &picture, int areaWidth, int areaHeight)
{
    if (picture.isNull() || areaWidth <= 0 || areaHeight <= 0)
        return false;
    // The fit to the area, min(aw / w, ah / h), shrinks or keeps it.
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    // For example, a 160 × 120 thumbnail covers a 160 × 100 area, since 16000 ≤ 19200. It does not
    // cover 200 × 150, since 24000 > 19200.
    return std::min(qint64(areaWidth) * h, qint64(areaHeight) * w) <= w * h;
}

ExifThumbnail ReadExifThumbnail(const QString &path)
{
    ExifThumbnail result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray head = file.read(kHeadBytes);
    const auto *bytes = reinterpret_cast<const unsigned char *>(head.constData());
    const qsizetype size = head.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return result;
    QByteArray thumbnail;
    int orientation = 1;
    int width = 0;
    int height = 0;
    qsizetype at = 2;
    // Stops once both the frame size and a thumbnail are found, or when fewer than four bytes
    // remain for a marker and its length.
    while (at + 4 <= size && (width == 0 || thumbnail.isEmpty())) {
        if (bytes[at] != 0xFF)
            break;
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break; // the pixels begin: no header follows
        // The big-endian length counts its own two bytes but not the marker, so the next marker
        // sits at at + 2 + length.
        const qsizetype length = bytes[at + 2] << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            break;
        const unsigned char *segment = bytes + at + 4;
        const qsizetype segmentSize = length - 2;
        // The SOF markers are C0 to CF, except DHT (C4), JPG (C8) and DAC (CC). Their header holds
        // the precision byte, then the height and the width.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (frame && segmentSize >= 5) {
            height = segment[1] << 8 | segment[2];
            width = segment[3] << 8 | segment[4];
        } else if (marker == 0xE1 && segmentSize > 14 && thumbnail.isEmpty()
            && std::memcmp(segment, "Exif\0\0", 6) == 0) {
            Tiff tiff {segment + 6, quint32(segmentSize - 6), segment[6] == 'M'};
            // Checks the byte-order mark and the magic value 42. IFD0's offset follows at byte 4,
            // and IFD1 is reached only through IFD0's next link.
            if ((segment[6] == 'I' || segment[6] == 'M') && tiff.U16(2) == 42) {
                quint32 offset = 0;
                quint32 length32 = 0;
                const quint32 next = WalkIfd(tiff, tiff.U32(4), [&](quint32 tag, quint32 entry) {
                    if (tag == 0x0112)
                        orientation = int(tiff.Value(entry));
                });
                if (next != 0) {
                    WalkIfd(tiff, next, [&](quint32 tag, quint32 entry) {
                        if (tag == 0x0201)
                            offset = tiff.Value(entry);
                        else if (tag == 0x0202)
                            length32 = tiff.Value(entry);
                    });
                }
                // The offset and length are checked against the TIFF block, so a thumbnail
                // reaching past the bytes read is skipped.
                if (length32 > 0 && tiff.Has(offset, length32))
                    thumbnail = QByteArray(
                        reinterpret_cast<const char *>(tiff.data + offset), qsizetype(length32));
            }
        }
        at += 2 + length;
    }
    if (thumbnail.isEmpty() || width <= 0 || height <= 0)
        return result;
    QImage picture = QImage::fromData(thumbnail, "JPEG");
    if (picture.isNull())
        return result;
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    // Orientations 5 to 8 turn the picture by a quarter, so its stored width and height trade
    // places.
    if (orientation >= 5)
        std::swap(width, height);
    result.picture = CutToProportions(Upright(picture, orientation), width, height)
                         .convertToFormat(QImage::Format_RGB32);
    result.width = width;
    result.height = height;
    return result;
}
