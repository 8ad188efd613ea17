#include "support/screen.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

void PaintPending()
{
    // Updates reach the window as update requests, which the platform may hold for a few
    // milliseconds; two rounds also take the paints the first one caused.
    for (int round = 0; round < 2; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QTest::qWait(20);
    }
    QApplication::processEvents(QEventLoop::AllEvents);
}

QImage ShownPixels(const QWidget &widget)
{
    return ShownPixels(widget, widget.rect());
}

QImage ShownPixels(const QWidget &widget, const QRect &part)
{
    QWidget *window = widget.window();
    if (!window->isVisible() || !QTest::qWaitForWindowExposed(window)) {
        ADD_FAILURE() << "the window is not on the screen";
        return QImage();
    }
    PaintPending();
    QScreen *screen = window->screen();
    // The top-level's own window: asking a child for its id would make it native.
    const QPixmap shot = screen ? screen->grabWindow(window->winId()) : QPixmap();
    if (shot.isNull()) {
        ADD_FAILURE() << "the screen gives no pixels of the window";
        return QImage();
    }
    const qreal ratio = shot.devicePixelRatio();
    const QRect inWindow = part.translated(widget.mapTo(window, QPoint(0, 0)));
    const QRect scaled(QPoint(qRound(inWindow.x() * ratio), qRound(inWindow.y() * ratio)),
        QSize(qRound(inWindow.width() * ratio), qRound(inWindow.height() * ratio)));
    return shot.toImage().copy(scaled).convertToFormat(QImage::Format_RGB32);
}

void MovePointer(const QWidget &widget, const QPoint &point)
{
    const QPoint global = widget.mapToGlobal(point);
    // Twice: the move that brings the pointer into another window only enters the window,
    // without reaching the widget under it.
    for (int i = 0; i < 2; ++i) {
        QCursor::setPos(widget.screen(), global);
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    ASSERT_EQ(QCursor::pos(), global) << "the pointer did not move";
}

int CountPixels(const QImage &image, QRgb color)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += (line[x] | 0xFF000000u) == (color | 0xFF000000u);
    }
    return count;
}

QPointF ColourCentre(const QImage &image, QRgb colour, int tolerance, int least)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double x = 0, y = 0;
    int count = 0;
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int column = 0; column < rgb.width(); ++column) {
            const QRgb pixel = line[column];
            if (std::abs(qRed(pixel) - qRed(colour)) <= tolerance
                && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance
                && std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance) {
                x += column;
                y += row;
                ++count;
            }
        }
    }
    return count < least ? QPointF(-1, -1) : QPointF(x / count, y / count);
}

bool WaitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // A loop that may wait for events, as the program's does: idle work runs when it
        // is about to block.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
