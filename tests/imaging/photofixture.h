#pragma once

// Camera-like photographs for the tests: a picture of four coloured blocks stored as a camera
// turned it, with the shooting data a camera and an organiser write.

#include "imaging/codecs/imglib.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <array>
#include <functional>
#include <string>

inline constexpr int kWidth = 48, kHeight = 32;
// The upright picture: four blocks, so every turn and mirror shows.
inline const std::array<QRgb, 4> kBlocks = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220),
    qRgb(240, 240, 240)}; // top left, top right, bottom left, bottom right

QImage Upright();
// How a camera with this orientation stores the upright picture (Qt's own turns, so the
// fixture does not lean on the code under test).
QImage Stored(int orientation);
RgbImage ToRgb(const QImage &image);

void SetExif(const QString &path, const std::function<void(Exiv2::Image &)> &change);
// A small camera-like JPEG: the picture stored as the camera turned it, and the tag saying so.
QString CameraJpeg(const TempFolder &folder, int orientation, const QString &name);

// A profile Exiv2 takes for what it is: a header with its size and the "acsp" signature.
QByteArray IccProfile();
// Make, model, orientation, date, pixel sizes (the upright picture's), GPS, an XMP title and
// orientation, an IPTC caption and the ICC profile.
void AddCameraMetadata(const QString &path, int orientation);
std::string ExifText(Exiv2::Image &image, const char *key);
std::string ExifText(const QString &path, const char *key);

struct jpeg_decompress_struct;
// Reads a JPEG's header with libjpeg itself, not the code under test, and hands it to `read`
// (APP2 markers kept, for the profile); false when the file cannot be read as a JPEG.
bool ReadJpegHeader(const QString &path, const std::function<void(jpeg_decompress_struct &)> &read);

// jpegtran's own lossless transform of a file, without its markers; null when it failed.
QImage Jpegtran(const QString &path, const QString &transform, const QString &out);
