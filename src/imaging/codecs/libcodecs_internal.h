#pragma once

// Shared plumbing of the codecs over libjpeg, libpng, libtiff and giflib: one input type that is
// either an open file or bytes in memory, so that the path readers and the fuzzers run the same
// decoding code.

#include "imaging/codecs/imglib.h"
#include "imaging/codecs/storesize.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace imglib {

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens for reading (binary); sets IMG_ERR_FILE_OPEN and returns null on failure.
FilePtr OpenForRead(const QString &path);
// Opens for writing (binary, truncating); sets IMG_ERR_FILE_OPEN and returns null on failure.
FilePtr OpenForWrite(const QString &path);
// Reads a whole file; sets IMG_ERR_FILE_OPEN or IMG_ERR_FILE_READ and returns false on failure.
bool ReadWholeFile(const QString &path, std::vector<std::uint8_t> &bytes);

// Runs decode(data, size) on the whole file at path; an empty result when it cannot be read.
template<typename Decode>
auto DecodeWholeFile(const QString &path, Decode decode) -> decltype(decode(nullptr, 0))
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return {};
    return decode(bytes.data(), bytes.size());
}

// Bytes of an open file or of a memory block, read forward with seeks.
class ImgSource
{
public:
    ImgSource(const std::uint8_t *data, std::size_t size);
    explicit ImgSource(std::FILE *file);

    std::size_t read(void *dst, std::size_t count);
    bool seek(std::uint64_t position);
    std::uint64_t tell() const { return m_position; }
    std::uint64_t size() const { return m_size; }
    std::FILE *file() const { return m_file; }
    const std::uint8_t *data() const { return m_data; }

private:
    std::FILE *m_file = nullptr;
    const std::uint8_t *m_data = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};

// Runs read(ImgSource &) on the file at path; an empty result (0, a null picture) when the file
// cannot be opened, with IMG_ERR_FILE_OPEN set.
template<typename Read>
auto ReadFile(const QString &path, Read read) -> decltype(read(std::declval<ImgSource &>()))
{
    FilePtr file = OpenForRead(path);
    if (!file)
        return {};
    ImgSource source(file.get());
    return read(source);
}

// True when width × height is a picture any reader may allocate.
inline bool DimensionsAcceptable(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kImgMaxSide && height <= kImgMaxSide
        && width * height <= kImgMaxPixels;
}

// The decoders. wantWidth/wantHeight > 0 ask the JPEG decoder for its smallest DCT scale whose
// picture still covers the picture fitted into that box; the others ignore them.
// A 1/8 picture of a baseline file comes from the blocks' DC values alone (DecodeJpegDc);
// the tests and the benchmarks pick one decoder.
enum class JpegDecoder { Any, DcOnly, Libjpeg };
RgbImage DecodeJpeg(ImgSource &source, int wantWidth, int wantHeight, int *fullWidth,
    int *fullHeight, JpegDecoder decoder = JpegDecoder::Any);
QImage DecodeJpegBitmap(ImgSource &source);

// An uninitialised Format_RGB32 bitmap; a photograph's buffer is held in large pages, so that
// filling it costs a few dozen page faults instead of thousands. Null when there is no memory.
QImage NewBitmap(int width, int height);

bool JpegHeaderSize(ImgSource &source, int *width, int *height);
// The quality ImgJpegQuality estimates (0 when there is no table).
int JpegQuality(ImgSource &source);
// The orientation tags as stored (1 when none).
int JpegOrientation(ImgSource &source);
int TiffOrientation(ImgSource &source);
// The ICC profile tag of the first directory; empty when there is none.
QByteArray TiffIccProfile(ImgSource &source);
RgbImage DecodePng(ImgSource &source, int *width, int *height);
bool PngHeaderSize(ImgSource &source, int *width, int *height);
RgbImage DecodeTiff(ImgSource &source, int *width, int *height);
bool TiffHeaderSize(ImgSource &source, int *width, int *height);
RgbImage DecodeGif(ImgSource &source, int *width, int *height);
bool GifHeaderSize(ImgSource &source, int *width, int *height);
// The codec for a format code of ImgFileType (ImgLoadScaled on bytes already sniffed).
RgbImage DecodeScaled(
    ImgSource &source, int type, int wantWidth, int wantHeight, int *fullWidth, int *fullHeight);
// Format of a file from its first bytes (the first kFileTypeHeaderBytes when the file has them).
int FileTypeOfHeader(const std::uint8_t *bytes, std::size_t count);
inline constexpr std::size_t kFileTypeHeaderBytes = 128;

// Memory entry points for the fuzzers and the tests; results and errors as the path readers.
inline RgbImage DecodeJpegMemory(const std::uint8_t *data, std::size_t size, int wantWidth = 0,
    int wantHeight = 0, int *fullWidth = nullptr, int *fullHeight = nullptr,
    JpegDecoder decoder = JpegDecoder::Any)
{
    ImgSource source(data, size);
    return DecodeJpeg(source, wantWidth, wantHeight, fullWidth, fullHeight, decoder);
}

} // namespace imglib
