#pragma once

// Our own PPM and PGM codec: reads P2, P3, P5 and P6 with 8-bit samples (maximum value 255,
// sides up to 4096); writes raw P5 and P6.

#include "imaging/codecs/imglib.h"

#include <QString>

#include <cstdint>

// The picture as RGB (grey files expanded), or a null image; width and height are filled on
// success.
RgbImage ReadPnm(const QString &path, int *width, int *height);
// 1 on success, 0 when the file cannot be created or a write comes up short.
int WritePgm(const QString &path, const std::uint8_t *pixels, int width, int height);
int WritePpm(const QString &path, const std::uint8_t *pixels, int width, int height);

// The grey value the PGM writer stores for one pixel.
std::uint8_t PgmGrey(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
