/*
 * Shows a splash picture over a parent window for kDisplayMs milliseconds. ShowSplashScreen allows
 * at most one at a time, tracked in c_pSplashWnd, which the destructor clears. The window's own
 * timer closes it; since it is deleted on close, the static pointer returns to null and a later
 * call can show another.
 */
#include "app/splashwindow.h"

#include <QPainter>
#include <QTimerEvent>

bool CSplashWindow::c_bShowSplashWnd = true;
CSplashWindow *CSplashWindow::c_pSplashWnd = nullptr;

void CSplashWindow::ShowSplashScreen(QWidget *parent)
{
    if (!c_bShowSplashWnd || c_pSplashWnd)
        return;
    const QPixmap picture(QStringLiteral(":/splash.png"));
    if (picture.isNull())
        return; // no picture, no splash
    c_pSplashWnd = new CSplashWindow(picture, parent);
    c_pSplashWnd->show();
    // repaint paints at once, before the event loop runs.
    c_pSplashWnd->repaint();
}

CSplashWindow::CSplashWindow(const QPixmap &picture, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_bitmap(picture)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.deviceIndependentSize().toSize());
    const QRect over = parent ? parent->frameGeometry() : QRect();
    // Centred on the parent's frame when that is valid; otherwise left where the window system
    // puts it.
    if (over.isValid())
        move(over.center() - rect().center());
    m_timerId = startTimer(kDisplayMs);
}

CSplashWindow::~CSplashWindow()
{
    if (c_pSplashWnd == this)
        c_pSplashWnd = nullptr;
}

void CSplashWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
}

void CSplashWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId)
        return;
    killTimer(m_timerId);
    m_timerId = 0;
    // The parent is fetched before close, since closing deletes the window.
    QWidget *owner = parentWidget();
    close(); // deletes the window
    if (owner)
        owner->update();
}
