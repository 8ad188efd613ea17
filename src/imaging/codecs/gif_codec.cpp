// GIF through giflib: the first frame, placed on the logical screen, on white.

#include "imaging/codecs/libcodecs_internal.h"

#include <QFile>

#include <algorithm>
#include <functional>

#include <gif_lib.h>

#include <fcntl.h>
#include <unistd.h>

namespace imglib {

namespace {

// LZW codes are at least 3 bits and expand to at most 4096 pixels each.
constexpr std::uint64_t kPixelsPerByte = 2731;

int SourceRead(GifFileType *gif, GifByteType *buffer, int count)
{
    if (count <= 0)
        return 0;
    return static_cast<int>(
        static_cast<ImgSource *>(gif->UserData)->read(buffer, static_cast<std::size_t>(count)));
}

struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

struct FirstFrame
{
    int canvasWidth = 0;
    int canvasHeight = 0;
    int transparent = -1;
};

// Where the frames of the file reach: the screen is drawn only as far as some frame can cover.
struct FrameCover
{
    int right = 0;
    int bottom = 0;
    std::uint64_t area = 0; // pixels of all frames together
};

// A canvas much larger than every frame together is mostly empty screen that a few bytes can
// claim; beyond this size it is cut, or refused.
constexpr std::uint64_t kEmptyCanvasFactor = 64;
constexpr std::uint64_t kSmallCanvas = std::uint64_t(1) << 22;

// Skips an extension's or a frame's data blocks; false on damage.
bool SkipExtension(GifFileType *gif, GifByteType *block)
{
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

bool SkipFrameData(GifFileType *gif)
{
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

// Reads records up to the next image descriptor, handing each extension's first block to
// `onExtension` (when given) before skipping it. False at the trailer, on damage, or on a frame
// that lies outside the positive plane.
bool NextFrame(GifFileType *gif, const std::function<void(int, const GifByteType *)> &onExtension)
{
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return false;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            if (onExtension)
                onExtension(code, block);
            if (!SkipExtension(gif, block))
                return false;
            continue;
        }
        // The trailer (or garbage) ends the walk.
        if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
            return false;
        const GifImageDesc &desc = gif->Image;
        return desc.Width > 0 && desc.Height > 0 && desc.Left >= 0 && desc.Top >= 0;
    }
}

// Walks every frame descriptor without decoding a pixel. Damage after the first frame ends the
// walk (the first frame is all we draw).
FrameCover MeasureFrames(ImgSource &source)
{
    FrameCover cover;
    int error = 0;
    GifPtr gif(DGifOpen(&source, SourceRead, &error));
    if (!gif)
        return cover;
    while (NextFrame(gif.get(), {})) {
        const GifImageDesc &desc = gif->Image;
        cover.right = std::max(cover.right, desc.Left + desc.Width);
        cover.bottom = std::max(cover.bottom, desc.Top + desc.Height);
        cover.area += std::uint64_t(desc.Width) * std::uint64_t(desc.Height);
        // giflib keeps every descriptor it reads; its saved list must not grow without end.
        if (gif->ImageCount > 4096 || !SkipFrameData(gif.get()))
            break;
    }
    return cover;
}

// Reads up to the first image descriptor. The canvas is the logical screen, grown to hold the
// first frame when a writer made the screen too small (or zero); a large screen that the frames
// leave mostly empty is cut to where they reach.
GifPtr OpenFirstFrame(ImgSource &source, FirstFrame &frame)
{
    const std::uint64_t start = source.tell();
    const FrameCover cover = MeasureFrames(source);
    if (!source.seek(start)) {
        ImgSetLastError(IMG_ERR_FILE_READ);
        return nullptr;
    }
    int error = 0;
    GifPtr gif(DGifOpen(&source, SourceRead, &error));
    if (!gif) {
        ImgSetLastError(error == D_GIF_ERR_NOT_ENOUGH_MEM ? IMG_ERR_MEMORY : IMG_ERR_BAD_GIF);
        return nullptr;
    }
    const auto transparency = [&frame](int code, const GifByteType *block) {
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            frame.transparent = (block[1] & 1) ? block[4] : -1;
    };
    const auto refuse = [] {
        ImgSetLastError(IMG_ERR_BAD_GIF);
        return nullptr;
    };
    if (!NextFrame(gif.get(), transparency))
        return refuse();
    const GifImageDesc &desc = gif->Image;
    const int right = desc.Left + desc.Width, bottom = desc.Top + desc.Height;
    const std::uint64_t covered = std::max<std::uint64_t>(
        cover.area, std::uint64_t(desc.Width) * std::uint64_t(desc.Height));
    const auto mostlyEmpty = [covered](std::int64_t w, std::int64_t h) {
        const std::uint64_t canvas = std::uint64_t(w) * std::uint64_t(h);
        return canvas > kSmallCanvas && canvas > covered * kEmptyCanvasFactor;
    };
    frame.canvasWidth = std::max(gif->SWidth, right);
    frame.canvasHeight = std::max(gif->SHeight, bottom);
    if (mostlyEmpty(frame.canvasWidth, frame.canvasHeight)) {
        frame.canvasWidth = std::max(std::min(gif->SWidth, cover.right), right);
        frame.canvasHeight = std::max(std::min(gif->SHeight, cover.bottom), bottom);
        if (mostlyEmpty(frame.canvasWidth, frame.canvasHeight))
            return refuse();
    }
    if (!DimensionsAcceptable(frame.canvasWidth, frame.canvasHeight))
        return refuse();
    return gif;
}

} // namespace

bool GifHeaderSize(ImgSource &source, int *width, int *height)
{
    FirstFrame frame;
    if (!OpenFirstFrame(source, frame))
        return false;
    imglib::StoreSize(width, height, frame.canvasWidth, frame.canvasHeight);
    return true;
}

RgbImage DecodeGif(ImgSource &source, int *width, int *height)
{
    FirstFrame frame;
    GifPtr gif = OpenFirstFrame(source, frame);
    if (!gif)
        return {};
    const std::uint64_t area = std::uint64_t(frame.canvasWidth) * std::uint64_t(frame.canvasHeight);
    if (area > source.size() * kPixelsPerByte) {
        ImgSetLastError(IMG_ERR_BAD_GIF);
        return {};
    }
    const GifImageDesc desc = gif->Image;
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;

    RgbImage rgb(frame.canvasWidth, frame.canvasHeight);
    std::fill(rgb.pixels.begin(), rgb.pixels.end(), std::uint8_t(255));
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));

    // Interlaced frames come as rows 0, 8, 16 …, then 4, 12 …, then 2, 6 …, then 1, 3 ….
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    const std::size_t stride = std::size_t(frame.canvasWidth) * 3;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int y = start; y < desc.Height; y += step) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                ImgSetLastError(IMG_ERR_BAD_GIF);
                return {};
            }
            std::uint8_t *out
                = rgb.data() + std::size_t(desc.Top + y) * stride + std::size_t(desc.Left) * 3;
            for (int x = 0; x < desc.Width; ++x, out += 3) {
                const int index = line[static_cast<std::size_t>(x)];
                if (index == frame.transparent)
                    continue;
                if (map && index < map->ColorCount) {
                    const GifColorType &c = map->Colors[index];
                    out[0] = c.Red;
                    out[1] = c.Green;
                    out[2] = c.Blue;
                } else if (!map) {
                    // No colour table at all: a grey ramp rather than nothing.
                    out[0] = out[1] = out[2] = static_cast<std::uint8_t>(index);
                } else {
                    out[0] = out[1] = out[2] = 0;
                }
            }
        }
    }
    imglib::StoreSize(width, height, frame.canvasWidth, frame.canvasHeight);
    return rgb;
}

} // namespace imglib

int ImgGifSize(const QString &path, int *width, int *height)
{
    return imglib::ReadFile(path, [&](imglib::ImgSource &source) {
        return imglib::GifHeaderSize(source, width, height) ? 1 : 0;
    });
}

RgbImage ImgLoadGifRgb(const QString &path, int *width, int *height, int *)
{
    // The colour argument is the caller's; this reader has nothing to report through it.
    return imglib::ReadFile(
        path, [&](imglib::ImgSource &source) { return imglib::DecodeGif(source, width, height); });
}

namespace {

struct GifWriterCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct ColorMapFree
{
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

} // namespace

int ImgSaveGif8(const QString &path, const std::uint8_t *indices, int width, int height,
    int interlaced, int transparentIndex, const std::uint32_t *palette)
{
    if (!indices || !palette || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    std::unique_ptr<ColorMapObject, ColorMapFree> map(GifMakeMapObject(256, nullptr));
    if (!map) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return 0;
    }
    for (int i = 0; i < 256; ++i) {
        map->Colors[i].Red = static_cast<GifByteType>((palette[i] >> 16) & 0xFF);
        map->Colors[i].Green = static_cast<GifByteType>((palette[i] >> 8) & 0xFF);
        map->Colors[i].Blue = static_cast<GifByteType>(palette[i] & 0xFF);
    }
    int error = 0;
    // Opened here rather than by giflib, which creates files readable by their owner alone.
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return 0;
    }
    GifFileType *raw = EGifOpenFileHandle(fd, &error);
    if (!raw) {
        ::close(fd);
        ImgSetLastError(IMG_ERR_FILE_OPEN);
        return 0;
    }
    std::unique_ptr<GifFileType, GifWriterCloser> gif(raw);
    const bool transparent = transparentIndex >= 0 && transparentIndex < 256;
    EGifSetGifVersion(raw, transparent);
    bool ok = EGifPutScreenDesc(raw, width, height, 8, 0, map.get()) != GIF_ERROR;
    if (ok && transparent) {
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparentIndex;
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(raw, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block)
            != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(raw, 0, 0, width, height, interlaced != 0, nullptr) != GIF_ERROR;
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; ok && pass < passes; ++pass) {
        const int start = interlaced ? kStart[pass] : 0;
        const int step = interlaced ? kStep[pass] : 1;
        for (int y = start; ok && y < height; y += step) {
            // giflib does not write through the row it is given.
            auto *row = const_cast<GifPixelType *>(indices + std::size_t(y) * width);
            ok = EGifPutLine(raw, row, width) != GIF_ERROR;
        }
    }
    // Closing writes the trailer; a failure there is a failed write too.
    error = 0;
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR)
        ok = false;
    if (!ok) {
        ImgSetLastError(IMG_ERR_FILE_WRITE);
        return 0;
    }
    return 1;
}
