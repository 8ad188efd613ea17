/*
 * Implements a list widget on a scroll area, with items in m_items and four layouts picked by the
 * view type bits of m_style: icon (free positions or an automatic grid), small icon (row-major
 * grid), list (column-major grid) and report (one row per item under a header). ContentRect is the
 * single source of geometry in content coordinates. GetItemRect, HitTest, ContentSize, painting
 * and arrow-key movement all derive from it, and ScrollOffset converts to viewport coordinates.
 * Layout changes go through LayoutChanged, which does nothing while redraw is off, and every state
 * change goes through ChangeState, which keeps one focused item and reports through OnItemChanged
 * and itemChanged. Label editing uses a child QLineEdit that eventFilter watches and only EndEdit
 * tears down; caches of line height, text widths, small cell width and icon extent are reset
 * whenever the text or font they measured changes.
 */
#include "platform/listctrl.h"

#include "platform/imagelist.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace {

// Side of the small image slot in small-icon, list and report rows; also the floor of the row
// height.
constexpr int kSmallIcon = 16;
// Gap above a normal image inside its cell, counted into the cell height as well.
constexpr int kIconTop = 2;
// Cap on the shared cell width of small-icon and list views, so one long name cannot widen every
// cell past 320 pixels.
constexpr int kMaxSmallWidth = 320;

// Any format other than right or centre, including combined flags, falls back to left alignment.
Qt::Alignment AlignmentOf(int format)
{
    switch (format) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

CListCtrl::CListCtrl(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The viewport is marked opaque because DefaultPaint fills each update rectangle with
    // m_bkColor itself.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);

    m_headerModel = new QStandardItemModel(this);
    // The header is a separate child placed by PlaceHeader above the viewport; its model only
    // carries headings and alignments, and it stays hidden outside report view.
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setModel(m_headerModel);
    m_header->setSectionsClickable(true);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    m_header->setSortIndicatorShown(false);
    m_header->hide();
    // The virtual hook runs before the signal, so a subclass reacts first.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
        OnColumnClick(column);
        Q_EMIT columnClicked(column);
    });
    // Dragging a header edge writes the new width back into m_columns, which ContentRect and
    // painting read, then relays out; a section index with no matching column only relays out.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column >= 0 && column < GetColumnCount())
            m_columns[static_cast<size_t>(column)].width = size;
        LayoutChanged();
    });
}

CListCtrl::~CListCtrl() = default;

// Bits in remove are cleared before those in add are set, so a bit in both ends up set. Switching
// view type cancels a running edit, since the editor was placed for the old layout; any change
// then re-places the header and relays out, and an unchanged style does nothing.
void CListCtrl::ModifyStyle(unsigned remove, unsigned add)
{
    const unsigned old = m_style;
    m_style = (m_style & ~remove) | add;
    if (old == m_style)
        return;
    if ((old & LVS_TYPEMASK) != (m_style & LVS_TYPEMASK))
        CancelEditLabel();
    PlaceHeader();
    LayoutChanged();
}

// Only the pointer is stored; the list must outlive its use here. An unknown which changes nothing
// but still relays out.
void CListCtrl::SetImageList(const CImageList *list, int which)
{
    if (which == LVSIL_NORMAL)
        m_normalImages = list;
    else if (which == LVSIL_SMALL)
        m_smallImages = list;
    else if (which == LVSIL_STATE)
        m_stateImages = list;
    LayoutChanged();
}

const CImageList *CListCtrl::GetImageList(int which) const
{
    switch (which) {
    case LVSIL_NORMAL:
        return m_normalImages;
    case LVSIL_SMALL:
        return m_smallImages;
    case LVSIL_STATE:
        return m_stateImages;
    default:
        return nullptr;
    }
}

// Colour setters repaint nothing; the new colour shows at the next paint.
void CListCtrl::SetTextColor(COLORREF color)
{
    m_textColor = color;
}

void CListCtrl::SetTextBkColor(COLORREF color)
{
    m_textBkColor = color;
}

void CListCtrl::SetBkColor(COLORREF color)
{
    m_bkColor = color;
}

// A negative index is refused with -1, and one past the end is clamped to an append. The edited
// item and the anchor shift up when at or after the insertion point, so they keep naming the same
// item: with anchor 3, inserting at 2 moves it to 4. The small cell width is reset because the new
// text may be the widest.
int CListCtrl::InsertItem(int index, const QString &text, int image, quintptr param)
{
    if (index < 0)
        return -1;
    index = std::min(index, GetItemCount());
    Item item;
    item.text = text;
    item.image = image;
    item.param = param;
    const bool atEnd = index == GetItemCount();
    m_items.insert(m_items.begin() + index, std::move(item));
    if (m_editItem >= index)
        ++m_editItem;
    if (m_anchor >= index)
        ++m_anchor;
    m_smallWidth = -1;
    // Added at the end, as a listing adds, no item moves: a list of 50,000 is not laid out
    // again for every one.
    LayoutChanged(!atEnd);
    return index;
}

// Editing of the deleted item is cancelled before the erase, so the end-of-edit hook still sees a
// valid index. Later indices shift down and an anchor on the deleted item becomes -1; a pending
// edit is dropped because its index may now name another item.
bool CListCtrl::DeleteItem(int index)
{
    if (!IsValid(index))
        return false;
    if (m_editItem == index)
        CancelEditLabel();
    m_items.erase(m_items.begin() + index);
    if (m_editItem > index)
        --m_editItem;
    if (m_anchor >= index)
        m_anchor = m_anchor == index ? -1 : m_anchor - 1;
    m_pendingEdit = -1;
    m_smallWidth = -1;
    LayoutChanged();
    return true;
}

// Cancels the edit first for the same reason as DeleteItem; every index-holding field is reset.
void CListCtrl::DeleteAllItems()
{
    CancelEditLabel();
    m_items.clear();
    m_anchor = -1;
    m_pendingEdit = -1;
    m_smallWidth = -1;
    LayoutChanged();
}

QString CListCtrl::GetItemText(int index, int column) const
{
    if (!IsValid(index))
        return QString();
    return GetDisplayText(index, column);
}

// Only column 0 holds text here; report painting asks for every column through this method, so
// other columns paint empty.
QString CListCtrl::GetDisplayText(int index, int column) const
{
    if (!IsValid(index) || column != 0)
        return QString();
    return m_items[static_cast<size_t>(index)].text;
}

// Returns true without any redraw when the text is unchanged. In list and small-icon views every
// cell shares the widest text's width, so a new text relays out everything; elsewhere the cell
// size does not depend on the text and only this item is refreshed.
bool CListCtrl::SetItemText(int index, const QString &text)
{
    if (!IsValid(index))
        return false;
    Item &item = m_items[static_cast<size_t>(index)];
    if (item.text == text)
        return true;
    item.text = text;
    item.textWidth = -1;
    m_smallWidth = -1;
    if (GetViewType() == LVS_LIST || GetViewType() == LVS_SMALLICON)
        LayoutChanged();
    else
        Update(index);
    return true;
}

quintptr CListCtrl::GetItemData(int index) const
{
    // An invalid index reads as 0, the same as stored data of 0.
    return IsValid(index) ? m_items[static_cast<size_t>(index)].param : 0;
}

bool CListCtrl::SetItemData(int index, quintptr param)
{
    if (!IsValid(index))
        return false;
    m_items[static_cast<size_t>(index)].param = param;
    return true;
}

int CListCtrl::GetItemImage(int index) const
{
    return IsValid(index) ? m_items[static_cast<size_t>(index)].image : -1;
}

bool CListCtrl::SetItemImage(int index, int image)
{
    if (!IsValid(index))
        return false;
    Item &item = m_items[static_cast<size_t>(index)];
    if (item.image != image) {
        item.image = image;
        Update(index);
    }
    return true;
}

unsigned CListCtrl::GetItemState(int index, unsigned mask) const
{
    return IsValid(index) ? m_items[static_cast<size_t>(index)].state & mask : 0;
}

// An index of -1 applies the change to every item and succeeds even when the list is empty.
bool CListCtrl::SetItemState(int index, unsigned state, unsigned mask)
{
    if (index == -1) {
        for (int i = 0; i < GetItemCount(); ++i)
            ChangeState(i, state, mask);
        return true;
    }
    if (!IsValid(index))
        return false;
    ChangeState(index, state, mask);
    return true;
}

// Precondition: a valid index. Bits inside mask come from state and the rest keep their old value:
// with old SELECTED|FOCUSED, state 0 and mask SELECTED, the result is FOCUSED only. Nested calls
// only clear bits, so they never start further clearing loops. Notification follows storage, hook
// before signal.
void CListCtrl::ChangeState(int index, unsigned state, unsigned mask)
{
    Item &item = m_items[static_cast<size_t>(index)];
    const unsigned old = item.state;
    unsigned wanted = (old & ~mask) | (state & mask);
    if (wanted == old)
        return;
    // One focused item; one selected item in single selection.
    if ((wanted & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (i != index && (m_items[static_cast<size_t>(i)].state & LVIS_FOCUSED))
                ChangeState(i, 0, LVIS_FOCUSED);
        }
    }
    if ((wanted & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (m_style & LVS_SINGLESEL)) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (i != index && (m_items[static_cast<size_t>(i)].state & LVIS_SELECTED))
                ChangeState(i, 0, LVIS_SELECTED);
        }
    }
    // The nested changes may not touch this item, but re-read it to be safe.
    Item &again = m_items[static_cast<size_t>(index)];
    // The wanted value is recomputed from the re-read state so the comparison and the reported old
    // value match what is stored now.
    const unsigned before = again.state;
    wanted = (before & ~mask) | (state & mask);
    if (wanted == before)
        return;
    again.state = wanted;
    Update(index);
    OnItemChanged(index, before, wanted);
    Q_EMIT itemChanged(index, before, wanted);
}

int CListCtrl::GetNextItem(int start, unsigned flags) const
{
    // The search starts after start, so -1 begins at item 0; with flags 0 the next item of any
    // state is returned, and -1 when none qualifies.
    for (int i = std::max(0, start + 1); i < GetItemCount(); ++i) {
        const unsigned state = m_items[static_cast<size_t>(i)].state;
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED))
            continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED))
            continue;
        return i;
    }
    return -1;
}

int CListCtrl::GetSelectedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
        [](const Item &item) { return (item.state & LVIS_SELECTED) != 0; }));
}

// Setting a position marks the item as placed, which icon view honours unless auto-arrange is on;
// other views store it and lay nothing out. The dirty mark is set even while redraw is off, so the
// later SetRedraw(true) rebuilds the extent.
bool CListCtrl::SetItemPosition(int index, const QPoint &point)
{
    if (!IsValid(index))
        return false;
    Item &item = m_items[static_cast<size_t>(index)];
    if (item.hasPosition && item.position == point)
        return true;
    item.position = point;
    item.hasPosition = true;
    if (GetViewType() == LVS_ICON) {
        // An item the extent does not cover yet is merged in when it is next asked for.
        if (index < m_extentItems)
            m_extentDirty = true;
        if (!m_redraw)
            return true;
        UpdateScrollBars();
        viewport()->update();
    }
    return true;
}

// Returns where the item is shown, in viewport coordinates, not the stored position; under
// auto-arrange or outside icon view it is the computed place.
QPoint CListCtrl::GetItemPosition(int index) const
{
    if (!IsValid(index))
        return QPoint();
    return ContentRect(index, LVIR_BOUNDS).topLeft() - ScrollOffset();
}

// Without a created normal image list the cell assumes 32 by 32 pictures; the height adds kIconTop
// and 2, giving 36 for that default.
QSize CListCtrl::IconCellSize() const
{
    const QSize icon = m_normalImages && m_normalImages->IsCreated() ? m_normalImages->ImageSize()
                                                                     : QSize(32, 32);
    return QSize(icon.width() + 2 * kIconInset, icon.height() + kIconTop + 2);
}

int CListCtrl::LineHeight() const
{
    // m_lineHeight is a cache; -1 means unmeasured, and changeEvent resets it on a font change.
    if (m_lineHeight < 0)
        m_lineHeight = fontMetrics().height();
    return m_lineHeight;
}

void CListCtrl::changeEvent(QEvent *event)
{
    // A font change invalidates every measured width and height, so all caches are cleared before
    // relaying out.
    if (event->type() == QEvent::FontChange) {
        m_lineHeight = -1;
        for (Item &item : m_items)
            item.textWidth = -1;
        m_smallWidth = -1;
        LayoutChanged();
    }
    QAbstractScrollArea::changeEvent(event);
}

int CListCtrl::GetRowHeight() const
{
    // A 13-pixel font gives max(16, 13) + 4 = 20 pixels per row.
    return std::max(kSmallIcon, LineHeight()) + 4;
}

int CListCtrl::TextWidth(int index) const
{
    const Item &item = m_items[static_cast<size_t>(index)];
    // A negative textWidth means the cached width is stale.
    if (item.textWidth < 0)
        item.textWidth = fontMetrics().horizontalAdvance(item.text);
    return item.textWidth;
}

int CListCtrl::SmallItemWidth() const
{
    // Scans every item only when stale. A widest text of 100 gives 16 + 10 + 100 = 126; any width
    // of 294 or more yields the 320 cap.
    if (m_smallWidth < 0) {
        int widest = 0;
        for (int i = 0; i < GetItemCount(); ++i)
            widest = std::max(widest, TextWidth(i));
        m_smallWidth = std::min(kMaxSmallWidth, kSmallIcon + 10 + widest);
    }
    return m_smallWidth;
}

// Geometry in content coordinates, before scrolling; the index must be valid. Part LVIR_ICON and
// LVIR_LABEL give those areas, anything else the whole bounds.
QRect CListCtrl::ContentRect(int index, int part) const
{
    const int rowHeight = GetRowHeight();
    switch (GetViewType()) {
    case LVS_ICON: {
        const QSize cell = IconCellSize();
        const int labelHeight = LineHeight() + 4;
        const Item &item = m_items[static_cast<size_t>(index)];
        QPoint origin = item.position;
        // Unplaced items, or all items under auto-arrange, go on a grid filled row by row. With a
        // 36 by 36 cell, line height 13 and viewport width 400: label 17, spacingX 80, spacingY
        // 61, perRow 4; item 5 lands at (82, 63), its icon moves right by extra/2 = 20 to x 102,
        // and its label spans 76 pixels from x 82 at y 99.
        if (!item.hasPosition || (m_style & LVS_AUTOARRANGE)) {
            const int spacingX = std::max(cell.width(), 76) + 4;
            const int spacingY = cell.height() + labelHeight + 8;
            const int perRow = std::max(1, (viewport()->width() - 4) / spacingX);
            origin = QPoint(2 + (index % perRow) * spacingX, 2 + (index / perRow) * spacingY);
            const int extra = spacingX - 4 - cell.width();
            origin.rx() += extra / 2;
            if (part == LVIR_LABEL)
                return QRect(
                    origin.x() - extra / 2, origin.y() + cell.height(), spacingX - 4, labelHeight);
            if (part == LVIR_BOUNDS)
                return QRect(
                    origin.x() - extra / 2, origin.y(), spacingX - 4, cell.height() + labelHeight);
            return QRect(origin, cell);
        }
        // A placed item uses its stored position, and its label is only as wide as the cell.
        if (part == LVIR_ICON)
            return QRect(origin, cell);
        if (part == LVIR_LABEL)
            return QRect(origin.x(), origin.y() + cell.height(), cell.width(), labelHeight);
        return QRect(origin, QSize(cell.width(), cell.height() + labelHeight));
    }
    case LVS_SMALLICON:
    case LVS_LIST: {
        const int width = SmallItemWidth();
        QPoint origin;
        // List view fills columns top to bottom: with viewport height 100 and rows of 20,
        // perColumn is 5 and item 7 sits in column 1, row 2, at (width, 40).
        if (GetViewType() == LVS_LIST) {
            const int perColumn = std::max(1, viewport()->height() / rowHeight);
            origin = QPoint((index / perColumn) * width, (index % perColumn) * rowHeight);
        } else {
            const int perRow = std::max(1, viewport()->width() / width);
            origin = QPoint((index % perRow) * width, (index / perRow) * rowHeight);
        }
        if (part == LVIR_ICON)
            return QRect(origin.x() + 2, origin.y(), kSmallIcon, rowHeight);
        if (part == LVIR_LABEL)
            return QRect(
                origin.x() + kSmallIcon + 4, origin.y(), width - kSmallIcon - 4, rowHeight);
        return QRect(origin, QSize(width, rowHeight));
    }
    default: {
        // Report rows stack by index; the bounds span the sum of the column widths, while icon and
        // label sit in the first column after any state image. With no columns the label width is
        // 0.
        const int y = index * rowHeight;
        int total = 0;
        for (const Column &column : m_columns)
            total += column.width;
        const int first = m_columns.empty() ? total : m_columns.front().width;
        const int stateWidth = m_stateImages ? m_stateImages->ImageSize().width() : 0;
        if (part == LVIR_ICON)
            return QRect(stateWidth + 2, y, kSmallIcon, rowHeight);
        if (part == LVIR_LABEL)
            return QRect(stateWidth + kSmallIcon + 4, y,
                std::max(0, first - stateWidth - kSmallIcon - 4), rowHeight);
        return QRect(0, y, total, rowHeight);
    }
    }
}

QPoint CListCtrl::ScrollOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Viewport coordinates; an empty rectangle for an invalid index.
QRect CListCtrl::GetItemRect(int index, int part) const
{
    if (!IsValid(index))
        return QRect();
    return ContentRect(index, part).translated(-ScrollOffset());
}

// Takes a viewport point. Grid layouts compute the one candidate index arithmetically and then
// test its parts; the icon test comes first, and in report view any point in the row outside the
// icon counts as the label.
int CListCtrl::HitTest(const QPoint &point, unsigned *flags) const
{
    if (flags)
        *flags = LVHT_NOWHERE;
    const QPoint content = point + ScrollOffset();
    const int count = GetItemCount();
    auto answer = [&](int index) {
        if (ContentRect(index, LVIR_ICON).contains(content)) {
            if (flags)
                *flags = LVHT_ONITEMICON;
            return true;
        }
        if (ContentRect(index, LVIR_LABEL).contains(content)
            || (GetViewType() == LVS_REPORT && ContentRect(index, LVIR_BOUNDS).contains(content))) {
            if (flags)
                *flags = LVHT_ONITEMLABEL;
            return true;
        }
        return false;
    };
    const int rowHeight = GetRowHeight();
    switch (GetViewType()) {
    case LVS_REPORT: {
        if (content.y() < 0)
            return -1;
        // With rows of 20, a content y of 45 gives row 2.
        const int index = content.y() / rowHeight;
        return index < count && answer(index) ? index : -1;
    }
    case LVS_LIST: {
        const int perColumn = std::max(1, viewport()->height() / rowHeight);
        // Points below the last whole row, or left of or above the origin, hit nothing; with
        // perColumn 5 and rows of 20, y 105 is rejected.
        if (content.x() < 0 || content.y() < 0 || content.y() >= perColumn * rowHeight)
            return -1;
        const int index = (content.x() / SmallItemWidth()) * perColumn + content.y() / rowHeight;
        return index < count && answer(index) ? index : -1;
    }
    case LVS_SMALLICON: {
        const int width = SmallItemWidth();
        const int perRow = std::max(1, viewport()->width() / width);
        // Points right of the last whole column of the grid hit nothing.
        if (content.x() < 0 || content.y() < 0 || content.x() >= perRow * width)
            return -1;
        const int index = (content.y() / rowHeight) * perRow + content.x() / width;
        return index < count && answer(index) ? index : -1;
    }
    default:
        // Later items are painted over earlier ones.
        for (int i = count - 1; i >= 0; --i) {
            if (answer(i))
                return i;
        }
        return -1;
    }
}

// List view grows only sideways and small-icon only downwards, so each scrolls along a single
// axis; report size is the last row's bounds.
QSize CListCtrl::ContentSize() const
{
    const int count = GetItemCount();
    if (count == 0)
        return QSize(0, 0);
    switch (GetViewType()) {
    case LVS_REPORT: {
        const QRect last = ContentRect(count - 1, LVIR_BOUNDS);
        return QSize(last.width(), last.bottom() + 1);
    }
    case LVS_LIST:
    case LVS_SMALLICON: {
        const QRect last = ContentRect(count - 1, LVIR_BOUNDS);
        if (GetViewType() == LVS_LIST)
            return QSize(last.right() + 1, 0);
        return QSize(0, last.bottom() + 1);
    }
    default:
        // The icon extent is a running union: a dirty flag, or fewer items than were merged,
        // forces a rebuild from zero; otherwise only items from m_extentItems on are merged, so
        // appends cost only the new items.
        if (m_extentDirty || m_extentItems > count) {
            m_extent = QSize(0, 0);
            m_extentItems = 0;
            m_extentDirty = false;
        }
        if (m_extentItems < count) {
            QRect all(QPoint(0, 0), m_extent);
            for (int i = m_extentItems; i < count; ++i)
                all |= ContentRect(i, LVIR_BOUNDS);
            m_extent = QSize(std::max(0, all.right() + 1), std::max(0, all.bottom() + 1));
            m_extentItems = count;
        }
        return m_extent;
    }
}

// Ranges end where the content's last pixel meets the viewport edge: content height 1000 in a view
// of 300 scrolls 0 to 700.
void CListCtrl::UpdateScrollBars()
{
    const QSize content = ContentSize();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    // Report view scrolls one row per arrow step.
    if (GetViewType() == LVS_REPORT)
        verticalScrollBar()->setSingleStep(GetRowHeight());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    SyncHeader();
}

void CListCtrl::SetRedraw(bool redraw)
{
    // While off, LayoutChanged and RedrawItems return at once, but the extent's dirty mark is
    // still collected.
    m_redraw = redraw;
    // What moved meanwhile said so when it moved.
    if (redraw)
        LayoutChanged(false);
}

// With itemsMoved the icon extent is rebuilt at the next ContentSize; without it, only items
// beyond the cached count are merged. An open editor is moved to follow its label.
void CListCtrl::LayoutChanged(bool itemsMoved)
{
    if (itemsMoved)
        m_extentDirty = true;
    if (!m_redraw)
        return;
    UpdateScrollBars();
    if (m_editor && IsValid(m_editItem))
        m_editor->setGeometry(EditorGeometry(m_editItem));
    viewport()->update();
}

// Report view reserves a top margin of the header's height and puts the header in that margin just
// above the viewport; other views drop the margin and hide it. Callers relay out afterwards,
// because the margin changes the viewport size the layouts use.
void CListCtrl::PlaceHeader()
{
    const bool report = GetViewType() == LVS_REPORT;
    const int height = report ? m_header->sizeHint().height() : 0;
    setViewportMargins(0, height, 0, 0);
    if (report) {
        const QRect area = viewport()->geometry();
        m_header->setGeometry(area.x(), area.y() - height, area.width(), height);
        m_header->show();
    } else {
        m_header->hide();
    }
}

void CListCtrl::SyncHeader()
{
    // The header is offset by the horizontal scroll so columns stay over their cells.
    if (m_header->isVisible())
        m_header->setOffset(horizontalScrollBar()->value());
}

int CListCtrl::GetHeaderHeight() const
{
    return GetViewType() == LVS_REPORT ? m_header->height() : 0;
}

int CListCtrl::InsertColumn(int column, const QString &heading, int format, int width)
{
    // Out-of-range positions clamp: -3 prepends and a position past the end appends; m_columns and
    // the header model stay in step index for index.
    column = std::clamp(column, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + column, Column {heading, format, width});
    m_headerModel->insertColumn(column);
    m_headerModel->setHeaderData(column, Qt::Horizontal, heading);
    m_headerModel->setHeaderData(
        column, Qt::Horizontal, int(AlignmentOf(format) | Qt::AlignVCenter), Qt::TextAlignmentRole);
    m_header->resizeSection(column, width);
    PlaceHeader();
    LayoutChanged();
    return column;
}

int CListCtrl::GetColumnWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    return m_columns[static_cast<size_t>(column)].width;
}

bool CListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    // m_columns is set directly as well, so it holds the width whether or not the header reports a
    // resize.
    m_header->resizeSection(column, width);
    m_columns[static_cast<size_t>(column)].width = width;
    LayoutChanged();
    return true;
}

int CListCtrl::GetColumnFormat(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return LVCFMT_LEFT;
    return m_columns[static_cast<size_t>(column)].format;
}

int CListCtrl::GetTopIndex() const
{
    // Report view: the row at the top of the scroll; list view: the first item of the leftmost
    // visible column, so a scroll of 252 with width 126 and perColumn 5 gives 10; other views 0.
    if (GetViewType() == LVS_REPORT)
        return std::min(GetItemCount(), verticalScrollBar()->value() / GetRowHeight());
    if (GetViewType() == LVS_LIST) {
        const int perColumn = std::max(1, viewport()->height() / GetRowHeight());
        return std::min(
            GetItemCount(), horizontalScrollBar()->value() / SmallItemWidth() * perColumn);
    }
    return 0;
}

int CListCtrl::GetCountPerPage() const
{
    // Only whole rows count, at least one: a viewport 110 high with rows of 20 holds 5; list view
    // multiplies by the whole columns that fit.
    const int rows = std::max(1, viewport()->height() / GetRowHeight());
    if (GetViewType() == LVS_LIST)
        return rows * std::max(1, viewport()->width() / SmallItemWidth());
    return rows;
}

// Scrolls no more than needed. Left and top are checked last, so an item larger than the view
// shows its top-left corner; with v at 0, view height 300 and bounds from 380 to 399, v becomes
// 100.
bool CListCtrl::EnsureVisible(int index)
{
    if (!IsValid(index))
        return false;
    const QRect rect = ContentRect(index, LVIR_BOUNDS);
    const QSize view = viewport()->size();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    if (rect.right() >= h->value() + view.width())
        h->setValue(rect.right() + 1 - view.width());
    if (rect.left() < h->value())
        h->setValue(rect.left());
    if (rect.bottom() >= v->value() + view.height())
        v->setValue(rect.bottom() + 1 - view.height());
    if (rect.top() < v->value())
        v->setValue(rect.top());
    return true;
}

void CListCtrl::RedrawItems(int first, int last)
{
    if (!m_redraw)
        return;
    // The range is clamped to existing items; more than 65 items repaint the whole viewport
    // instead of one rectangle each, each grown by 2 pixels on every side.
    first = std::max(first, 0);
    last = std::min(last, GetItemCount() - 1);
    if (first > last)
        return;
    if (last - first > 64) {
        viewport()->update();
        return;
    }
    for (int i = first; i <= last; ++i)
        viewport()->update(GetItemRect(i, LVIR_BOUNDS).adjusted(-2, -2, 2, 2));
}

void CListCtrl::SortItems(const std::function<int(quintptr, quintptr)> &compare)
{
    // An empty comparator does nothing. The edit is cancelled because indices change; items whose
    // compare returns 0 keep their order, and the anchor and pending edit are dropped for the same
    // reason.
    if (!compare)
        return;
    CancelEditLabel();
    std::stable_sort(m_items.begin(), m_items.end(),
        [&compare](const Item &a, const Item &b) { return compare(a.param, b.param) < 0; });
    // Positions belong to places, not to items: sorting rearranges.
    for (Item &item : m_items)
        item.hasPosition = false;
    m_anchor = -1;
    m_pendingEdit = -1;
    LayoutChanged();
}

// ---- label editing ----

QLineEdit *CListCtrl::EditLabel(int index)
{
    // Editing needs LVS_EDITLABELS and a valid item; any running edit is cancelled first.
    if (!(m_style & LVS_EDITLABELS) || !IsValid(index))
        return nullptr;
    CancelEditLabel();
    EnsureVisible(index);
    m_editItem = index;
    auto *editor = new QLineEdit(viewport());
    // m_editor is set before EditorGeometry so the geometry uses the editor's own preferred
    // height.
    m_editor = editor;
    editor->setText(m_items[static_cast<size_t>(index)].text);
    editor->setGeometry(EditorGeometry(index));
    editor->installEventFilter(this);
    // A refused edit is discarded without OnEndLabelEdit or labelEditEnded.
    if (!OnBeginLabelEdit(index)) {
        m_editItem = -1;
        m_editor = nullptr;
        delete editor;
        return nullptr;
    }
    connect(editor, &QLineEdit::returnPressed, this, [this] { EndEdit(true); });
    editor->selectAll();
    editor->show();
    editor->setFocus();
    return editor;
}

QRect CListCtrl::EditorGeometry(int index) const
{
    // The label grows to at least 100 wide and the editor's preferred height: a 76 by 17 label at
    // (82, 99) with a hint of 22 becomes 100 by 22 at the same place.
    const QRect label = GetItemRect(index, LVIR_LABEL);
    const int wanted = m_editor ? m_editor->sizeHint().height() : label.height();
    QRect rect(
        label.topLeft(), QSize(std::max(label.width(), 100), std::max(label.height(), wanted)));
    const QRect area = viewport()->rect();
    if (!label.intersects(area))
        return rect; // scrolled away: it follows its label
    // In view, the editor stays wholly inside the viewport, where the scroll bar and the edges
    // hide nothing of what is typed: no taller than the room under the label, then moved in.
    rect.setHeight(
        std::min(rect.height(), std::max(label.height(), area.bottom() + 1 - label.top())));
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    // Top is adjusted last, so when the editor is taller than the viewport its top edge stays
    // visible.
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

void CListCtrl::CancelEditLabel()
{
    if (m_editor)
        EndEdit(false);
}

void CListCtrl::EndEdit(bool commit)
{
    // m_ending blocks a nested EndEdit while this one runs its hooks.
    if (!m_editor || m_ending)
        return;
    m_ending = true;
    QLineEdit *editor = m_editor;
    const int index = m_editItem;
    const QString text = editor->text();
    // Editor fields are cleared before any hook runs, so a hook may start a new edit.
    m_editor = nullptr;
    m_editItem = -1;
    editor->removeEventFilter(this);
    // Asked before hiding: a hidden editor has already handed the focus on to the next widget.
    const bool hadFocus = hasFocus() || editor->hasFocus();
    editor->hide();
    // Deleted later because EndEdit can run from inside the editor's own signal or event handler.
    editor->deleteLater();
    if (hadFocus)
        setFocus();
    // Invalid when the edited item went away; then no hook or signal fires. The signal's third
    // argument is true for a cancel.
    if (IsValid(index)) {
        OnEndLabelEdit(index, commit ? &text : nullptr);
        Q_EMIT labelEditEnded(index, text, !commit);
    }
    m_ending = false;
}

bool CListCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape ends the edit; it must not reach an accelerator of the window first.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                EndEdit(false);
                return true;
            }
            // The Return that ends the edit is the edit's: the list never sees it as its own.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                EndEdit(true);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Focus leaving the editor keeps the typed text.
            EndEdit(true);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The default allows every edit.
bool CListCtrl::OnBeginLabelEdit(int)
{
    return true;
}

// A null text means the edit was cancelled, so the item keeps its text.
void CListCtrl::OnEndLabelEdit(int index, const QString *text)
{
    if (text)
        SetItemText(index, *text);
}

void CListCtrl::OnItemChanged(int, unsigned, unsigned) { }

void CListCtrl::OnColumnClick(int) { }

// ---- painting ----

bool CListCtrl::HasFocusState() const
{
    // A focused editor counts as list focus, so the selection stays highlighted during an edit.
    return hasFocus() || (m_editor && m_editor->hasFocus());
}

void CListCtrl::paintEvent(QPaintEvent *event)
{
    OnPaint(event);
}

// Virtual hook; the default paints the standard way.
void CListCtrl::OnPaint(QPaintEvent *event)
{
    DefaultPaint(event);
}

void CListCtrl::EraseBackground(QPainter &painter, const QRect &rect)
{
    painter.fillRect(rect, ToQColor(m_bkColor));
}

// Fills the update rectangle, paints only items whose bounds touch it, then draws the overlay last
// so it lies on top.
void CListCtrl::DefaultPaint(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect update = event->rect();
    EraseBackground(painter, update);
    painter.setFont(font());
    const int count = GetItemCount();
    if (count > 0) {
        // Only the items that can touch the update area.
        const QPoint offset = ScrollOffset();
        const QRect area = update.translated(offset);
        int first = 0;
        int last = count - 1;
        const int rowHeight = GetRowHeight();
        // Report rows from 45 to 130 with rows of 20 give items 2 to 6. List view picks whole
        // columns: left 130 and right 260 with width 126 and perColumn 5 give items 5 to 14. Icon
        // view tests every item.
        if (GetViewType() == LVS_REPORT) {
            first = std::max(0, area.top() / rowHeight);
            last = std::min(count - 1, area.bottom() / rowHeight);
        } else if (GetViewType() == LVS_LIST) {
            const int perColumn = std::max(1, viewport()->height() / rowHeight);
            const int width = SmallItemWidth();
            first = std::max(0, area.left() / width) * perColumn;
            last = std::min(count - 1, (area.right() / width + 1) * perColumn - 1);
        } else if (GetViewType() == LVS_SMALLICON) {
            const int perRow = std::max(1, viewport()->width() / SmallItemWidth());
            first = std::max(0, area.top() / rowHeight) * perRow;
            last = std::min(count - 1, (area.bottom() / rowHeight + 1) * perRow - 1);
        }
        for (int i = first; i <= last; ++i) {
            const QRect bounds = ContentRect(i, LVIR_BOUNDS);
            if (!bounds.intersects(area))
                continue;
            // Owner-drawn report rows get their bounds in viewport coordinates.
            if (GetViewType() == LVS_REPORT && (m_style & LVS_OWNERDRAWFIXED))
                DrawItem(painter, i, bounds.translated(-offset));
            else
                DrawDefaultItem(painter, i);
        }
    }
    PaintOverlay(painter, update);
}

void CListCtrl::DrawDefaultItem(QPainter &painter, int index)
{
    const Item &item = m_items[static_cast<size_t>(index)];
    // A selection shows when the list has focus or LVS_SHOWSELALWAYS is set; drop highlighting
    // shows always.
    const bool selected = (item.state & (LVIS_SELECTED | LVIS_DROPHILITED))
        && (HasFocusState() || (m_style & LVS_SHOWSELALWAYS) || (item.state & LVIS_DROPHILITED));
    // Pictures are tinted only while the list has the focus.
    const bool tint = selected && HasFocusState();
    const QColor highlight = ToQColor(GetSysColor(COLOR_HIGHLIGHT));
    const QColor highlightText = ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    const QRect iconRect = GetItemRect(index, LVIR_ICON);
    const QRect label = GetItemRect(index, LVIR_LABEL);
    const bool editing = index == m_editItem;
    const QFontMetrics metrics = painter.fontMetrics();

    if (GetViewType() == LVS_ICON) {
        if (m_normalImages) {
            // The picture is centred across the cell and set kIconTop below its top.
            m_normalImages->Draw(painter, item.image,
                QPoint(iconRect.x() + (iconRect.width() - m_normalImages->ImageSize().width()) / 2,
                    iconRect.y() + kIconTop),
                tint, highlight);
        }
        // The label being edited is not painted, so it cannot show through the editor. The text is
        // elided to the label width less 4, and its band is centred and as wide as the text plus
        // 4.
        if (!editing && !item.text.isEmpty()) {
            const QString text = metrics.elidedText(item.text, Qt::ElideRight, label.width() - 4);
            const int width = metrics.horizontalAdvance(text) + 4;
            const QRect band(
                label.x() + (label.width() - width) / 2, label.y(), width, label.height());
            painter.fillRect(band, selected ? highlight : ToQColor(m_textBkColor));
            painter.setPen(selected ? highlightText : ToQColor(m_textColor));
            painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    } else {
        if (m_smallImages) {
            const QSize size = m_smallImages->ImageSize();
            // The small picture is centred vertically in its row.
            m_smallImages->Draw(painter, item.image,
                QPoint(iconRect.x(), iconRect.y() + (iconRect.height() - size.height()) / 2),
                selected, highlight);
        }
        int labelWidth = label.width();
        if (GetViewType() == LVS_REPORT && !m_columns.empty())
            labelWidth = m_columns.front().width - (label.left() + ScrollOffset().x());
        const QString text
            = metrics.elidedText(GetDisplayText(index, 0), Qt::ElideRight, labelWidth - 4);
        if (!editing) {
            const int width
                = GetViewType() == LVS_REPORT ? labelWidth : metrics.horizontalAdvance(text) + 4;
            const QRect band(label.x(), label.y(), width, label.height());
            if (selected)
                painter.fillRect(band, highlight);
            painter.setPen(selected ? highlightText : ToQColor(m_textColor));
            painter.drawText(band.adjusted(2, 0, 0, 0),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        if (GetViewType() == LVS_REPORT) {
            painter.setPen(ToQColor(m_textColor));
            // Cells start at minus the horizontal scroll so they line up under the header; columns
            // after the first get 6 pixels of padding on each side and their own alignment.
            int x = -ScrollOffset().x();
            for (int column = 0; column < GetColumnCount(); ++column) {
                const int width = m_columns[static_cast<size_t>(column)].width;
                if (column > 0) {
                    const QRect cell(x + 6, label.y(), width - 12, label.height());
                    painter.drawText(cell,
                        AlignmentOf(GetColumnFormat(column)) | Qt::AlignVCenter
                            | Qt::TextSingleLine,
                        metrics.elidedText(
                            GetDisplayText(index, column), Qt::ElideRight, cell.width()));
                }
                x += width;
            }
        }
    }
    // The dotted focus frame needs the list itself focused, not the editor.
    if ((item.state & LVIS_FOCUSED) && hasFocus()) {
        painter.save();
        painter.setPen(QPen(ToQColor(m_textColor), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(GetItemRect(index, LVIR_LABEL).adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

// Virtual hook for owner-drawn rows; the default ignores the rectangle.
void CListCtrl::DrawItem(QPainter &painter, int index, const QRect &)
{
    DrawDefaultItem(painter, index);
}

// Virtual hook painted after all items; empty by default.
void CListCtrl::PaintOverlay(QPainter &, const QRect &) { }

void CListCtrl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The header is placed first, since grid layouts depend on the resulting viewport size.
    PlaceHeader();
    LayoutChanged();
}

void CListCtrl::scrollContentsBy(int, int)
{
    // Painting derives from the scroll bar values, so the whole viewport is repainted rather than
    // shifted by the deltas.
    SyncHeader();
    if (m_editor && IsValid(m_editItem))
        m_editor->setGeometry(EditorGeometry(m_editItem));
    viewport()->update();
}

// ---- input ----

void CListCtrl::SelectOnly(int index)
{
    // Other items lose selection before this one gains selection and focus; an invalid index only
    // clears the selection.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (i != index && (m_items[static_cast<size_t>(i)].state & LVIS_SELECTED))
            ChangeState(i, 0, LVIS_SELECTED);
    }
    if (IsValid(index))
        ChangeState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CListCtrl::mousePressEvent(QMouseEvent *event)
{
    // Any running edit is committed before the click is handled.
    if (m_editor)
        EndEdit(true);
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    unsigned flags = 0;
    const int index = HitTest(event->position().toPoint(), &flags);
    // Read before any change, so a click on the already focused selected item is recognised as a
    // second click.
    const bool wasSelected
        = IsValid(index) && GetItemState(index, LVIS_SELECTED) && GetItemState(index, LVIS_FOCUSED);
    const bool multi = !(m_style & LVS_SINGLESEL);
    if (!IsValid(index)) {
        // A click on empty space clears the selection unless Ctrl is held in multiple selection.
        if (!(multi && (event->modifiers() & Qt::ControlModifier)))
            SetItemState(-1, 0, LVIS_SELECTED);
        return;
    }
    if (multi && (event->modifiers() & Qt::ControlModifier)) {
        ChangeState(index, GetItemState(index, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        ChangeState(index, LVIS_FOCUSED, LVIS_FOCUSED);
        m_anchor = index;
    } else if (multi && (event->modifiers() & Qt::ShiftModifier) && IsValid(m_anchor)) {
        // Shift selects anchor through clicked item and clears the rest, leaving the anchor in
        // place: anchor 3 and a click on 7 select 3 to 7.
        const int low = std::min(m_anchor, index);
        const int high = std::max(m_anchor, index);
        for (int i = 0; i < GetItemCount(); ++i)
            ChangeState(i, (i >= low && i <= high) ? unsigned(LVIS_SELECTED) : 0u, LVIS_SELECTED);
        ChangeState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(index);
        m_anchor = index;
    }
    // A second click on the label of the chosen item edits it, unless a double click follows.
    if (event->button() == Qt::LeftButton && wasSelected && (flags & LVHT_ONITEMLABEL)
        && (m_style & LVS_EDITLABELS)) {
        m_pendingEdit = index;
        // A double click clears m_pendingEdit before the interval elapses, and deletion or sorting
        // does the same, so the timer then starts nothing.
        QTimer::singleShot(QApplication::doubleClickInterval(), this, [this, index] {
            if (m_pendingEdit == index && IsValid(index))
                EditLabel(index);
            m_pendingEdit = -1;
        });
    }
}

void CListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pendingEdit = -1;
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// Returns -1 for an empty list and 0 when no valid item holds focus; Home and End go to either
// end.
int CListCtrl::NeighbourItem(int from, int key) const
{
    const int count = GetItemCount();
    if (count == 0)
        return -1;
    if (!IsValid(from))
        return 0;
    switch (key) {
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        break;
    }
    // Report view moves by index, clamped to the list, with a page of GetCountPerPage items.
    if (GetViewType() == LVS_REPORT) {
        const int page = GetCountPerPage();
        switch (key) {
        case Qt::Key_Up:
            return std::max(0, from - 1);
        case Qt::Key_Down:
            return std::min(count - 1, from + 1);
        case Qt::Key_PageUp:
            return std::max(0, from - page);
        case Qt::Key_PageDown:
            return std::min(count - 1, from + page);
        default:
            return from;
        }
    }
    // The nearest item whose centre lies in the key's direction.
    const QPoint centre = ContentRect(from, LVIR_BOUNDS).center();
    const bool paging = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const int pageSize = viewport()->height();
    int best = from;
    long long bestScore = -1;
    for (int i = 0; i < count; ++i) {
        if (i == from)
            continue;
        const QPoint other = ContentRect(i, LVIR_BOUNDS).center();
        const int dx = other.x() - centre.x();
        const int dy = other.y() - centre.y();
        bool ahead = false;
        long long score = 0;
        switch (key) {
        case Qt::Key_Left:
            // An item counts as ahead when its sideways offset is less than its forward offset
            // plus 8.
            ahead = dx < 0 && std::abs(dy) < std::abs(dx) + 8;
            break;
        case Qt::Key_Right:
            ahead = dx > 0 && std::abs(dy) < std::abs(dx) + 8;
            break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            ahead = dy < 0 && std::abs(dx) < std::abs(dy) + 8;
            break;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            ahead = dy > 0 && std::abs(dx) < std::abs(dy) + 8;
            break;
        default:
            return from;
        }
        if (!ahead)
            continue;
        // Paging favours items about one viewport height away, with sideways distance breaking
        // ties.
        if (paging) // as far as one page goes
            score = std::abs(std::abs(dy) - pageSize) * 4LL + std::abs(dx);
        else
            score = 1LL * dx * dx + 4LL * dy * dy;
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void CListCtrl::MoveFocus(int index, Qt::KeyboardModifiers modifiers)
{
    if (!IsValid(index))
        return;
    const bool multi = !(m_style & LVS_SINGLESEL);
    // Shift selects anchor to index; Ctrl moves only the focus and leaves the selection; otherwise
    // the item alone is selected and becomes the anchor.
    if (multi && (modifiers & Qt::ShiftModifier) && IsValid(m_anchor)) {
        const int low = std::min(m_anchor, index);
        const int high = std::max(m_anchor, index);
        for (int i = 0; i < GetItemCount(); ++i)
            ChangeState(i, (i >= low && i <= high) ? unsigned(LVIS_SELECTED) : 0u, LVIS_SELECTED);
        ChangeState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (multi && (modifiers & Qt::ControlModifier)) {
        ChangeState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(index);
        m_anchor = index;
    }
    // Whatever changed, the new item is scrolled into view.
    EnsureVisible(index);
}

void CListCtrl::keyPressEvent(QKeyEvent *event)
{
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Movement starts at the focused item, else the first selected one, else lands on item 0;
        // with no items MoveFocus ignores the invalid index.
        int from = focused;
        if (!IsValid(from))
            from = GetNextItem(-1, LVNI_SELECTED);
        const int next = IsValid(from) ? NeighbourItem(from, event->key()) : 0;
        MoveFocus(next, event->modifiers());
        // Navigation keys are consumed even when nothing moves, so they never reach the parent.
        event->accept();
        return;
    }
    case Qt::Key_F2:
        if (IsValid(focused))
            EditLabel(focused);
        event->accept();
        return;
    case Qt::Key_Space:
        // Ctrl+Space toggles the focused item in multiple selection; plain Space only selects it.
        if (IsValid(focused) && !(m_style & LVS_SINGLESEL)
            && (event->modifiers() & Qt::ControlModifier))
            ChangeState(
                focused, GetItemState(focused, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        else if (IsValid(focused))
            ChangeState(focused, LVIS_SELECTED, LVIS_SELECTED);
        event->accept();
        return;
    case Qt::Key_A:
        // Ctrl+A selects every item in multiple selection; otherwise A passes on to the base
        // class.
        if (!(m_style & LVS_SINGLESEL) && (event->modifiers() & Qt::ControlModifier)) {
            SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
