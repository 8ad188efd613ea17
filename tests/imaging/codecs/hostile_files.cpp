/*
 * Builds GIF and TIFF files byte by byte whose headers claim far more picture than their bytes
 * hold, and lists them with their expected outcome in Files. GifScreen and TiffStrip write each
 * structure in file order through the Put8, Put16 and Put32 writers. TiffOneStrip and CmykTiff16
 * only fix TiffStrip's sample count, bit depth and photometric value.
 */
#include "hostile_files.h"

#include "support/bytewriter.h"

#include <cstdint>

namespace hostile {

QByteArray GifScreen(int screenWidth, int screenHeight, int left, int top, int padTo)
{
    QByteArray out("GIF89a");
    Put16(out, unsigned(screenWidth));
    Put16(out, unsigned(screenHeight));
    Put8(out, 0x80); // a global table of two colours
    Put8(out, 0);
    Put8(out, 0);
    out.append("\xFF\x00\x00\x00\x00\xFF", 6); // red, blue
    // A comment to bring the file to the size asked for.
    while (out.size() + 260 < padTo) {
        out.append("\x21\xFE", 2);
        Put8(out, 255);
        out.append(255, 'c');
        Put8(out, 0);
    }
    Put8(out, ',');
    Put16(out, unsigned(left));
    Put16(out, unsigned(top));
    // The frame is always 1 × 1 at (left, top), whatever the screen size.
    Put16(out, 1);
    Put16(out, 1);
    Put8(out, 0);
    // LZW, minimum code size 2: clear, index 0, end.
    out.append("\x02\x02\x44\x01\x00", 5);
    Put8(out, ';');
    return out;
}

QByteArray TiffStrip(
    int width, int height, int samples, int bits, int photometric, int compression, int dataBytes)
{
    QByteArray out("II*\0", 4);
    // Ten entries, written in ascending tag order. bitsAt = 8 + 2 + 10 × 12 + 4 = 134 is where the
    // per-sample bit depths go. The strip data starts 2 bytes per sample later: at 140 for three
    // samples, 142 for four.
    const int entries = 10;
    const std::uint32_t directory = 8;
    const std::uint32_t bitsAt = directory + 2 + entries * 12 + 4;
    const std::uint32_t dataAt = bitsAt + 2 * std::uint32_t(samples);
    Put32(out, directory);
    Put16(out, entries);
    const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        Put16(out, tag);
        Put16(out, type);
        Put32(out, count);
        Put32(out, value);
    };
    entry(256, 4, 1, std::uint32_t(width));
    entry(257, 4, 1, std::uint32_t(height));
    entry(258, 3, std::uint32_t(samples), bitsAt);
    entry(259, 3, 1, unsigned(compression));
    entry(262, 3, 1, unsigned(photometric));
    entry(273, 4, 1, dataAt);
    entry(277, 3, 1, unsigned(samples));
    // Rows per strip equals the height, so the whole image is claimed to lie in the single strip
    // at dataAt.
    entry(278, 4, 1, std::uint32_t(height));
    // The byte count is dataBytes, whatever width × height need. For example, 33 << 10 = 33792
    // bytes stand for a 16384 × 16384 three-sample strip.
    entry(279, 4, 1, std::uint32_t(dataBytes));
    entry(284, 3, 1, 1);
    Put32(out, 0);
    for (int i = 0; i < samples; ++i)
        Put16(out, unsigned(bits));
    // A ramp, so that a reader that loses its place shows it.
    for (int i = 0; i < dataBytes; ++i)
        Put8(out, unsigned(i * 7));
    return out;
}

QByteArray TiffOneStrip(int width, int height, int compression, int dataBytes)
{
    return TiffStrip(width, height, 3, 8, 2, compression, dataBytes);
}

QByteArray CmykTiff16(int width, int height)
{
    // 4 samples × 2 bytes = 8 bytes per pixel, so this strip is exactly as long as the image
    // needs: 24 × 16 × 8 = 3072 bytes.
    return TiffStrip(width, height, 4, 16, 5, 1, width * height * 8);
}

std::vector<File> Files()
{
    // The third field is the expected outcome: true when the reader should show a picture, false
    // when it should refuse the file.
    return {
        // 16384 × 16384 of screen for one pixel: drawn as far as the frame reaches.
        {"huge-screen-tiny-frame.gif", GifScreen(16384, 16384, 0, 0, 100 << 10), true},
        {"tiny-frame-far-out.gif", GifScreen(16384, 16384, 16000, 16000), false},
        {"strip-16384-raw.tif", TiffOneStrip(16384, 16384, 1, 33 << 10), false},
        {"strip-16384-deflate.tif", TiffOneStrip(16384, 16384, 8, 33 << 10), false},
        {"cmyk-16.tif", CmykTiff16(24, 16), true},
    };
}

} // namespace hostile
