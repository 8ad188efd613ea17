#pragma once

#include <QPixmap>
#include <QWidget>

// The picture shown for three seconds while the main window is built.
class CSplashWindow : public QWidget
{
    Q_OBJECT

public:
    // Shows the splash over the parent, unless disabled or one exists already.
    static void ShowSplashScreen(QWidget *parent);
    // Cleared by the framework's embedding and automation switches.
    static bool c_bShowSplashWnd;
    static CSplashWindow *c_pSplashWnd;

    ~CSplashWindow() override;

    static constexpr int kDisplayMs = 3000;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    CSplashWindow(const QPixmap &picture, QWidget *parent);

    QPixmap m_bitmap;
    int m_timerId = 0;
};
