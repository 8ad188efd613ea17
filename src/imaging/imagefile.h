#pragma once

// Image files in and out, the codec chosen by the extension alone (in any case): most formats go
// to the imaging library, PGM and PPM to our own codec.

#include "imaging/codecs/imglib.h"
#include "imaging/filereplace.h"

#include <QImage>
#include <QString>

#include <cstdint>

// The picture as a bitmap (Format_RGB32), or a null image; width and height are filled when the
// format's size operation succeeds. Shows no message; only the JPEG retry copy may leave a
// pending message.
// A camera raw file gives the preview the camera embedded (the developed picture when it holds
// none).
QImage LoadImageFile(const QString &path, const QString &extension, int *width, int *height);
// The same, but a camera raw file developed from its raw data.
QImage LoadFullImageFile(const QString &path, const QString &extension, int *width, int *height);
// Whether LoadImageFile may give a camera's preview instead of the developed picture.
bool LoadsPreviewFirst(const QString &extension);
// The picture for a cell of cellWidth × cellHeight: a HEIF file's embedded thumbnail or a raw
// file's preview where it fills the cell without enlarging, else the whole picture. width and height get the
// whole picture's sizes.
QImage LoadImageForCell(const QString &path, const QString &extension, int cellWidth,
    int cellHeight, int *width, int *height);
// Whether the loader reads this extension as a JPEG.
bool LoadsAsJpeg(const QString &extension);
// Whether a picture can be written under this extension (HEIF, AVIF and raw cannot).
bool CanSaveImageExtension(const QString &extension);

inline constexpr int kJpegSaveQuality = 75;

// Writes the picture; every failure is reported in a message box. The file is written beside
// its place and renamed over an earlier file only when complete, so a failed save leaves the
// earlier file as it was. `afterWrite`, when given, runs on the complete new file before the
// rename (to add what the writer does not write); its failure fails the save with the error
// code it set. True when the file was written.
bool SaveImageFile(const QString &path, const QString &extension, const std::uint8_t *pixels,
    int width, int height, const FileWriteStep &afterWrite = {});
bool SaveImageFile(const QString &path, const QString &extension, const RgbImage &image,
    const FileWriteStep &afterWrite = {});
// The same without any window, so it may run on any thread: the failure's message instead of
// the message box, empty when the file was written.
// WebP and AVIF are known by the path's suffix in any case and take jpegQuality as theirs;
// lossless asks for a lossless WebP.
QString WriteImageFile(const QString &path, const QString &extension, const std::uint8_t *pixels,
    int width, int height, const FileWriteStep &afterWrite = {},
    int jpegQuality = kJpegSaveQuality, bool lossless = false);

// The step for SaveImageFile that carries the EXIF, XMP, IPTC and ICC profile of the file the
// picture came from into the new file (orientation upright, sizes those given). Metadata that
// cannot be carried over never fails the save.
FileWriteStep KeepMetadataFrom(const QString &sourcePath, int width, int height);

// Whether SaveImageFile writes any format for this extension.
bool SavesAsImage(const QString &extension);
// Whether SaveImageFile writes a JPEG for this extension.
bool SavesAsJpeg(const QString &extension);

// The text for an imaging-library error code.
QString ImageErrorText(int code);

// The copy of a JPEG without its first 124 bytes, "~tmp.jpg" in the key-frame directory; the
// path to use from then on (the given one when no copy could be made).
QString MakeJpegRetryCopy(const QString &path);

// How a JPEG was turned without being decoded and encoded again.
enum class LosslessRotation {
    Done, // every block turned exactly; metadata kept, orientation reset to 1
    // The size is no whole number of blocks where the turn needs it: a lossless turn would cut
    // off the partial edge blocks (up to 15 rows or columns). Nothing written.
    NotWhole,
    Failed, // the source could not be read or the target not written; nothing replaced
};

// Writes the JPEG at sourcePath, shown upright by its camera orientation and then turned by
// quarterTurns (clockwise; negative anticlockwise), to targetPath without decoding the picture
// data: libjpeg-turbo's lossless transform, with the source's metadata carried over. The target
// is replaced only by a complete new file, and only when every pixel comes along.
LosslessRotation SaveRotatedJpegLossless(
    const QString &sourcePath, const QString &targetPath, int quarterTurns);
