#pragma once

#include "platform/colorref.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class CImageList;
class QHeaderView;
class QStandardItemModel;

// List view types (the low bits of the style) and style flags.
enum : unsigned {
    LVS_ICON = 0x0000,
    LVS_REPORT = 0x0001,
    LVS_SMALLICON = 0x0002,
    LVS_LIST = 0x0003,
    LVS_TYPEMASK = 0x0003,
    LVS_SINGLESEL = 0x0004,
    LVS_SHOWSELALWAYS = 0x0008,
    LVS_SHAREIMAGELISTS = 0x0040,
    LVS_NOLABELWRAP = 0x0080,
    LVS_AUTOARRANGE = 0x0100,
    LVS_EDITLABELS = 0x0200,
    LVS_OWNERDRAWFIXED = 0x0400,
};

// Item states.
enum : unsigned {
    LVIS_FOCUSED = 0x0001,
    LVIS_SELECTED = 0x0002,
    LVIS_CUT = 0x0004,
    LVIS_DROPHILITED = 0x0008,
};

// GetNextItem flags.
enum : unsigned { LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2 };
// GetItemRect parts.
enum { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };
// Hit-test answers.
enum : unsigned {
    LVHT_NOWHERE = 0x0001,
    LVHT_ONITEMICON = 0x0002,
    LVHT_ONITEMLABEL = 0x0004,
    LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL,
};
// Image lists.
enum { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
// Column alignment.
enum { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

// A list that paints itself: icon, small-icon, list and report modes; items with text, image
// index, state and a pointer-sized parameter; explicit positions in icon mode; in-place label
// editing; sorting by comparator. Only the visible items are painted, and no item has a widget
// of its own, so ten thousand items stay cheap. Coordinates given and returned are the
// viewport's.
class CListCtrl : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit CListCtrl(QWidget *parent = nullptr);
    ~CListCtrl() override;

    unsigned GetStyle() const { return m_style; }
    void ModifyStyle(unsigned remove, unsigned add);
    unsigned GetViewType() const { return m_style & LVS_TYPEMASK; }

    void SetImageList(const CImageList *list, int which);
    const CImageList *GetImageList(int which) const;

    void SetTextColor(COLORREF color);
    void SetTextBkColor(COLORREF color);
    void SetBkColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetTextBkColor() const { return m_textBkColor; }
    COLORREF GetBkColor() const { return m_bkColor; }

    // Items. An index beyond the end inserts at the end; returns the new index or -1.
    int InsertItem(int index, const QString &text, int image = -1, quintptr param = 0);
    bool DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }

    QString GetItemText(int index, int column = 0) const;
    bool SetItemText(int index, const QString &text);
    quintptr GetItemData(int index) const;
    bool SetItemData(int index, quintptr param);
    int GetItemImage(int index) const;
    bool SetItemImage(int index, int image);
    unsigned GetItemState(int index, unsigned mask) const;
    // Index -1 changes every item.
    bool SetItemState(int index, unsigned state, unsigned mask);
    // The next item after start (-1: from the first) that has the flags' states.
    int GetNextItem(int start, unsigned flags) const;
    int GetSelectedCount() const;

    // Icon mode: how far right of an item's corner its picture is drawn; as much is left
    // right of the picture.
    static constexpr int kIconInset = 8;
    // Icon mode: the item's top-left corner.
    bool SetItemPosition(int index, const QPoint &point);
    QPoint GetItemPosition(int index) const;
    QRect GetItemRect(int index, int part) const;
    int HitTest(const QPoint &point, unsigned *flags = nullptr) const;
    bool EnsureVisible(int index);
    // Report and list modes: the first visible row, and how many rows fit.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    void RedrawItems(int first, int last);
    void Update(int index) { RedrawItems(index, index); }

    // Off: changes only mark the layout stale (many insertions); on again lays out once.
    void SetRedraw(bool redraw);

    // Stable sort of the items by their parameters; states travel with the items.
    void SortItems(const std::function<int(quintptr, quintptr)> &compare);

    // Report columns.
    int InsertColumn(int column, const QString &heading, int format, int width);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    int GetColumnFormat(int column) const;
    int GetHeaderHeight() const;
    QHeaderView *Header() const { return m_header; }
    int GetRowHeight() const;

    // In-place editing of an item's label; null when editing is off or refused.
    QLineEdit *EditLabel(int index);
    QLineEdit *GetEditControl() const { return m_editor; }
    int EditingItem() const { return m_editItem; }
    void CancelEditLabel();
    // Forgets an edit a second click asked for (a drag started from the label instead).
    void CancelPendingEdit() { m_pendingEdit = -1; }

    // The text of a column of an item (column 0: the item's text); the report mode and
    // GetItemText ask here, so a subclass can supply the texts it computes.
    virtual QString GetDisplayText(int index, int column) const;

Q_SIGNALS:
    void itemChanged(int index, unsigned oldState, unsigned newState);
    void columnClicked(int column);
    void labelEditEnded(int index, const QString &text, bool cancelled);

protected:
    // Hooks for the owner: return false from OnBeginLabelEdit to refuse the edit.
    virtual bool OnBeginLabelEdit(int index);
    // text is null when the edit was cancelled.
    virtual void OnEndLabelEdit(int index, const QString *text);
    virtual void OnItemChanged(int index, unsigned oldState, unsigned newState);
    virtual void OnColumnClick(int column);
    // Background of the update area.
    virtual void EraseBackground(QPainter &painter, const QRect &rect);
    // One report row in owner-draw mode.
    virtual void DrawItem(QPainter &painter, int index, const QRect &bounds);
    // Painting after the items (overlays).
    virtual void PaintOverlay(QPainter &painter, const QRect &update);
    // Lets a subclass wrap the paint (before and after the list paints).
    virtual void OnPaint(QPaintEvent *event);
    void DefaultPaint(QPaintEvent *event);

    bool HasFocusState() const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        QString text;
        int image = -1;
        unsigned state = 0;
        quintptr param = 0;
        QPoint position;
        bool hasPosition = false;
        mutable int textWidth = -1;
    };
    struct Column
    {
        QString heading;
        int format = LVCFMT_LEFT;
        int width = 0;
    };

    bool IsValid(int index) const { return index >= 0 && index < GetItemCount(); }
    QSize IconCellSize() const;
    int SmallItemWidth() const;
    // The item's rectangles in content coordinates.
    QRect ContentRect(int index, int part) const;
    QPoint ScrollOffset() const;
    // Scroll range and repaint after a change; itemsMoved says that items already shown may
    // stand elsewhere now (an item only added at the end moves none).
    void LayoutChanged(bool itemsMoved = true);
    void UpdateScrollBars();
    QSize ContentSize() const;
    void PlaceHeader();
    void SyncHeader();
    void ChangeState(int index, unsigned state, unsigned mask);
    void SelectOnly(int index);
    void MoveFocus(int index, Qt::KeyboardModifiers modifiers);
    int NeighbourItem(int from, int key) const;
    void EndEdit(bool commit);
    // Where the label editor of an item goes, in the viewport.
    QRect EditorGeometry(int index) const;
    void DrawDefaultItem(QPainter &painter, int index);
    int TextWidth(int index) const;

    unsigned m_style = LVS_ICON;
    std::vector<Item> m_items;
    std::vector<Column> m_columns;
    const CImageList *m_normalImages = nullptr;
    const CImageList *m_smallImages = nullptr;
    const CImageList *m_stateImages = nullptr;
    COLORREF m_textColor = 0;
    COLORREF m_textBkColor = 0xFFFFFF;
    COLORREF m_bkColor = 0xFFFFFF;
    QHeaderView *m_header = nullptr;
    QStandardItemModel *m_headerModel = nullptr;
    QPointer<QLineEdit> m_editor;
    int m_editItem = -1;
    bool m_ending = false;
    int m_anchor = -1;
    int m_pendingEdit = -1;
    bool m_redraw = true;
    mutable bool m_extentDirty = true;
    mutable QSize m_extent;
    // The items m_extent covers: the first ones; those added at the end since are merged in.
    mutable int m_extentItems = 0;
    mutable int m_smallWidth = -1;
    // The font's line height, read once per font: layouts ask for it per item.
    mutable int m_lineHeight = -1;
    int LineHeight() const;
};
