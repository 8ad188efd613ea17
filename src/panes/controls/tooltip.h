#pragma once

#include "platform/colorref.h"

#include <QPlainTextEdit>

class CNamedTimer;

// The program's own tool-tip: a small multi-line box of upper-case text on a pale background,
// shown after a hover delay counted by a named timer and hidden when the mouse leaves.
class CToolTip : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CToolTip(QWidget *parent = nullptr);
    ~CToolTip() override;

    // The control-colour brush the parents hand out (light yellow), and the erase colour
    // (light cyan).
    static constexpr COLORREF kBrushColor = 0x00C0FFFF;
    static constexpr COLORREF kEraseColor = 0x00FFFFC0;

    // Creates the window, not visible, with no delay running.
    bool Create(QWidget *parent);
    void Show();
    // Ends the delay, resets the count and hides the window, repainting the file list below it.
    void Hide();

    // The text, upper-cased as the box does; "\r\n" separates lines.
    void SetWindowText(const QString &text);
    QString GetWindowText() const;
    // Lines of the text as the box lays them out at its width.
    int GetLineCount() const;
    // Pending (delay running) or showing.
    bool IsActive() const { return m_pTimer != nullptr || isVisible(); }

    // The named timers' ticks.
    void OnFrameTick();
    void OnFileTick();
    // Installs both ticks for the application's two tool-tips.
    static void InstallTimerCallbacks();

    CNamedTimer *m_pTimer = nullptr;
    int m_nTicks = 0;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
