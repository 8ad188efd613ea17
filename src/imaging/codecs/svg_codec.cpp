// SVG and SVGZ through Qt SVG, drawn at the size asked for, so that the picture stays sharp at
// every size it is shown at.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/webcodecs.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

namespace imglib {

namespace {

// A drawing states any size it likes; drawn at its own size it is held to this many pixels.
constexpr double kOwnSizeMaxPixels = double(1 << 24);
// Larger SVG data is refused before it is sniffed or parsed.
constexpr std::size_t kMaxSvgBytes = std::size_t(64) << 20;

bool ContainsSvgWord(const std::uint8_t *b, std::size_t n)
{
    // Case-insensitive through bit 0x20, so "SVG" and "Svg" match as well as "svg".
    for (std::size_t i = 0; i + 3 <= n; ++i) {
        if ((b[i] | 0x20) == 's' && (b[i + 1] | 0x20) == 'v' && (b[i + 2] | 0x20) == 'g')
            return true;
    }
    return false;
}

bool LooksLikeSvgText(const std::uint8_t *b, std::size_t n)
{
    std::size_t i = 0;
    // A UTF-8 byte-order mark and leading whitespace are skipped; the tag checks that follow are
    // case-sensitive.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        i = 3;
    while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        ++i;
    const auto startsWith = [&](const char *text) {
        const std::size_t length = std::strlen(text);
        return n - i >= length && std::memcmp(b + i, text, length) == 0;
    };
    if (startsWith("<svg"))
        return true;
    // An XML prolog, a comment or a document type, then the word within the head.
    return (startsWith("<?xml") || startsWith("<!--") || startsWith("<!DOCTYPE"))
        && ContainsSvgWord(b + i, n - i);
}

// The first bytes a gzip stream holds, inflated as far as the given bytes go.
std::vector<std::uint8_t> InflateHead(const std::uint8_t *b, std::size_t n)
{
    std::vector<std::uint8_t> out(512);
    z_stream stream {};
    // 16 + MAX_WBITS tells zlib to expect a gzip wrapper. At most 512 inflated bytes are kept,
    // enough for the head the sniffing reads. The result of inflate is not checked, so a damaged
    // or cut stream still yields whatever came out before the error; a failed init gives an empty
    // head, which never looks like SVG.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef *>(b);
    stream.avail_in = uInt(n);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    inflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

void QuietSvgMessages()
{
    // The static initialiser changes the rules once per process, however many renderers are
    // opened.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.svg.warning=false"));
        return true;
    }();
    (void)quiet;
}

bool OpenRenderer(const std::uint8_t *data, std::size_t size, QSvgRenderer &renderer, QSize *own)
{
    // The cheap checks come first: the size limit and the header sniff run before Qt parses
    // anything.
    if (!data || size > kMaxSvgBytes || !IsSvgHeader(data, size))
        return false;
    QuietSvgMessages();
    // Qt inflates an SVGZ itself.
    if (!renderer.load(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))
        || !renderer.isValid())
        return false;
    // The document's stated size wins over the view box when both of its sides are positive.
    QSizeF size2 = renderer.viewBoxF().size();
    const QSize stated = renderer.defaultSize();
    if (stated.width() > 0 && stated.height() > 0)
        size2 = QSizeF(stated);
    // Written so that a NaN side fails too; a side below 1 pixel or above kImgMaxSide refuses the
    // drawing.
    if (!(size2.width() >= 1 && size2.height() >= 1) || size2.width() > kImgMaxSide
        || size2.height() > kImgMaxSide)
        return false;
    *own = QSize(int(std::lround(size2.width())), int(std::lround(size2.height())));
    return DimensionsAcceptable(own->width(), own->height());
}

QSize DrawingSize(QSize own, int wantWidth, int wantHeight)
{
    double scale = 1.0;
    // With both wanted sides, the drawing is fitted inside them keeping its shape: 200 by 100
    // asked at 64 by 64 gives scale 0.32 and 64 by 32. Without them the own size is kept unless it
    // passes 2^24 pixels: 8000 by 8000 scales by 0.512 to 4096 by 4096.
    if (wantWidth > 0 && wantHeight > 0)
        scale = std::min(double(wantWidth) / own.width(), double(wantHeight) / own.height());
    else if (double(own.width()) * own.height() > kOwnSizeMaxPixels)
        scale = std::sqrt(kOwnSizeMaxPixels / (double(own.width()) * own.height()));
    return QSize(std::clamp(int(std::lround(own.width() * scale)), 1, kImgMaxSide),
        std::clamp(int(std::lround(own.height() * scale)), 1, kImgMaxSide));
}

} // namespace

bool IsSvgHeader(const std::uint8_t *b, std::size_t n)
{
    if (!b)
        return false;
    // 1F 8B 08 starts a gzip stream using deflate, so an SVGZ is sniffed on its inflated head.
    if (n >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 8) {
        const std::vector<std::uint8_t> head = InflateHead(b, n);
        return LooksLikeSvgText(head.data(), head.size());
    }
    return LooksLikeSvgText(b, n);
}

bool SvgSize(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    QSvgRenderer renderer;
    QSize own;
    if (!OpenRenderer(data, size, renderer, &own)) {
        ImgSetLastError(IMG_ERR_BAD_SVG);
        return false;
    }
    StoreSize(width, height, own.width(), own.height());
    return true;
}

RgbImage DecodeSvg(const std::uint8_t *data, std::size_t size, int wantWidth, int wantHeight,
    int *width, int *height)
{
    QSvgRenderer renderer;
    QSize own;
    if (!OpenRenderer(data, size, renderer, &own)) {
        ImgSetLastError(IMG_ERR_BAD_SVG);
        return {};
    }
    const QSize drawn = DrawingSize(own, wantWidth, wantHeight);
    // RGB32 keeps no transparency, so the canvas is filled white first and the drawing lands on
    // white.
    QImage canvas(drawn, QImage::Format_RGB32);
    if (canvas.isNull()) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return {};
    }
    canvas.fill(Qt::white);
    {
        // The painter lives in its own scope so that painting has ended before the canvas is
        // converted.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, drawn.width(), drawn.height()));
    }
    int w = 0, h = 0;
    RgbImage rgb = ImgBitmapToRgb(canvas, &w, &h);
    if (rgb.isNull())
        return {};
    // The reported size is the drawing's own, not the possibly smaller size it was drawn at.
    StoreSize(width, height, own.width(), own.height());
    return rgb;
}

} // namespace imglib

int ImgSvgSize(const QString &path, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::SvgSize(data, size, width, height) ? 1 : 0;
    });
}

RgbImage ImgLoadSvgRgb(const QString &path, int wantWidth, int wantHeight, int *width, int *height)
{
    return imglib::DecodeWholeFile(path, [&](const std::uint8_t *data, std::size_t size) {
        return imglib::DecodeSvg(data, size, wantWidth, wantHeight, width, height);
    });
}

bool ImgSvgDrawing::load(const QString &path)
{
    // Dropped first, so a failed load leaves no earlier drawing behind.
    m_renderer.reset();
    std::vector<std::uint8_t> bytes;
    if (!imglib::ReadWholeFile(path, bytes))
        return false;
    auto renderer = std::make_shared<QSvgRenderer>();
    QSize own;
    // The renderer parses the whole document at once: the bytes are not needed after.
    if (!imglib::OpenRenderer(bytes.data(), bytes.size(), *renderer, &own))
        return false;
    m_renderer = std::move(renderer);
    return true;
}

QImage ImgSvgDrawing::render(const QSize &whole, const QRect &part) const
{
    // whole is the size the entire drawing is laid out at, and part is the piece of it wanted; an
    // empty or refused part gives a null image.
    if (!m_renderer || whole.isEmpty() || part.isEmpty()
        || !imglib::DimensionsAcceptable(part.width(), part.height()))
        return {};
    QImage canvas(part.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Shifting by the part's corner puts only that piece on the canvas: with part at (1000, 500),
    // the drawing's point (1000, 500) lands on the canvas origin.
    painter.translate(-part.topLeft());
    m_renderer->render(&painter, QRectF(0, 0, whole.width(), whole.height()));
    return canvas;
}
