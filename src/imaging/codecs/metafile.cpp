// WMF (placeable or not) and EMF: bitmap records and the common vector records drawn with
// QPainter at the metafile's own size. Written as one device-independent bitmap record.

#include "imaging/codecs/codecio.h"
#include "imaging/codecs/imglib.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using imgio::ByteView;

namespace {

// Marks a WMF that starts with a placeable header. layoutOf compares it with the first 32-bit word
// of the file, and ImgSaveWmf writes it first.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// Compared by layoutOf with the 32-bit word at byte 40 of an EMF header, and written there by
// ImgSaveEmf.
constexpr std::uint32_t kEmfSignature = 0x464D4520;
// Raster operations of the bitmap records. Only the three fills are told apart in BITBLT and
// STRETCHBLT records that carry no bitmap; a record with any other operation and no bitmap draws
// nothing.
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kPatCopy = 0x00F00021;
constexpr std::uint32_t kBlackness = 0x00000042;
constexpr std::uint32_t kWhiteness = 0x00FF0062;
// A cap on the records of one playback. It is checked once per record, so a file with more records
// gets its remaining records ignored and no error.
constexpr int kMaxRecords = 1 << 20;
constexpr std::int64_t kMaxPoints = std::int64_t(1) << 22; // over all records
// Shapes drawn over all records: each may cover the whole canvas.
constexpr int kMaxShapes = 1 << 18;
// World transform factors beyond this are nonsense and only risk overflow.
constexpr double kMaxTransformValue = 1e6;
// A cap on GDI object slots. A create record whose slot would lie past it is dropped silently, so
// a later select of that index finds nothing and leaves the pen and brush unchanged.
constexpr std::size_t kMaxObjects = 1 << 16;
// A cap on SaveDC nesting. A save past it is ignored, so a later restore returns to an older state
// than the file expects.
constexpr std::size_t kMaxSavedStates = 1024;
// The resolution used to turn placeable units, EMF frames and saved sizes into pixels. It is also
// the EMF device resolution until an EMF header states its own.
constexpr double kScreenDpi = 96.0;

// Sets the library's last error and gives back an empty image, so that a failing load returns in
// one statement.
RgbImage fail(int code)
{
    ImgSetLastError(code);
    return {};
}

// A GDI colour keeps red in the low byte. For example, 0x00FF8000 gives red 0x00, green 0x80 and
// blue 0xFF. The high byte is ignored.
QColor colourOf(std::uint32_t ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// One slot of the GDI object table. Objects that are not pens or brushes (palettes, fonts,
// regions) are kept as Other, so they take a slot and keep the numbering of later objects, but
// selecting them changes nothing.
struct GdiObject
{
    enum Kind { Pen, Brush, Other } kind = Other;
    QPen pen;
    QBrush brush;
};

// A GDI pen as a QPen. Only the low four bits of the style choose the dash pattern, and styles 0
// and 6 and up stay solid. The other bits, such as the end-cap and join flags, are not read: caps
// and joins are always round.
QPen makePen(unsigned style, double width, std::uint32_t colour)
{
    QPen pen(colourOf(colour));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Width 0 is one device pixel whatever the mapping.
    if (width <= 0)
        pen.setCosmetic(true);
    // A width of zero or less becomes a cosmetic one-pixel pen. Large widths are capped at 1e6 so
    // a damaged record cannot ask for an absurd stroke.
    pen.setWidthF(width <= 0 ? 1.0 : std::min(width, 1e6));
    switch (style & 0x0F) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    case 2:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    case 5:
        pen.setStyle(Qt::NoPen);
        break;
    default:
        break;
    }
    return pen;
}

// A GDI brush as a QBrush. Style 1 draws nothing, and style 2 uses one of six hatch patterns,
// falling back to a solid fill for a hatch index past 5. Every other style, pattern brushes
// included, becomes a solid fill of the colour.
QBrush makeBrush(unsigned style, std::uint32_t colour, unsigned hatch)
{
    switch (style) {
    case 1: // BS_NULL
        return QBrush(Qt::NoBrush);
    case 2: { // BS_HATCHED
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(colourOf(colour), hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    default:
        return QBrush(colourOf(colour));
    }
}

// Everything SaveDC keeps.
struct DcState
{
    // The defaults: a one-pixel black pen (made cosmetic by the Player constructor), a white
    // brush, alternate filling, identity window and viewport, and map mode 1, where one logical
    // unit is one pixel.
    QPen pen = QPen(Qt::black, 1);
    QBrush brush = QBrush(Qt::white);
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPointF windowOrg {0, 0};
    QSizeF windowExt {1, 1};
    QPointF viewportOrg {0, 0};
    QSizeF viewportExt {1, 1};
    // Only the WMF path sets this; applyTransform reads the extent itself whether or not the flag
    // is set.
    bool windowExtSet = false;
    // Read only for EMF files: applyTransform chooses the page scale from this value.
    unsigned mapMode = 1;
    QTransform world;
    QPointF position;
};

// Plays the records of one metafile onto a QImage. Each record changes the current DcState, the
// object table or the picture. The budgets for points and shapes run over the whole playback, and
// every drawing call passes through applyTransform first.
class Player
{
public:
    // The painter starts painting on the image at once, so the image must outlive the Player. Only
    // after the Player is destroyed are the image's pixels complete.
    Player(QImage &image, bool emf)
        : m_painter(&image)
        , m_size(image.size())
        , m_emf(emf)
    {
        // The default pen stays one device pixel wide whatever the window-to-picture scale.
        // Turning antialiasing and smooth scaling off keeps fills and bitmaps in exactly the
        // recorded colours.
        m_state.pen.setCosmetic(true);
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // EMF drawing is shifted by the top-left corner of the header's bounds, so that corner lands
    // on the canvas origin.
    void setDeviceOrigin(QPoint origin) { m_deviceOrigin = origin; }
    // Pixels per millimetre of the reference device, used by the metric and English map modes.
    void setDeviceResolution(double pixelsPerMm) { m_pixelsPerMm = pixelsPerMm; }
    // WMF: the logical rectangle shown when no window is set.
    void setDefaultWindow(QPointF org, QSizeF ext)
    {
        m_state.windowOrg = org;
        m_state.windowExt = ext;
        m_state.windowExtSet = true;
    }

    bool playWmf(ByteView file, std::size_t start);
    bool playEmf(ByteView file);

private:
    // Points are counted over all records. Once the total passes kMaxPoints, this returns false
    // for every later poly record, which is then skipped, while playback goes on.
    bool spendPoints(std::int64_t count)
    {
        m_points += count;
        return m_points <= kMaxPoints;
    }
    void applyTransform();
    void addObject(GdiObject object);
    void addObjectAt(std::size_t index, GdiObject object);
    void selectObject(std::size_t index);
    void deleteObject(std::size_t index);
    void selectStock(std::uint32_t id);
    void saveDc()
    {
        if (m_saved.size() < kMaxSavedStates)
            m_saved.push_back(m_state);
    }
    void restoreDc(std::int64_t which);
    void drawDib(const QImage &dib, QRectF src, QRectF dst);
    void drawDibRecord(ByteView info, ByteView bits, bool bottomUpSource, int xSrc, int ySrc,
        int srcWidth, int srcHeight, int xDst, int yDst, int dstWidth, int dstHeight);
    void drawPolygons(const std::vector<QPolygonF> &polygons, bool closed);
    void fillRect(QRectF rect, const QBrush &brush);
    bool wmfRecord(unsigned function, ByteView rec);
    bool emfRecord(std::uint32_t type, ByteView rec);

    QPainter m_painter;
    QSize m_size;
    bool m_emf;
    QPoint m_deviceOrigin;
    double m_pixelsPerMm = kScreenDpi / 25.4;
    DcState m_state;
    // A stack of saved states, the newest last. saveDc pushes onto it and restoreDc pops back to
    // the chosen level.
    std::vector<DcState> m_saved;
    // Indexed by the object number the records use. An empty optional is a free or deleted slot.
    std::vector<std::optional<GdiObject>> m_objects;
    std::int64_t m_points = 0;
    // Counts the calls to applyTransform, compared with kMaxShapes by both playback loops.
    int m_shapes = 0;
};

// Builds the painter's transform from the world transform and the page mapping, and counts one
// shape against the budget.
void Player::applyTransform()
{
    ++m_shapes; // every drawing passes here
    const DcState &s = m_state;
    QTransform page;
    if (!m_emf) {
        // A WMF's window is shown on the whole picture.
        page.scale(m_size.width() / s.windowExt.width(), m_size.height() / s.windowExt.height());
        page.translate(-s.windowOrg.x(), -s.windowOrg.y());
    } else {
        double sx = 1, sy = 1;
        switch (s.mapMode) {
        case 2: // LOMETRIC, 0.1 mm
            // With the default 96 dpi, pixelsPerMm is about 3.78, so one LOMETRIC unit is about
            // 0.378 pixels. The negative y scale makes y grow upwards, as in these GDI modes.
            sx = 0.1 * m_pixelsPerMm, sy = -sx;
            break;
        case 3: // HIMETRIC
            sx = 0.01 * m_pixelsPerMm, sy = -sx;
            break;
        case 4: // LOENGLISH, 0.01 inch
            sx = 0.254 * m_pixelsPerMm, sy = -sx;
            break;
        case 5: // HIENGLISH
            sx = 0.0254 * m_pixelsPerMm, sy = -sx;
            break;
        case 6: // TWIPS
            sx = 25.4 / 1440 * m_pixelsPerMm, sy = -sx;
            break;
        case 7: // ISOTROPIC: the smaller scale on both axes, signs kept
        case 8:
            // Both ANISOTROPIC and ISOTROPIC start from viewport extent over window extent. For
            // example, a viewport of 100 × -50 over a window of 1000 × 1000 gives 0.1 and -0.05,
            // which ISOTROPIC turns into 0.05 and -0.05.
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
            if (s.mapMode == 7) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default:
            break;
        }
        // QTransform composes these so a logical point p ends at (p − windowOrg) × scale +
        // viewportOrg − deviceOrigin.
        page.translate(
            s.viewportOrg.x() - m_deviceOrigin.x(), s.viewportOrg.y() - m_deviceOrigin.y());
        page.scale(sx, sy);
        page.translate(-s.windowOrg.x(), -s.windowOrg.y());
    }
    // In QTransform's row-vector order, the world transform is applied to a point first and the
    // page mapping after it.
    m_painter.setTransform(s.world * page);
}

// Object creation in a WMF carries no index: the record's object takes the first empty slot, which
// is the number later SELECTOBJECT and DELETEOBJECT records use. When no slot is free and the
// table is full, the object is dropped.
void Player::addObject(GdiObject object)
{
    // WMF objects take the lowest free slot.
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        if (!m_objects[i]) {
            m_objects[i] = std::move(object);
            return;
        }
    }
    if (m_objects.size() < kMaxObjects)
        m_objects.push_back(std::move(object));
}

// EMF records name their own slot. The table grows to reach that index, and indexes past
// kMaxObjects are ignored.
void Player::addObjectAt(std::size_t index, GdiObject object)
{
    if (index >= kMaxObjects)
        return;
    if (index >= m_objects.size())
        m_objects.resize(index + 1);
    m_objects[index] = std::move(object);
}

// An empty, deleted or out-of-range index is ignored, and so is an Other object. Selecting copies
// the pen or brush into the current state, so deleting the object later does not change what is
// selected.
void Player::selectObject(std::size_t index)
{
    if (index >= m_objects.size() || !m_objects[index])
        return;
    const GdiObject &object = *m_objects[index];
    if (object.kind == GdiObject::Pen)
        m_state.pen = object.pen;
    else if (object.kind == GdiObject::Brush)
        m_state.brush = object.brush;
}

// Freeing a slot lets the next WMF create record reuse it. The selected pen or brush is not
// affected.
void Player::deleteObject(std::size_t index)
{
    if (index < m_objects.size())
        m_objects[index].reset();
}

void Player::selectStock(std::uint32_t id)
{
    // Stock objects are flagged by the high bit, which is cleared here. Stock 0 to 5 are brushes
    // from white through grey shades to black, and then none; 6 and 7 are one-pixel white and
    // black pens; 8 is no pen. Any other stock object is ignored.
    switch (id & 0x7FFFFFFF) {
    case 0:
        m_state.brush = QBrush(Qt::white);
        break;
    case 1:
        m_state.brush = QBrush(QColor(192, 192, 192));
        break;
    case 2:
        m_state.brush = QBrush(QColor(128, 128, 128));
        break;
    case 3:
        m_state.brush = QBrush(QColor(64, 64, 64));
        break;
    case 4:
        m_state.brush = QBrush(Qt::black);
        break;
    case 5:
        m_state.brush = QBrush(Qt::NoBrush);
        break;
    case 6:
        m_state.pen = makePen(0, 0, 0xFFFFFF);
        break;
    case 7:
        m_state.pen = makePen(0, 0, 0);
        break;
    case 8:
        m_state.pen = QPen(Qt::NoPen);
        break;
    default:
        break;
    }
}

void Player::restoreDc(std::int64_t which)
{
    // Negative: relative to the newest; positive: an absolute level counted from 1.
    std::int64_t index = which < 0 ? std::int64_t(m_saved.size()) + which : which - 1;
    if (index < 0 || index >= std::int64_t(m_saved.size()))
        return;
    m_state = m_saved[std::size_t(index)];
    m_saved.resize(std::size_t(index));
}

// Draws part of a bitmap into a destination rectangle in logical units. A negative destination
// width or height mirrors the bitmap on that axis, and an empty source or destination draws
// nothing.
void Player::drawDib(const QImage &dib, QRectF src, QRectF dst)
{
    if (dib.isNull() || src.width() <= 0 || src.height() <= 0 || dst.width() == 0
        || dst.height() == 0)
        return;
    const bool mirrorX = dst.width() < 0, mirrorY = dst.height() < 0;
    dst = dst.normalized();
    // A source reaching outside the bitmap draws only the part inside, where it would land.
    const double sx = dst.width() / src.width(), sy = dst.height() / src.height();
    const QRectF inside = src.intersected(QRectF(QPointF(0, 0), QSizeF(dib.size())));
    if (inside.isEmpty())
        return;
    // Example: source x from 0 to 100 on an 80-pixel-wide bitmap leaves inside x from 0 to 80.
    // Unmirrored, the drawn part starts at the destination's left edge; mirrored, the missing 20
    // source pixels are on the left, so it starts 20 × sx further right.
    const double left = mirrorX ? src.right() - inside.right() : inside.left() - src.left();
    const double top = mirrorY ? src.bottom() - inside.bottom() : inside.top() - src.top();
    dst = QRectF(
        dst.left() + left * sx, dst.top() + top * sy, inside.width() * sx, inside.height() * sy);
    src = inside;
    QImage image = dib;
    if (mirrorX || mirrorY) {
        // Only the visible part is copied before mirroring, so the flipped image lines up with the
        // destination already worked out above.
        image = image.copy(src.toAlignedRect()).mirrored(mirrorX, mirrorY);
        src = QRectF(QPointF(0, 0), QSizeF(image.size()));
    }
    applyTransform();
    m_painter.drawImage(dst, image, src);
}

// Bitmap records: the source rectangle of a bottom-up DIB counts rows from its bottom.
void Player::drawDibRecord(ByteView info, ByteView bits, bool bottomUpSource, int xSrc, int ySrc,
    int srcWidth, int srcHeight, int xDst, int yDst, int dstWidth, int dstHeight)
{
    // When header and bits are the same view, or no bits are given, the header and its pixels form
    // one packed DIB (as in the WMF records); otherwise the EMF record gives their offsets apart.
    const QImage dib = info.data() == bits.data() || bits.size() == 0
        ? imgio::DecodePackedDib(info)
        : imgio::DecodeDib(info, bits);
    if (dib.isNull())
        return;
    // A header of 40 bytes or more with a negative height stores its rows top-down, and then the
    // source rectangle already counts from the top.
    const bool topDown = info.u32(0) >= 40 && info.s32(8) < 0;
    double top = ySrc;
    if (bottomUpSource && !topDown)
        top = double(dib.height()) - ySrc - srcHeight;
    drawDib(dib, QRectF(xSrc, top, srcWidth, srcHeight), QRectF(xDst, yDst, dstWidth, dstHeight));
}

// Closed polygons go into one path under the current fill rule, so holes in a polypolygon follow
// alternate or winding filling. Open polylines are stroked one by one and never filled.
void Player::drawPolygons(const std::vector<QPolygonF> &polygons, bool closed)
{
    applyTransform();
    if (closed) {
        QPainterPath path;
        path.setFillRule(m_state.fillRule);
        for (const QPolygonF &polygon : polygons) {
            path.addPolygon(polygon);
            path.closeSubpath();
        }
        m_painter.setPen(m_state.pen);
        m_painter.setBrush(m_state.brush);
        m_painter.drawPath(path);
    } else {
        m_painter.setPen(m_state.pen);
        for (const QPolygonF &polygon : polygons)
            m_painter.drawPolyline(polygon);
    }
}

void Player::fillRect(QRectF rect, const QBrush &brush)
{
    applyTransform();
    // The rectangle is normalized first, so records with negative sizes still fill.
    m_painter.fillRect(rect.normalized(), brush);
}

// ---- WMF ----

bool Player::playWmf(ByteView file, std::size_t start)
{
    // Records begin right after the WMF header. Each record states its own size in 16-bit words,
    // counting its six-byte size-and-function head.
    std::size_t at = start;
    // Past the budgets the rest of the picture is left undrawn.
    for (int count = 0; count < kMaxRecords && m_shapes < kMaxShapes; ++count) {
        if (at == file.size())
            return true; // no end record: the data simply ends
        const std::uint64_t words = file.u32(at);
        const unsigned function = file.u16(at + 4);
        // A record must hold at least its head and must fit in the file. A size of 0, 1 or 2 words
        // could never move the position forward, so it is treated like a cut-short file.
        if (!file.has(at, 6) || words < 3 || !file.has(at, words * 2)) {
            ImgSetLastError(IMG_ERR_FILE_READ);
            return false;
        }
        if (function == 0)
            return true;
        const ByteView rec = file.sub(at, std::size_t(words * 2));
        if (!wmfRecord(function, rec))
            return false;
        at += std::size_t(words * 2);
    }
    return true;
}

// WMF parameters start at byte 6 and are stored last first, so the 16-bit word at 8 is x and the
// one at 6 is y. An unknown record is skipped without error.
bool Player::wmfRecord(unsigned function, ByteView rec)
{
    const auto s = [&](std::size_t at) { return double(rec.s16(at)); };
    switch (function) {
    case 0x020B: // SETWINDOWORG
        m_state.windowOrg = QPointF(s(8), s(6));
        break;
    case 0x020C: // SETWINDOWEXT
        // A zero extent would divide by zero in applyTransform, so such a record keeps the
        // previous extent.
        if (rec.s16(6) != 0 && rec.s16(8) != 0) {
            m_state.windowExt = QSizeF(s(8), s(6));
            m_state.windowExtSet = true;
        }
        break;
    case 0x0106: // SETPOLYFILLMODE
        m_state.fillRule = rec.u16(6) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 0x02FA: // CREATEPENINDIRECT
        // The pen width is the x of a 16-bit point at byte 8, and the colour follows at byte 12.
        addObject({GdiObject::Pen, makePen(rec.u16(6), s(8), rec.u32(12)), {}});
        break;
    case 0x02FC: // CREATEBRUSHINDIRECT
        addObject({GdiObject::Brush, {}, makeBrush(rec.u16(6), rec.u32(8), rec.u16(12))});
        break;
    case 0x0142: { // DIBCREATEPATTERNBRUSH
        const QImage pattern = imgio::DecodePackedDib(rec.from(10));
        // A pattern that fails to decode still takes its slot, as a black brush, so later object
        // numbers stay aligned.
        addObject({GdiObject::Brush, {}, pattern.isNull() ? QBrush(Qt::black) : QBrush(pattern)});
        break;
    }
    case 0x00F7: // CREATEPALETTE, CREATEPATTERNBRUSH, CREATEFONTINDIRECT, CREATEREGION
    case 0x01F9:
    case 0x02FB:
    case 0x06FF:
        // Kinds that are not drawn still use up a slot, so the objects created after them keep the
        // numbers the file expects.
        addObject({});
        break;
    case 0x012D: // SELECTOBJECT
        selectObject(rec.u16(6));
        break;
    case 0x01F0: // DELETEOBJECT
        deleteObject(rec.u16(6));
        break;
    case 0x001E:
        saveDc();
        break;
    case 0x0127:
        restoreDc(rec.s16(6));
        break;
    case 0x0214: // MOVETO
        m_state.position = QPointF(s(8), s(6));
        break;
    case 0x0213: { // LINETO
        const QPointF to(s(8), s(6));
        drawPolygons({QPolygonF({m_state.position, to})}, false);
        m_state.position = to;
        break;
    }
    case 0x041B: // RECTANGLE
    case 0x0418: // ELLIPSE
    case 0x061C: { // ROUNDRECT
        // ROUNDRECT has the corner ellipse's height and width first, at 6 and 8, which pushes its
        // rectangle four bytes further. The rectangle is read as bottom, right, top and left.
        const std::size_t base = function == 0x061C ? 10 : 6;
        const QRectF rect
            = QRectF(QPointF(s(base + 6), s(base + 4)), QPointF(s(base + 2), s(base))).normalized();
        applyTransform();
        m_painter.setPen(m_state.pen);
        m_painter.setBrush(m_state.brush);
        if (function == 0x041B)
            m_painter.drawRect(rect);
        else if (function == 0x0418)
            m_painter.drawEllipse(rect);
        else
            m_painter.drawRoundedRect(rect, s(8) / 2, s(6) / 2);
        break;
    }
    case 0x0325: // POLYLINE
    case 0x0324: { // POLYGON
        const std::size_t n = rec.u16(6);
        // The count of points is checked against the record size before any point is read, so a
        // lying count stops the record instead of reading past it.
        if (!rec.has(8, n * 4) || !spendPoints(std::int64_t(n)))
            break;
        QPolygonF polygon;
        polygon.reserve(qsizetype(n));
        for (std::size_t i = 0; i < n; ++i)
            polygon << QPointF(s(8 + 4 * i), s(10 + 4 * i));
        drawPolygons({polygon}, function == 0x0324);
        break;
    }
    case 0x0538: { // POLYPOLYGON
        const std::size_t polys = rec.u16(6);
        // POLYPOLYGON has the polygon count, then one point count per polygon, then all points.
        // Example: counts 3 and 4 put the points at byte 12 and need 7 × 4 = 28 bytes from there.
        std::size_t at = 8 + polys * 2, total = 0;
        for (std::size_t i = 0; i < polys; ++i)
            total += rec.u16(8 + 2 * i);
        if (!rec.has(at, total * 4) || !spendPoints(std::int64_t(total)))
            break;
        std::vector<QPolygonF> polygons(polys);
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t n = rec.u16(8 + 2 * i);
            for (std::size_t k = 0; k < n; ++k, at += 4)
                polygons[i] << QPointF(s(at), s(at + 2));
        }
        drawPolygons(polygons, true);
        break;
    }
    case 0x041F: // SETPIXEL
        // SETPIXEL has the colour at byte 6, then y and x. The pixel is a 1 × 1 logical rectangle,
        // so it grows with the window scale.
        fillRect(QRectF(s(12), s(10), 1, 1), QBrush(colourOf(rec.u32(6))));
        break;
    case 0x0F43: // STRETCHDIB
        // STRETCHDIB: the raster operation and colour usage come first, then the source height,
        // width, y and x, then the same four for the destination, and the packed DIB from byte 28.
        drawDibRecord(rec.from(28), rec.from(28), true, rec.s16(18), rec.s16(16), rec.s16(14),
            rec.s16(12), rec.s16(26), rec.s16(24), rec.s16(22), rec.s16(20));
        break;
    case 0x0B41: // DIBSTRETCHBLT
        // The record is drawn only when bytes follow its parameters, which end at byte 26. These
        // source coordinates count from the top of the DIB.
        if (rec.size() > 28)
            drawDibRecord(rec.from(26), rec.from(26), false, rec.s16(16), rec.s16(14), rec.s16(12),
                rec.s16(10), rec.s16(24), rec.s16(22), rec.s16(20), rec.s16(18));
        break;
    case 0x0940: // DIBBITBLT
        // DIBBITBLT has one width and height, used for both source and destination, so the bitmap
        // is copied without scaling.
        if (rec.size() > 24)
            drawDibRecord(rec.from(22), rec.from(22), false, rec.s16(12), rec.s16(10), rec.s16(16),
                rec.s16(14), rec.s16(20), rec.s16(18), rec.s16(16), rec.s16(14));
        break;
    case 0x0D33: // SETDIBTODEV
        // SETDIBTODEV has colour usage, scan count and start scan first, then the source y and x,
        // the width and height, and the destination y and x. Source and destination share the
        // size.
        drawDibRecord(rec.from(24), rec.from(24), true, rec.s16(14), rec.s16(12), rec.s16(18),
            rec.s16(16), rec.s16(22), rec.s16(20), rec.s16(18), rec.s16(16));
        break;
    default: // text, clipping, palettes, arcs: not drawn
        break;
    }
    return true;
}

// ---- EMF ----

bool Player::playEmf(ByteView file)
{
    std::size_t at = 0;
    // The same budgets as the WMF loop. Each EMF record starts with a 32-bit type and a 32-bit
    // size in bytes.
    for (int count = 0; count < kMaxRecords && m_shapes < kMaxShapes; ++count) {
        if (at == file.size())
            return true;
        const std::uint32_t type = file.u32(at);
        const std::uint32_t size = file.u32(at + 4);
        // A record size must be at least the eight-byte head, a multiple of four, and within the
        // file; anything else fails the whole load as a read error.
        if (!file.has(at, 8) || size < 8 || (size & 3) || !file.has(at, size)) {
            ImgSetLastError(IMG_ERR_FILE_READ);
            return false;
        }
        if (type == 14) // EOF
            return true;
        if (!emfRecord(type, file.sub(at, size)))
            return false;
        at += size;
    }
    return true;
}

// EMF parameters follow the eight-byte record head, in the order written, so the 32-bit value at 8
// is x and the one at 12 is y. An unknown type is skipped without error.
bool Player::emfRecord(std::uint32_t type, ByteView rec)
{
    const auto l = [&](std::size_t at) { return double(rec.s32(at)); };
    // Transform factors are read as 32-bit floats. NaN and infinity become 0, and other values are
    // clamped to ±1e6.
    const auto f = [&](std::size_t at) {
        const std::uint32_t bits = rec.u32(at);
        float value;
        std::memcpy(&value, &bits, 4);
        return std::isfinite(value)
            ? std::clamp(double(value), -kMaxTransformValue, kMaxTransformValue)
            : 0.0;
    };
    // Points of the poly records: 32-bit or 16-bit pairs.
    const auto readPoints
        = [&](std::size_t at, std::size_t n, bool small, QPolygonF &polygon) -> bool {
        // Each point is charged against the point budget before it is read, and a count that does
        // not fit the record makes the whole record draw nothing.
        const std::size_t size = small ? 4 : 8;
        if (!rec.has(at, n * size) || !spendPoints(std::int64_t(n)))
            return false;
        polygon.reserve(qsizetype(n));
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t p = at + i * size;
            polygon << (small ? QPointF(rec.s16(p), rec.s16(p + 2)) : QPointF(l(p), l(p + 4)));
        }
        return true;
    };
    switch (type) {
    case 9: // SETWINDOWEXTEX
        // As in the WMF records, a zero extent is ignored so applyTransform never divides by zero.
        if (rec.s32(8) != 0 && rec.s32(12) != 0)
            m_state.windowExt = QSizeF(l(8), l(12));
        break;
    case 10:
        m_state.windowOrg = QPointF(l(8), l(12));
        break;
    case 11: // SETVIEWPORTEXTEX
        if (rec.s32(8) != 0 && rec.s32(12) != 0)
            m_state.viewportExt = QSizeF(l(8), l(12));
        break;
    case 12:
        m_state.viewportOrg = QPointF(l(8), l(12));
        break;
    case 17: // SETMAPMODE
        m_state.mapMode = rec.u32(8);
        break;
    case 19:
        m_state.fillRule = rec.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 27: // MOVETOEX
        m_state.position = QPointF(l(8), l(12));
        break;
    case 54: { // LINETO
        const QPointF to(l(8), l(12));
        drawPolygons({QPolygonF({m_state.position, to})}, false);
        m_state.position = to;
        break;
    }
    case 33:
        saveDc();
        break;
    case 34:
        restoreDc(rec.s32(8));
        break;
    case 35: // SETWORLDTRANSFORM
        m_state.world = QTransform(f(8), f(12), f(16), f(20), f(24), f(28));
        break;
    case 36: { // MODIFYWORLDTRANSFORM
        const QTransform x(f(8), f(12), f(16), f(20), f(24), f(28));
        const std::uint32_t mode = rec.u32(32);
        if (mode == 1)
            m_state.world = QTransform();
        else if (mode == 2)
            m_state.world = x * m_state.world;
        else if (mode == 3)
            m_state.world = m_state.world * x;
        else if (mode == 4)
            m_state.world = x;
        break;
    }
    case 37: { // SELECTOBJECT
        const std::uint32_t id = rec.u32(8);
        if (id & 0x80000000)
            selectStock(id);
        else
            selectObject(id);
        break;
    }
    case 40:
        deleteObject(rec.u32(8));
        break;
    case 38: // CREATEPEN
        // CREATEPEN: the slot at 8, the style at 12, the width as the x of a point at 16, and the
        // colour at 24.
        addObjectAt(rec.u32(8), {GdiObject::Pen, makePen(rec.u32(12), l(16), rec.u32(24)), {}});
        break;
    case 95: { // EXTCREATEPEN: cosmetic pens keep one pixel
        const std::uint32_t style = rec.u32(28);
        // Only a pen with the geometric flag keeps its stated width. Any other pen gets width 0,
        // which makePen turns into one device pixel.
        const double width = (style & 0x00010000) ? l(32) : 0;
        QPen pen = makePen(style, width, rec.u32(40));
        if (rec.u32(36) == 1) // BS_NULL
            pen.setStyle(Qt::NoPen);
        addObjectAt(rec.u32(8), {GdiObject::Pen, pen, {}});
        break;
    }
    case 39: // CREATEBRUSHINDIRECT
        // The slot at 8, then the brush style, colour and hatch index.
        addObjectAt(
            rec.u32(8), {GdiObject::Brush, {}, makeBrush(rec.u32(12), rec.u32(16), rec.u32(20))});
        break;
    case 42: // ELLIPSE
    case 43: // RECTANGLE
    case 44: { // ROUNDRECT
        // The rectangle is left, top, right and bottom from byte 8. ROUNDRECT adds the corner
        // width and height at 24 and 28.
        const QRectF rect = QRectF(QPointF(l(8), l(12)), QPointF(l(16), l(20))).normalized();
        applyTransform();
        m_painter.setPen(m_state.pen);
        m_painter.setBrush(m_state.brush);
        if (type == 42)
            m_painter.drawEllipse(rect);
        else if (type == 43)
            m_painter.drawRect(rect);
        else
            m_painter.drawRoundedRect(rect, l(24) / 2, l(28) / 2);
        break;
    }
    case 2: // POLYBEZIER
    case 3: // POLYGON
    case 4: // POLYLINE
    case 5: // POLYBEZIERTO
    case 6: // POLYLINETO
    case 85:
    case 86:
    case 87:
    case 88:
    case 89: {
        // Types 85 to 89 are the 16-bit forms of 2 to 6, so subtracting 83 maps them onto one kind
        // (85 gives 2, 89 gives 6). Points start at byte 28 after the bounds and the count.
        const bool small = type >= 85;
        const std::uint32_t kind = small ? type - 83 : type;
        QPolygonF polygon;
        if (!readPoints(28, rec.u32(24), small, polygon) || polygon.isEmpty())
            break;
        if (kind == 5 || kind == 6)
            polygon.prepend(m_state.position);
        if (kind == 2 || kind == 5) {
            QPainterPath path(polygon.first());
            // After the first point each Bézier segment takes three points. Leftover points at the
            // end are dropped, and the curve is stroked without filling.
            for (qsizetype i = 1; i + 2 < polygon.size(); i += 3)
                path.cubicTo(polygon[i], polygon[i + 1], polygon[i + 2]);
            applyTransform();
            m_painter.setPen(m_state.pen);
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(path);
        } else {
            drawPolygons({polygon}, kind == 3);
        }
        if (kind == 5 || kind == 6)
            m_state.position = polygon.last();
        break;
    }
    case 7: // POLYPOLYLINE
    case 8: // POLYPOLYGON
    case 90:
    case 91: {
        const bool small = type >= 90;
        // The count of polygons is at 24, then a total of points at 28 that is not read, then one
        // point count per polygon from byte 32. The points follow the counts.
        const std::size_t polys = rec.u32(24);
        // The polygon count is also charged against the point budget, so a record claiming many
        // empty polygons still runs down the budget.
        if (!rec.has(32, polys * 4) || !spendPoints(std::int64_t(polys)))
            break;
        std::size_t at = 32 + polys * 4;
        std::vector<QPolygonF> polygons(polys);
        bool ok = true;
        // One polygon whose points do not fit stops the reading, and then nothing of the record is
        // drawn.
        for (std::size_t i = 0; i < polys && ok; ++i) {
            const std::size_t n = rec.u32(32 + 4 * i);
            ok = readPoints(at, n, small, polygons[i]);
            at += n * (small ? 4 : 8);
        }
        if (ok)
            drawPolygons(polygons, type == 8 || type == 91);
        break;
    }
    case 15: // SETPIXELV
        fillRect(QRectF(l(8), l(12), 1, 1), QBrush(colourOf(rec.u32(16))));
        break;
    case 76: // BITBLT
    case 77: { // STRETCHBLT
        const int width = rec.s32(32), height = rec.s32(36);
        const std::uint32_t rop = rec.u32(40);
        // BITBLT and STRETCHBLT: the destination from byte 24, the operation at 40, the source
        // origin at 44 and 48, and the bitmap header's offset and size at 84 and 88. The bits'
        // offset and size follow at 92 and 96, and STRETCHBLT adds the source size at 100.
        const std::uint32_t cbBmi = rec.u32(88);
        if (cbBmi == 0) {
            // No source: a pattern or a constant fill of the destination.
            const QRectF dst(l(24), l(28), width, height);
            if (rop == kPatCopy)
                fillRect(dst, m_state.brush);
            else if (rop == kBlackness || rop == kWhiteness)
                fillRect(dst, QBrush(rop == kBlackness ? Qt::black : Qt::white));
            break;
        }
        const int srcWidth = type == 77 ? rec.s32(100) : width;
        const int srcHeight = type == 77 ? rec.s32(104) : height;
        drawDibRecord(rec.sub(rec.u32(84), cbBmi), rec.sub(rec.u32(92), rec.u32(96)), false,
            rec.s32(44), rec.s32(48), srcWidth, srcHeight, rec.s32(24), rec.s32(28), width, height);
        break;
    }
    case 80: // SETDIBITSTODEVICE
        // SETDIBITSTODEVICE: the source x, y, width and height from byte 32, then the header's and
        // the bits' offsets and sizes. The destination takes the source size.
        drawDibRecord(rec.sub(rec.u32(48), rec.u32(52)), rec.sub(rec.u32(56), rec.u32(60)), true,
            rec.s32(32), rec.s32(36), rec.s32(40), rec.s32(44), rec.s32(24), rec.s32(28),
            rec.s32(40), rec.s32(44));
        break;
    case 81: // STRETCHDIBITS
        // STRETCHDIBITS is laid out like SETDIBITSTODEVICE but has its own destination width and
        // height at 72 and 76.
        drawDibRecord(rec.sub(rec.u32(48), rec.u32(52)), rec.sub(rec.u32(56), rec.u32(60)), true,
            rec.s32(32), rec.s32(36), rec.s32(40), rec.s32(44), rec.s32(24), rec.s32(28),
            rec.s32(72), rec.s32(76));
        break;
    default: // text, clipping, paths, palettes: not drawn
        break;
    }
    return true;
}

enum class Kind { Placeable, Wmf, Emf };

// The kind of metafile, the picture size and where the WMF records start.
struct Layout
{
    Kind kind = Kind::Wmf;
    int width = 0;
    int height = 0;
    std::size_t recordStart = 0;
    // For a plain WMF this stays empty and the window falls back to the picture size.
    QRect bounds; // EMF: device rectangle; placeable: logical bounding box
    // Only an EMF header with a positive device width in pixels and in millimetres changes this.
    double pixelsPerMm = kScreenDpi / 25.4;
};

// The WMF header: the type (1 or 2), a header size of 9 words, and 18 bytes in all.
bool wmfHeaderAt(ByteView file, std::size_t at)
{
    const unsigned type = file.u16(at), headerWords = file.u16(at + 2);
    return file.has(at, 18) && (type == 1 || type == 2) && headerWords == 9;
}

// The first window extent of a WMF without a placeable header.
std::optional<QSize> firstWindowExtent(ByteView file, std::size_t at)
{
    for (int count = 0; count < kMaxRecords && file.has(at, 6); ++count) {
        const std::uint64_t words = file.u32(at);
        if (words < 3 || !file.has(at, words * 2))
            return std::nullopt;
        const unsigned function = file.u16(at + 4);
        if (function == 0)
            return std::nullopt;
        if (function == 0x020C && words >= 5)
            return QSize(std::abs(file.s16(at + 8)), std::abs(file.s16(at + 6)));
        at += std::size_t(words * 2);
    }
    return std::nullopt;
}

// Recognizes the three kinds and works out the picture size. False for unknown data, a damaged
// header, or a size past the limits. The fallback size is used only by a plain WMF without a
// window extent.
bool layoutOf(ByteView file, int fallbackWidth, int fallbackHeight, Layout &layout)
{
    if (file.u32(0) == kPlaceableKey) {
        const int left = file.s16(6), top = file.s16(8), right = file.s16(10),
                  bottom = file.s16(12);
        const int inch = file.u16(14);
        if (inch == 0 || !wmfHeaderAt(file, 22))
            return false;
        layout.kind = Kind::Placeable;
        layout.bounds = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
            QSize(std::abs(right - left), std::abs(bottom - top)));
        // Example: bounds 1440 units wide at 1440 units per inch make one inch, which is 96
        // pixels.
        layout.width = int(std::lround(std::abs(right - left) * kScreenDpi / inch));
        layout.height = int(std::lround(std::abs(bottom - top) * kScreenDpi / inch));
        // Records start after the 22-byte placeable header and the 18-byte WMF header.
        layout.recordStart = 22 + 18;
    } else if (file.u32(0) == 1 && file.u32(40) == kEmfSignature && file.u32(4) >= 88) {
        layout.kind = Kind::Emf;
        // EMF bounds are inclusive device pixels, and QRect's two-point form is inclusive too, so
        // 0 to 99 gives a width of 100.
        const QRect bounds(QPoint(file.s32(8), file.s32(12)), QPoint(file.s32(16), file.s32(20)));
        // The reference device's size in pixels is at 72 and in millimetres at 80, which gives the
        // pixels per millimetre used by the metric map modes.
        const std::int64_t deviceWidth = file.s32(72), mmWidth = file.s32(80);
        if (deviceWidth > 0 && mmWidth > 0)
            layout.pixelsPerMm = double(deviceWidth) / double(mmWidth);
        if (std::int64_t(file.s32(16)) >= file.s32(8) && std::int64_t(file.s32(20)) >= file.s32(12)
            && std::int64_t(file.s32(16)) - file.s32(8) < kImgMaxSide
            && std::int64_t(file.s32(20)) - file.s32(12) < kImgMaxSide) {
            layout.bounds = bounds;
            layout.width = bounds.width();
            layout.height = bounds.height();
        } else {
            // No usable bounds: the frame (0.01 mm) at screen resolution.
            const double w = (double(file.s32(32)) - file.s32(24)) / 2540.0 * kScreenDpi;
            const double h = (double(file.s32(36)) - file.s32(28)) / 2540.0 * kScreenDpi;
            if (!(w >= 1 && h >= 1 && w <= kImgMaxSide && h <= kImgMaxSide))
                return false;
            layout.width = int(w);
            layout.height = int(h);
            layout.bounds = QRect(0, 0, layout.width, layout.height);
        }
    } else if (wmfHeaderAt(file, 0)) {
        layout.kind = Kind::Wmf;
        layout.recordStart = 18;
        const auto extent = firstWindowExtent(file, layout.recordStart);
        layout.width = extent ? extent->width() : fallbackWidth;
        layout.height = extent ? extent->height() : fallbackHeight;
    } else {
        return false;
    }
    // Besides the general size check, metafiles have their own pixel budget because the whole
    // canvas is painted in memory.
    return imgio::SizeAcceptable(layout.width, layout.height)
        && std::int64_t(layout.width) * layout.height <= imgio::kMetafileMaxPixels;
}

// A 40-byte info header for a 24-bit uncompressed DIB. The positive height makes the rows
// bottom-up, matching dibBits.
QByteArray dibInfoHeader(int width, int height, std::uint32_t imageBytes)
{
    QByteArray out;
    imgio::put32(out, 40);
    imgio::put32(out, std::uint32_t(width));
    imgio::put32(out, std::uint32_t(height)); // bottom-up
    imgio::put16(out, 1);
    imgio::put16(out, 24);
    imgio::put32(out, 0);
    imgio::put32(out, imageBytes);
    imgio::put32(out, 3780);
    imgio::put32(out, 3780);
    imgio::put32(out, 0);
    imgio::put32(out, 0);
    return out;
}

// Converts packed RGB rows, top first, into DIB rows, bottom first, in blue-green-red order. Each
// row is padded with zeros to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
QByteArray dibBits(const std::uint8_t *pixels, int width, int height)
{
    const qsizetype stride = ((qsizetype(width) * 3 + 3) / 4) * 4;
    QByteArray out(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *src = pixels + std::size_t(height - 1 - y) * width * 3;
        auto *dst = reinterpret_cast<std::uint8_t *>(out.data()) + y * stride;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

// Both writers reject a null buffer, a non-positive size, a side over their limit, or more pixels
// than kImgMaxPixels. The WMF limit is 32767 because its records hold sizes as signed 16-bit
// numbers.
bool writableSize(const std::uint8_t *pixels, int width, int height, int maxSide)
{
    return pixels && width > 0 && height > 0 && width <= maxSide && height <= maxSide
        && std::int64_t(width) * height <= kImgMaxPixels;
}

} // namespace

namespace imgio {

// The picture size a load would use, worked out without drawing. The outputs are left untouched
// when the file is not accepted.
bool MetafileCanvasSize(
    ByteView file, int fallbackWidth, int fallbackHeight, int *width, int *height)
{
    Layout layout;
    if (!layoutOf(file, fallbackWidth, fallbackHeight, layout))
        return false;
    *width = layout.width;
    *height = layout.height;
    return true;
}

} // namespace imgio

// The two 128s are the size given to a WMF that states none (no placeable header and no
// window extent).
RgbImage ImgLoadMetafileRgb(const QString &path, int *width, int *height, int fallbackWidth,
    int fallbackHeight, std::uint32_t background)
{
    const auto bytes = imgio::ReadFileBytes(path);
    if (!bytes)
        return {};
    const ByteView file(*bytes);
    Layout layout;
    if (!layoutOf(file, fallbackWidth, fallbackHeight, layout))
        return fail(IMG_ERR_FORMAT);
    // The canvas is filled with the background first, so anything the records do not draw shows
    // that colour.
    QImage canvas(layout.width, layout.height, QImage::Format_RGB32);
    if (canvas.isNull())
        return fail(IMG_ERR_MEMORY);
    canvas.fill(colourOf(background));
    bool ok;
    {
        Player player(canvas, layout.kind == Kind::Emf);
        if (layout.kind == Kind::Emf) {
            player.setDeviceOrigin(layout.bounds.topLeft());
            player.setDeviceResolution(layout.pixelsPerMm);
            ok = player.playEmf(file);
        } else {
            // A placeable WMF shows its bounding box and a plain WMF its own picture size, until a
            // SETWINDOWORG or SETWINDOWEXT record changes the window.
            if (layout.kind == Kind::Placeable)
                player.setDefaultWindow(layout.bounds.topLeft(), layout.bounds.size());
            else
                player.setDefaultWindow(QPointF(0, 0), QSizeF(layout.width, layout.height));
            ok = player.playWmf(file, layout.recordStart);
        }
    }
    // A failed playback has already set IMG_ERR_FILE_READ in the loop. A picture cut off by the
    // budgets counts as success.
    if (!ok)
        return {};
    RgbImage image;
    if (!imgio::TryAllocate(image, layout.width, layout.height))
        return {};
    for (int y = 0; y < layout.height; ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        std::uint8_t *dst = image.data() + std::size_t(y) * layout.width * 3;
        for (int x = 0; x < layout.width; ++x) {
            // The canvas holds 32-bit pixels, and the result takes three bytes each in red, green
            // and blue order.
            dst[3 * x] = std::uint8_t(qRed(src[x]));
            dst[3 * x + 1] = std::uint8_t(qGreen(src[x]));
            dst[3 * x + 2] = std::uint8_t(qBlue(src[x]));
        }
    }
    imglib::StoreSize(width, height, layout.width, layout.height);
    return image;
}

// A placeable WMF at 96 units per inch: the window, then the picture as one StretchDIB record.
int ImgSaveWmf(const QString &path, const std::uint8_t *pixels, int width, int height, int)
{
    if (!writableSize(pixels, width, height, 32767)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    const QByteArray bits = dibBits(pixels, width, height);
    const QByteArray info = dibInfoHeader(width, height, std::uint32_t(bits.size()));
    // The STRETCHDIB record's head and parameters take 28 bytes. The 40-byte header and bits
    // padded to four bytes keep the sum even, so halving it loses nothing.
    const std::uint64_t dibWords = (28 + std::uint64_t(info.size()) + bits.size()) / 2;
    // The WMF header takes 9 words, the two window records 5 each, then the bitmap record and a
    // 3-word end record.
    const std::uint64_t totalWords = 9 + 5 + 5 + dibWords + 3;
    if (totalWords > 0x7FFFFFFF) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    QByteArray out;
    out.reserve(qsizetype(22 + totalWords * 2));
    imgio::put32(out, kPlaceableKey);
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    imgio::put16(out, unsigned(width));
    imgio::put16(out, unsigned(height));
    // The bounding box runs from 0, 0 to width, height at 96 units per inch, so a load gives back
    // the same pixel size.
    imgio::put16(out, 96);
    imgio::put32(out, 0);
    unsigned checksum = 0;
    // The placeable checksum is the XOR of the header's first ten 16-bit words, the words before
    // the checksum itself.
    for (int i = 0; i < 20; i += 2)
        checksum ^= ByteView(out).u16(std::size_t(i));
    imgio::put16(out, checksum);

    imgio::put16(out, 1); // memory metafile
    imgio::put16(out, 9);
    imgio::put16(out, 0x0300);
    imgio::put32(out, std::uint32_t(totalWords));
    imgio::put16(out, 0); // objects
    // The largest record in the file, in words, is the bitmap record.
    imgio::put32(out, std::uint32_t(dibWords));
    imgio::put16(out, 0);

    imgio::put32(out, 5); // SETWINDOWORG 0, 0
    imgio::put16(out, 0x020B);
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    imgio::put32(out, 5); // SETWINDOWEXT
    imgio::put16(out, 0x020C);
    // WMF parameters go last first, so the height is written before the width.
    imgio::put16(out, unsigned(height));
    imgio::put16(out, unsigned(width));

    imgio::put32(out, std::uint32_t(dibWords)); // STRETCHDIB, parameters last first
    imgio::put16(out, 0x0F43);
    // The parameters mirror what wmfRecord reads for STRETCHDIB: the operation, the colour usage,
    // then the source and destination sizes and origins.
    imgio::put32(out, kSrcCopy);
    imgio::put16(out, 0); // DIB_RGB_COLORS
    imgio::put16(out, unsigned(height));
    imgio::put16(out, unsigned(width));
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    imgio::put16(out, unsigned(height));
    imgio::put16(out, unsigned(width));
    imgio::put16(out, 0);
    imgio::put16(out, 0);
    out.append(info);
    out.append(bits);

    // The end record: three words with function 0, which stops playWmf.
    imgio::put32(out, 3); // EOF
    imgio::put16(out, 0);
    return imgio::WriteFileBytes(path, out) ? 1 : 0;
}

// An EMF at 96 dpi holding the picture as one StretchDIBits record.
int ImgSaveEmf(const QString &path, const std::uint8_t *pixels, int width, int height)
{
    if (!writableSize(pixels, width, height, kImgMaxSide)) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    const QByteArray bits = dibBits(pixels, width, height);
    const QByteArray info = dibInfoHeader(width, height, std::uint32_t(bits.size()));
    constexpr int kHeaderBytes = 108, kDibRecordHead = 80, kEofBytes = 20;
    const std::uint64_t dibRecord = kDibRecordHead + std::uint64_t(info.size()) + bits.size();
    // A 108-byte header, the bitmap record with its 80-byte fixed part, and a 20-byte end record.
    // EMF sizes are 32-bit, so a larger total is refused.
    const std::uint64_t total = kHeaderBytes + dibRecord + kEofBytes;
    if (total > 0xFFFFFFFFull) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return 0;
    }
    // Example: 96 pixels are one inch, 2540 hundredths of a millimetre. The frame is inclusive, so
    // it ends at 2539.
    const auto hundredthsOfMm
        = [](int count) { return std::uint32_t(std::lround(count * 2540.0 / kScreenDpi)); };
    QByteArray out;
    out.reserve(qsizetype(total));
    imgio::put32(out, 1); // EMR_HEADER
    imgio::put32(out, kHeaderBytes);
    imgio::put32(out, 0); // bounds, inclusive device pixels
    imgio::put32(out, 0);
    // layoutOf reads these inclusive bounds back as a picture of exactly width × height pixels.
    imgio::put32(out, std::uint32_t(width - 1));
    imgio::put32(out, std::uint32_t(height - 1));
    imgio::put32(out, 0); // frame, 0.01 mm
    imgio::put32(out, 0);
    imgio::put32(out, hundredthsOfMm(width) - 1);
    imgio::put32(out, hundredthsOfMm(height) - 1);
    imgio::put32(out, kEmfSignature);
    imgio::put32(out, 0x00010000);
    imgio::put32(out, std::uint32_t(total));
    // The count covers the header, the bitmap record and the end record.
    imgio::put32(out, 3); // records
    imgio::put16(out, 1); // handles (index 0 is reserved)
    imgio::put16(out, 0);
    imgio::put32(out, 0); // no description
    imgio::put32(out, 0);
    imgio::put32(out, 0); // palette entries
    imgio::put32(out, 1920); // reference device: 1920 × 1080 pixels at 96 dpi
    imgio::put32(out, 1080);
    imgio::put32(out, 508);
    imgio::put32(out, 286);
    imgio::put32(out, 0); // no pixel format
    imgio::put32(out, 0);
    imgio::put32(out, 0); // not OpenGL
    // The reference device's size again, in micrometres, matching the 508 × 286 millimetres above.
    imgio::put32(out, 508000); // micrometres
    imgio::put32(out, 285750);

    imgio::put32(out, 81); // EMR_STRETCHDIBITS
    imgio::put32(out, std::uint32_t(dibRecord));
    imgio::put32(out, 0);
    imgio::put32(out, 0);
    imgio::put32(out, std::uint32_t(width - 1));
    imgio::put32(out, std::uint32_t(height - 1));
    imgio::put32(out, 0); // destination
    imgio::put32(out, 0);
    imgio::put32(out, 0); // source
    imgio::put32(out, 0);
    imgio::put32(out, std::uint32_t(width));
    imgio::put32(out, std::uint32_t(height));
    // Offsets are counted from the start of the record: the info header directly follows the
    // 80-byte fixed part, and the bits follow the header.
    imgio::put32(out, kDibRecordHead); // header at, and its size
    imgio::put32(out, std::uint32_t(info.size()));
    imgio::put32(out, std::uint32_t(kDibRecordHead + info.size())); // bits at, and their size
    imgio::put32(out, std::uint32_t(bits.size()));
    imgio::put32(out, 0); // DIB_RGB_COLORS
    imgio::put32(out, kSrcCopy);
    imgio::put32(out, std::uint32_t(width));
    imgio::put32(out, std::uint32_t(height));
    out.append(info);
    out.append(bits);

    // The end record: no palette entries, the palette offset 16, and its own size repeated last.
    imgio::put32(out, 14); // EMR_EOF
    imgio::put32(out, kEofBytes);
    imgio::put32(out, 0);
    imgio::put32(out, 16);
    imgio::put32(out, kEofBytes);
    return imgio::WriteFileBytes(path, out) ? 1 : 0;
}
