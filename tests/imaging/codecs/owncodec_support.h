#pragma once

#include "imaging/codecs/imglib.h"
#include "support/bytewriter.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

// A picture with gradients, a disc and single-pixel detail: every pixel differs from its
// neighbours somewhere, so a row or column out of place shows.
RgbImage TestCard(int width, int height);
// The same picture reduced to `colours` distinct colours (at most 256).
RgbImage FewColours(int width, int height, int colours);

RgbImage FromBitmap(const QImage &bitmap);
// Largest difference of one channel; -1 when the sizes differ.
int MaxDifference(const RgbImage &a, const RgbImage &b);

// ImageMagick's convert, or an empty string when it is not installed.
QString ImageMagick();
// Runs convert with the arguments; false when it fails.
bool RunImageMagick(const QStringList &arguments);
// What ImageMagick decodes from a file, through an 8-bit PPM.
RgbImage ImageMagickDecode(const QString &path, const QString &scratchFolder);
