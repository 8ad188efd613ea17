/*
 * A report list that paints every row itself. DrawItem fills the row from the label's left edge,
 * to the viewport's right edge when m_selectToClientEdge is set, then draws the state and small
 * images, the first column's text shortened to the label and each further column's text shortened
 * to its width. The colour setters keep their own copy of each colour for that painting besides
 * passing it on. Focus changes repaint the focused and selected rows so that their highlight
 * follows the focus.
 */
#include "panes/browser/listviewex.h"

#include "platform/imagelist.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

CListViewEx::CListViewEx(QWidget *parent)
    : CListCtrl(parent)
    , m_textColor(GetSysColor(COLOR_WINDOWTEXT))
    , m_textBackColor(GetSysColor(COLOR_WINDOW))
    , m_backColor(GetSysColor(COLOR_WINDOW))
{ }

void CListViewEx::PreCreateWindow()
{
    // The type bits are cleared before report and owner-draw are set, so any earlier view type is
    // replaced.
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_OWNERDRAWFIXED);
    m_fullRowSelect = true;
}

QString CListViewEx::ShortenToWidth(
    const QFontMetrics &metrics, const QString &text, int width, int offset)
{
    if (text.isEmpty())
        return text;
    // Example with 10 px characters, "..." 9 px wide, width 50 and offset 4: "abcdef" needs 64, so
    // the loop below tries lengths 5 (63) and 4 (53) and stops at 3 (43), giving "abc...".
    if (offset + metrics.horizontalAdvance(text) <= width)
        return text;
    static const QString dots = QStringLiteral("...");
    const int dotsWidth = metrics.horizontalAdvance(dots);
    // The whole text is already known not to fit, so the search starts one character short.
    qsizetype length = text.size() - 1;
    // One character is never cut.
    while (length > 1 && metrics.horizontalAdvance(text.left(length)) + offset + dotsWidth > width)
        --length;
    // A one-character text starts the loop at length 0; the max keeps that character.
    return text.left(std::max<qsizetype>(length, 1)) + dots;
}

void CListViewEx::SetStateImageList(const CImageList *list)
{
    // Zero without a created list; DrawItem uses it both to skip the state image and to narrow the
    // first column's text.
    m_stateImageWidth = list && list->IsCreated() ? list->ImageSize().width() : 0;
    SetImageList(list, LVSIL_STATE);
}

void CListViewEx::SetListTextColor(COLORREF color)
{
    m_textColor = color;
    SetTextColor(color);
}

void CListViewEx::SetListTextBkColor(COLORREF color)
{
    m_textBackColor = color;
    SetTextBkColor(color);
}

void CListViewEx::SetListBkColor(COLORREF color)
{
    m_backColor = color;
    SetBkColor(color);
}

void CListViewEx::resizeEvent(QResizeEvent *event)
{
    m_clientWidth = viewport()->width();
    CListCtrl::resizeEvent(event);
    // Read again after the base handling so that the value matches the viewport as that handling
    // leaves it.
    m_clientWidth = viewport()->width();
}

void CListViewEx::DrawItem(QPainter &painter, int index, const QRect &bounds)
{
    const unsigned state = GetItemState(index, ~0u);
    // A drop target is always highlighted; a selected row is highlighted only while the list has
    // focus or keeps its selection shown.
    const bool highlighted = (state & LVIS_DROPHILITED)
        || ((state & LVIS_SELECTED) && (HasFocusState() || (GetStyle() & LVS_SHOWSELALWAYS)));
    const QRect label = GetItemRect(index, LVIR_LABEL);
    const QRect icon = GetItemRect(index, LVIR_ICON);
    // The row starts at the label, so the area left of it is not filled.
    QRect row(label.left(), bounds.top(), bounds.right() - label.left() + 1, bounds.height());
    if (m_selectToClientEdge)
        row.setRight(std::max(row.right(), m_clientWidth - 1));
    const QColor highlight = ToQColor(GetSysColor(COLOR_HIGHLIGHT));
    painter.fillRect(row, highlighted ? highlight : ToQColor(m_textBackColor));
    painter.setPen(
        highlighted ? ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)) : ToQColor(m_textColor));

    const CImageList *stateImages = GetImageList(LVSIL_STATE);
    if (stateImages && m_stateImageWidth > 0)
        stateImages->Draw(painter, int((state >> 12) & 0xF) - 1, bounds.topLeft());
    if (const CImageList *small = GetImageList(LVSIL_SMALL)) {
        const bool cut = (state & LVIS_CUT) != 0;
        // The icon is centred vertically and drawn blended with the highlight when the row is
        // highlighted or cut.
        small->Draw(painter, GetItemImage(index),
            QPoint(icon.left(), icon.top() + (icon.height() - small->ImageSize().height()) / 2),
            highlighted || cut, highlighted ? highlight : ToQColor(m_backColor));
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    const QString first
        = ShortenToWidth(metrics, GetDisplayText(index, 0), label.width() - m_stateImageWidth, 4);
    painter.drawText(label.adjusted(2, 0, 0, 0), Qt::AlignLeft | flags, first);

    // Columns from 1 on are laid out one after another from the right end of column 0.
    int x = bounds.left() + GetColumnWidth(0);
    for (int column = 1; column < GetColumnCount(); ++column) {
        const int width = GetColumnWidth(column);
        // The text is cut to 259 characters before it is measured.
        const QString text = GetDisplayText(index, column).left(259);
        const QString shown = ShortenToWidth(metrics, text, width, 12);
        Qt::Alignment align = Qt::AlignLeft;
        // Shortened text stays left-aligned so that its "..." ends the cell.
        if (shown == text) {
            if (GetColumnFormat(column) == LVCFMT_RIGHT)
                align = Qt::AlignRight;
            else if (GetColumnFormat(column) == LVCFMT_CENTER)
                align = Qt::AlignHCenter;
        }
        painter.drawText(
            QRect(x + 6, bounds.top(), width - 12, bounds.height()), align | flags, shown);
        x += width;
    }
    if ((state & LVIS_FOCUSED) && hasFocus()) {
        painter.save();
        // The dotted focus frame takes the pen already set, the highlight text or the list's text
        // colour.
        painter.setPen(QPen(painter.pen().color(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(row.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void CListViewEx::RepaintSelectionRows()
{
    if (GetViewType() != LVS_REPORT || !m_fullRowSelect)
        return;
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    if (focused >= 0)
        Update(focused);
    // With the selection always shown, selected rows look the same with or without focus, so only
    // the focused row needs a repaint.
    if (!(GetStyle() & LVS_SHOWSELALWAYS)) {
        for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
            Update(i);
    }
}

void CListViewEx::focusInEvent(QFocusEvent *event)
{
    CListCtrl::focusInEvent(event);
    RepaintSelectionRows();
}

void CListViewEx::focusOutEvent(QFocusEvent *event)
{
    CListCtrl::focusOutEvent(event);
    // The label editor is the list's own child: no repaint for it.
    if (GetEditControl() && GetEditControl()->hasFocus())
        return;
    RepaintSelectionRows();
}
