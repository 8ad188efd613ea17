#pragma once

#include "platform/listctrl.h"

class QFontMetrics;

// A report list that paints its rows itself so that the selection covers the whole row. The
// file list derives from it for its construction and ShortenToWidth.
class CListViewEx : public CListCtrl
{
    Q_OBJECT

public:
    explicit CListViewEx(QWidget *parent = nullptr);

    // Makes the list an owner-drawn report list with full-row selection.
    void PreCreateWindow();
    bool IsFullRowSelect() const { return m_fullRowSelect; }

    // The text when offset plus its width fits in width; otherwise the longest start of it that
    // fits together with "..." (one character at least), followed by "...".
    static QString ShortenToWidth(
        const QFontMetrics &metrics, const QString &text, int width, int offset);

    void SetStateImageList(const CImageList *list);
    void SetListTextColor(COLORREF color);
    void SetListTextBkColor(COLORREF color);
    void SetListBkColor(COLORREF color);

    bool m_fullRowSelect = false;
    bool m_selectToClientEdge = true;
    int m_clientWidth = 0;
    int m_stateImageWidth = 0;
    COLORREF m_textColor = 0;
    COLORREF m_textBackColor = 0;
    COLORREF m_backColor = 0;

protected:
    void DrawItem(QPainter &painter, int index, const QRect &bounds) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // Focus changes repaint the focused and selected rows of a full-row report.
    void RepaintSelectionRows();
};
