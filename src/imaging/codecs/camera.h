#pragma once

// The pictures phones and cameras write beside JPEG: HEIF and AVIF through libheif, camera raw
// through LibRaw. Every reader returns the picture upright, as a viewer shows it, with the sizes
// of the upright picture; a null picture (ImgLastError set) for anything damaged.

#include "imaging/codecs/imglib.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace imglib {

// Whether a picture fitted into a box of boxWidth × boxHeight needs no enlarging.
inline bool CoversBox(int width, int height, int boxWidth, int boxHeight)
{
    return width >= boxWidth || height >= boxHeight;
}

// The primary picture of a HEIF or AVIF file, its own rotation, mirroring and crop applied.
RgbImage DecodeHeif(const std::uint8_t *data, std::size_t size, int *width, int *height);
// The smallest embedded thumbnail that fills a box of minWidth × minHeight without enlarging, or
// a null picture (no error set) when the file holds none that large. width and height get the
// primary picture's sizes.
RgbImage DecodeHeifThumbnail(const std::uint8_t *data, std::size_t size, int minWidth,
    int minHeight, int *width, int *height);
bool HeifHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height);
// The primary picture's EXIF as a TIFF structure; empty when it has none.
QByteArray HeifExif(const std::uint8_t *data, std::size_t size);

// The preview a camera embeds in its raw file, turned upright by the camera's orientation; a
// null picture (no error set) when there is none or it would need enlarging to fill a box of
// minWidth × minHeight. width and height get the developed picture's upright sizes.
RgbImage DecodeRawPreview(const std::uint8_t *data, std::size_t size, int minWidth, int minHeight,
    int *width, int *height);
// The raw data developed (camera white balance, sRGB, 8 bits), upright.
RgbImage DecodeRaw(const std::uint8_t *data, std::size_t size, int *width, int *height);
bool RawHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height);

} // namespace imglib

// The same on files: only regular files are read, never more than they hold.
RgbImage ImgLoadHeifRgb(const QString &path, int *width, int *height);
RgbImage ImgLoadHeifThumbnail(
    const QString &path, int minWidth, int minHeight, int *width, int *height);
int ImgHeifSize(const QString &path, int *width, int *height);
RgbImage ImgLoadRawPreview(
    const QString &path, int minWidth, int minHeight, int *width, int *height);
RgbImage ImgLoadRawRgb(const QString &path, int *width, int *height);
int ImgRawSize(const QString &path, int *width, int *height);
