#pragma once

// Colour management through LittleCMS: pictures that carry an ICC profile are shown converted
// to the display's profile (sRGB until one is set). A transform is built once for each pair of
// profiles and kept. A profile lcms2 cannot read is ignored: the picture is taken as sRGB.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// The profile a picture file carries (JPEG APP2, PNG iCCP, TIFF, WebP ICCP, JPEG XL), found by
// the file's content; empty when it has none.
QByteArray ImgFileIccProfile(const QString &path);

// The display's profile; empty (or a profile lcms2 cannot read) means sRGB.
void ImgSetDisplayProfile(const QByteArray &icc);
QByteArray ImgDisplayProfile();

// Converts packed RGB in place from the `from` profile to the `to` profile (empty: sRGB). False,
// with the pixels untouched, when nothing is to be done: a profile is damaged or both are the same.
bool ImgConvertRgb(std::uint8_t *pixels, int width, int height, const QByteArray &from,
    const QByteArray &to);
// The same for a Format_RGB32 bitmap, in place.
bool ImgConvertBitmap(QImage &bitmap, const QByteArray &from, const QByteArray &to);

// The profile of the file a bitmap was read from rides with the bitmap (its copies and scaled
// copies keep it), so that what is shown can be converted while the pixels stay the file's.
void ImgTagProfile(QImage &bitmap, const QByteArray &icc);
QByteArray ImgTaggedProfile(const QImage &bitmap);

// The bitmap as the display should get it: a converted copy when it carries a profile that
// differs from the display's, the bitmap itself otherwise. The last conversion of a picture
// larger than a cell is kept, so a picture drawn again costs nothing.
QImage ImgForDisplay(const QImage &bitmap);

// Between matrix-shaper profiles the pixels are converted many at a time with the processor's
// vector instructions: 2 AVX-512 (with VBMI), 1 AVX2, 0 none. Every level gives the same pixels;
// a lower limit lets them be compared.
void ImgLimitColourVectors(int level);
// The level conversions now use: the limit, or less when the processor lacks it.
int ImgColourVectorLevel();

// The number of transforms built so far (each pair of profiles once).
int ImgColourTransformsBuilt();
