#pragma once

// Pictures for the tests of the web's formats, made at test time: a pattern of our own, the
// libraries' own encoders and decoders (cwebp, dwebp, cjxl, djxl, heif-convert) and lcms2's
// own tificc for the colour conversions.

#include "imaging/codecs/imglib.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Whether a program is on the PATH.
bool HaveTool(const QString &program);
// Runs a program to its end; true when it exited with 0.
bool RunTool(const QString &program, const QStringList &arguments);

// Gradients, hard edges and a few saturated blocks; alpha (when asked) opaque at the top, half
// in the middle band and clear at the bottom.
QImage Pattern(int width, int height, bool alpha);
// A PNG of the picture written by Qt, with the profile as its iCCP chunk when one is given.
QString SavePng(const TempFolder &folder, const QString &name, const QImage &picture,
    const QByteArray &icc = {});

// A picture file read by Qt (PNG, PAM, PPM) and put on white as our readers do; null on failure.
RgbImage ReadOnWhite(const QString &path);
// The largest difference of any component; 256 when the sizes differ.
int MaxDifference(const RgbImage &a, const RgbImage &b);

// The mean difference of a component; 256 when the sizes differ.
double MeanDifference(const RgbImage &a, const RgbImage &b);
// An 8-bit RGB TIFF of the pixels, with the profile embedded, written by libtiff itself.
bool WriteTiffWithProfile(const QString &path, const RgbImage &rgb, const QByteArray &icc);
// tificc's conversion of the pixels from the profile to the output profile (a file; empty: sRGB).
RgbImage TificcConvert(const TempFolder &folder, const RgbImage &rgb, const QByteArray &icc,
    const QString &outputProfile = {});

// Wide-gamut profiles made by Qt, not by the code under test.
QByteArray DisplayP3Profile();
QByteArray AdobeRgbProfile();
