#pragma once

// Small files that lie about their size, shared by the tests, the fuzz seeds and the bench that
// measures what loading them costs.

#include <QByteArray>
#include <QString>

#include <vector>

namespace hostile {

// A GIF with a logical screen of screenWidth × screenHeight and one 1 × 1 frame at (left, top),
// padded with a comment to about padTo bytes.
QByteArray GifScreen(int screenWidth, int screenHeight, int left, int top, int padTo = 0);
// A little-endian RGB TIFF claiming width × height in one strip of `dataBytes` bytes.
QByteArray TiffOneStrip(int width, int height, int compression, int dataBytes);
// An uncompressed CMYK TIFF of 16 bits per sample.
QByteArray CmykTiff16(int width, int height);

struct File
{
    const char *name; // with the extension that reaches its reader
    QByteArray bytes;
    bool loads; // whether the reader shows a picture or refuses it
};
// The cases of the damaged-input tables.
std::vector<File> Files();

} // namespace hostile
