#pragma once

#include "panes/mainwnd/framerules.h"

#include <QSplitter>
#include <QSplitterHandle>

#include <vector>

// A splitter whose rows or columns keep the sizes the program sets: every pane but the last
// keeps its ideal size when the splitter is resized, a pane below its minimum is hidden, and
// the last pane takes the rest.
class CStaticSplitter : public QSplitter
{
    Q_OBJECT

public:
    CStaticSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Ideal size and minimum of a row or column (SetRowInfo / SetColumnInfo).
    void SetPaneInfo(int index, int ideal, int minimum);
    // Current size and minimum (GetRowInfo / GetColumnInfo).
    void GetPaneInfo(int index, int &current, int &minimum) const;
    int PaneSize(int index) const;
    // The framework's names of the same, by rows and columns.
    void SetRowInfo(int row, int ideal, int minimum) { SetPaneInfo(row, ideal, minimum); }
    void SetColumnInfo(int column, int ideal, int minimum) { SetPaneInfo(column, ideal, minimum); }
    void GetRowInfo(int row, int &current, int &minimum) const
    {
        GetPaneInfo(row, current, minimum);
    }
    void GetColumnInfo(int column, int &current, int &minimum) const
    {
        GetPaneInfo(column, current, minimum);
    }
    // Lays the panes out again from their ideal sizes.
    void RecalcLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void RememberDraggedSizes();
    std::vector<SplitterPaneInfo> &Infos() const;

    mutable std::vector<SplitterPaneInfo> m_info;
    bool m_bInLayout = false;
};

// Moved by the program only: no drag, no resize cursor.
class RigidSplitter : public CStaticSplitter
{
    Q_OBJECT

public:
    using CStaticSplitter::CStaticSplitter;

protected:
    QSplitterHandle *createHandle() override;
};

class RigidSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    RigidSplitterHandle(Qt::Orientation orientation, QSplitter *parent);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Dragged by the user. The tree's divider moves only the file-list column (the viewer keeps
// its width); in the thumbnail mode of the file list the new widths are remembered.
class LimitSplitter : public CStaticSplitter
{
    Q_OBJECT

public:
    enum Role { Browse, View };
    LimitSplitter(Qt::Orientation orientation, Role role, QWidget *parent = nullptr);

    // The path box and file list | viewer splitter that the tree's divider adjusts.
    void SetViewSplitter(LimitSplitter *view) { m_pViewSplitter = view; }

    void OnLButtonDown(const QPoint &point);
    void OnLButtonUp(const QPoint &point);

    int m_nPressX = 0;

protected:
    QSplitterHandle *createHandle() override;

private:
    Role m_role;
    LimitSplitter *m_pViewSplitter = nullptr;
};

class LimitSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    LimitSplitterHandle(Qt::Orientation orientation, LimitSplitter *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LimitSplitter *m_pSplitter;
};
