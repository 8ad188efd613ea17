#pragma once

#include "panes/controls/statusrules.h"

#include <QStatusBar>
#include <QStringList>

#include <vector>

// Pane styles.
enum StatusPaneStyle : unsigned {
    SBPS_NORMAL = 0,
    SBPS_NOBORDERS = 0x0100,
    SBPS_POPOUT = 0x0200,
    SBPS_DISABLED = 0x04000000,
    SBPS_STRETCH = 0x08000000,
};

// The status bar that paints its panes itself, double-buffered, with per-pane text and
// background colours for the enabled and the disabled state.
class CColorStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit CColorStatusBar(QWidget *parent = nullptr);
    ~CColorStatusBar() override;

    // Sets the panes by id (0 = the stretching separator); each pane is as wide as the string of
    // its id. Every colour record goes back to the default.
    bool SetIndicators(const std::vector<int> &ids);
    int CommandToIndex(int id) const;
    int GetCount() const { return static_cast<int>(m_ids.size()); }
    void SetPaneText(int index, const QString &text, bool update = true);
    QString GetPaneText(int index) const;
    void SetPaneStyle(int index, unsigned style);
    unsigned GetPaneStyle(int index) const;
    QRect GetItemRect(int index) const;

    PaneColors &GetPaneColors(int index);
    // -1 (kDefaultColor) as the disabled value takes the default.
    void SetTextColors(int index, COLORREF enabled, COLORREF disabled = kDefaultColor);
    void SetBackColors(int index, COLORREF enabled, COLORREF disabled = kDefaultColor);
    // Repaints without the background erase (and so without re-applying the media colours).
    void InvalidateNoErase();

    // The background erase: resets the pane backgrounds from the viewer's media state.
    void OnEraseBkgnd();

    // A control that lies over the first pane (the progress bar), kept in its place on resizes.
    void SetProgressControl(QWidget *control);
    // A control kept just right of the progress bar (its Cancel).
    void SetCancelControl(QWidget *control);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Pane
    {
        QString text;
        unsigned style = 0;
        int textWidth = 0;
    };
    std::vector<QRect> PaneRects() const;
    bool GripShown() const;
    void PlaceControls();

    std::vector<int> m_ids;
    std::vector<Pane> m_panes;
    std::vector<PaneColors> m_colors;
    bool m_bEnabled = true; // of the pane being painted
    QWidget *m_progress = nullptr;
    QWidget *m_cancel = nullptr;
    bool m_bErase = true;
};
