#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include <functional>

class QWidget;

// What the window system shows of a widget: the pixels its top-level window's backing store
// holds once the event loop has painted and flushed every pending update, cut to the widget's
// rectangle (or to a part of it, in the widget's coordinates). Nothing is painted for the
// occasion, unlike QWidget::grab(): a paint that never reached the screen is not seen here.
// A null image (and a test failure) when the window is not on the screen.
QImage ShownPixels(const QWidget &widget);
QImage ShownPixels(const QWidget &widget, const QRect &part);

// Lets the event loop paint and flush what is pending.
void PaintPending();

// Moves the pointer to a point of a widget as the user does: the window system delivers the
// move (enter, leave and move events) and QCursor::pos() reports it afterwards.
void MovePointer(const QWidget &widget, const QPoint &point);

// How many pixels of an image have a colour (exactly).
int CountPixels(const QImage &image, QRgb color);

// Where the pixels within `tolerance` of a colour (in every channel) lie on average; (-1, -1)
// when there are fewer than `least`.
QPointF ColourCentre(const QImage &image, QRgb colour, int tolerance, int least = 12);

// Runs an event loop that waits for events, as the program's does (idle work runs), until
// done() holds or the time is up, and answers done(). (QtTest's
// QTRY_ macros report to QtTest, which a GoogleTest program never hears: use this instead.)
bool WaitUntil(const std::function<bool()> &done, int milliseconds = 5000);
