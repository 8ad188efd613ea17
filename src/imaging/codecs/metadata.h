#pragma once

// A photograph's metadata (EXIF, XMP, IPTC, ICC profile) through Exiv2: the camera's orientation
// when reading, and the whole set carried over when a picture is saved again. Damaged or lying
// metadata is ignored: it never stops a load or a save.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace imglib {

// The orientation (1 … 8) an EXIF block states: the TIFF structure that follows "Exif\0\0" in a
// JPEG's APP1 segment. 1 when it states none, a value outside 1 … 8, or the block is damaged.
int ExifOrientation(const std::uint8_t *tiff, std::size_t size);

} // namespace imglib

// JPEG and TIFF pictures come upright: their readers turn them as the camera's orientation tag
// says, and their sizes are the upright ones. The tag itself (1 … 8; 1 when there is none or it
// is not one of these) of a JPEG or TIFF file; 1 for other files.
int ImgFileOrientation(const QString &path);

// Writes the EXIF, XMP, IPTC and ICC profile of `sourcePath` into `writtenPath` (a JPEG, PNG or
// TIFF file just written with the picture's pixels, `width` × `height`, upright). The orientation
// is set to 1, the stored width and height to the picture's, and the EXIF thumbnail (a picture
// of the old pixels) is left out. False when nothing could be carried over (no metadata, a
// source or target Exiv2 cannot handle, damage); the written file is then left as it was.
bool CopyImageMetadata(
    const QString &sourcePath, const QString &writtenPath, int width, int height);
// The EXIF block (the TIFF structure, without "Exif\0\0") of `sourcePath`, fitted as above;
// empty when it has none or it cannot be read.
QByteArray ExifBlockFrom(const QString &sourcePath, int width, int height);
// The same on a file's bytes in memory; `written` is changed only on success.
bool CopyImageMetadataInto(const QString &sourcePath, QByteArray &written, int width, int height);

// When the photograph was taken: EXIF DateTimeOriginal ("YYYY:MM:DD HH:MM:SS", the camera's
// local time), read from the first bytes of the file only, so that a folder of large files is
// read quickly. An invalid date when the file states none or states one that is no date.
QDateTime ImgFileDateTaken(const QString &path);
// The EXIF date and time text as a local date and time; invalid for anything else.
QDateTime ParseExifDateTime(const QString &text);
