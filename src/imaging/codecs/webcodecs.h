#pragma once

// Readers of the web's formats over their own libraries (libwebp, libjxl, Qt SVG) and the AVIF
// writer over libheif. Each reads from memory, so that the path readers, the fuzzers and the
// tests run the same code; results and error codes as the other readers.

#include "imaging/codecs/imglib.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace imglib {

bool IsWebpHeader(const std::uint8_t *bytes, std::size_t count);
bool IsJxlHeader(const std::uint8_t *bytes, std::size_t count);
bool IsSvgHeader(const std::uint8_t *bytes, std::size_t count);

// The first frame of a still or animated WebP, transparency on white. icc, when given, gets the
// file's ICCP chunk (empty when it has none).
RgbImage DecodeWebp(const std::uint8_t *data, std::size_t size, int *width, int *height,
    QByteArray *icc = nullptr);
// The same as the viewer's 32-bit bitmap (Format_RGB32), decoded straight into its memory.
QImage DecodeWebpBitmap(const std::uint8_t *data, std::size_t size, int *width, int *height,
    QByteArray *icc = nullptr);
bool WebpHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height);

// The first frame of a JPEG XL picture in its own colour space (the profile goes to icc),
// transparency on white.
RgbImage DecodeJxl(const std::uint8_t *data, std::size_t size, int *width, int *height,
    QByteArray *icc = nullptr);
bool JxlHeaderSize(const std::uint8_t *data, std::size_t size, int *width, int *height);

// An SVG or SVGZ drawing on white, fitted into wantWidth × wantHeight when both are positive,
// otherwise at its own size. width and height get the drawing's own size.
RgbImage DecodeSvg(const std::uint8_t *data, std::size_t size, int wantWidth, int wantHeight,
    int *width, int *height);
bool SvgSize(const std::uint8_t *data, std::size_t size, int *width, int *height);

// The ICC profile a file of one of our formats carries (JPEG APP2, PNG iCCP, TIFF tag, WebP
// ICCP, JPEG XL), from its bytes; empty when there is none or it cannot be found.
QByteArray IccProfileOf(const std::uint8_t *data, std::size_t size);

} // namespace imglib
