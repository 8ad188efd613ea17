#pragma once
// The 1/8 picture of a baseline Huffman JPEG from each block's DC value alone: the AC
// coefficients are stepped over, never decoded into values nor stored.

#include "imaging/codecs/imglib.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace imglib {

// info has read the header up to the first scan; data holds the bytes that follow its SOS
// segment. out is (width + 7) / 8 × (height + 7) / 8. False, with out in any state, for anything
// the decoder is not sure about (progressive, arithmetic, 12-bit, CMYK, RGB, odd sampling, bad
// codes, data cut short): the caller then decodes the file with libjpeg, which info still can.
// 4:2:0 chroma is the blocks' mean, where libjpeg adds some detail from the AC coefficients.
bool DecodeJpegDc(
    const jpeg_decompress_struct &info, const std::uint8_t *data, std::size_t size, RgbImage &out);

} // namespace imglib
