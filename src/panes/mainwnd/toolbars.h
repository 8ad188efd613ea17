#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QToolBar>

#include <functional>

class QAction;

// The search box of the Main bar: Enter puts the text first in its history (15 entries) and
// runs the scan.
class CSearchComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CSearchComboBox(QWidget *parent = nullptr);

    // Called after an Enter has added its entry.
    std::function<void()> m_onEnter;

    // The Enter handling: the current text goes first and is selected; the oldest entry beyond
    // 15 goes.
    void AddCurrentText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool HandleKey(QKeyEvent *event);
};

// A tool-bar place that holds an embedded control over a backdrop picture: the separator of the
// given width with the control at its place.
class CBarControlHost : public QWidget
{
    Q_OBJECT

public:
    CBarControlHost(int commandId, int width, const QPixmap &backdrop, QWidget *parent = nullptr);
    int CommandId() const { return m_nCommandId; }
    void SetControl(QWidget *control, const QRect &geometry);
    QWidget *Control() const { return m_pControl; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_nCommandId;
    QPixmap m_backdrop;
    QWidget *m_pControl = nullptr;
};

// Builds a bar's buttons from command ids (0 = separator); the actions come from the frame.
using ActionForId = std::function<QAction *(int)>;

class CToolBar : public QToolBar
{
    Q_OBJECT

public:
    CToolBar(const QString &title, QWidget *parent = nullptr);
    // Loads the bar's buttons; false when an id has no action.
    bool LoadToolBar(const std::vector<int> &ids, const ActionForId &actionFor);
    // Replaces the button at an index with an embedded control host.
    CBarControlHost *ReplaceWithControl(int index, CBarControlHost *host);
    QAction *ButtonAt(int index) const;
    int ButtonCount() const;
};

class CMainToolBar : public CToolBar
{
    Q_OBJECT

public:
    using CToolBar::CToolBar;
    CSearchComboBox *m_wndSearch = nullptr;
};

class CVideoToolBar : public CToolBar
{
    Q_OBJECT

public:
    using CToolBar::CToolBar;
    QSlider *m_wndVolume = nullptr;
    QSlider *m_wndRate = nullptr;
};

class CFlagToolBar : public CToolBar
{
    Q_OBJECT

public:
    using CToolBar::CToolBar;
    QLabel *m_wndFrameCount = nullptr;
};
