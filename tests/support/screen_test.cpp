// The shared checks of the widget tests: the screen's pixels, the pointer, the painting
// warnings.
#include "support/paintwarnings.h"
#include "support/screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Paints itself in one colour, which a test may change without asking for a paint.
class Swatch : public QWidget
{
public:
    // The colour is kept in a public field: changing it repaints nothing until something asks for
    // a paint.
    explicit Swatch(QColor color, QWidget *parent = nullptr)
        : QWidget(parent)
        , color(color)
    {
        // Opaque paint: Qt does not clear the area first, so every pixel shown comes from
        // fillRect.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Mouse tracking delivers moves with no button held, which the MovePointer test relies on.
        setMouseTracking(true);
    }

    QColor color;
    // When set, it is repainted from inside paintEvent, while this widget's painter is still open.
    QWidget *alsoRepaint = nullptr;
    // Position of the last move event in the widget's coordinates; (-1, -1) until one arrives.
    QPoint lastMove {-1, -1};
    // Counts paint events, so a test can show that ShownPixels painted nothing.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), color);
        // What the viewer once did: another widget of the window repainted mid-paint.
        if (alsoRepaint)
            alsoRepaint->repaint();
    }
    void mouseMoveEvent(QMouseEvent *event) override { lastMove = event->position().toPoint(); }
};

std::unique_ptr<Swatch> ShowSwatch(QColor color)
{
    auto window = std::make_unique<Swatch>(color);
    window->resize(120, 80);
    window->show();
    // EXPECT rather than ASSERT: GoogleTest's ASSERT macros need a function returning void, and
    // this one returns the window.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

void PaintWithANestedRepaint()
{
    // The unique_ptr owns the top-level; the two children belong to it through their parent and go
    // with it when this function returns.
    const auto window = ShowSwatch(Qt::blue);
    auto *left = new Swatch(Qt::red, window.get());
    auto *right = new Swatch(Qt::green, window.get());
    left->setGeometry(0, 0, 60, 80);
    right->setGeometry(60, 0, 60, 80);
    left->show();
    right->show();
    // The first paints finish here, before alsoRepaint is set, so only the repaint below nests.
    PaintPending();
    left->alsoRepaint = right;
    // A synchronous paint of left, which repaints right from inside it; the caller expects the
    // resulting painting warning to fail the test.
    left->repaint();
}

} // namespace

TEST(ShownPixels, AreWhatTheWindowHoldsNotAFreshPaint)
{
    const auto window = ShowSwatch(Qt::red);
    const QImage first = ShownPixels(*window);
    ASSERT_EQ(first.size(), QSize(120, 80));
    EXPECT_EQ(CountPixels(first, qRgb(255, 0, 0)), 120 * 80);

    // A change nobody painted: a fresh paint shows it, the screen does not.
    window->color = Qt::green;
    // grab() paints the widget anew into a pixmap, so it already shows the new colour.
    EXPECT_EQ(CountPixels(window->grab().toImage(), qRgb(0, 255, 0)), 120 * 80);
    const int paints = window->paints;
    // The screen still holds the red of the last paint, because no update was asked for.
    EXPECT_EQ(CountPixels(ShownPixels(*window), qRgb(255, 0, 0)), 120 * 80);
    EXPECT_EQ(window->paints, paints) << "nothing was painted for the screen's pixels";

    // Only the first 10 columns are invalidated, so 10 × 80 pixels turn green and the other 110 ×
    // 80 stay red.
    window->update(QRect(0, 0, 10, 80));
    const QImage after = ShownPixels(*window);
    EXPECT_EQ(CountPixels(after, qRgb(0, 255, 0)), 10 * 80);
    EXPECT_EQ(CountPixels(after, qRgb(255, 0, 0)), 110 * 80);
}

TEST(ShownPixels, AreCutToTheWidgetOrItsPart)
{
    const auto window = ShowSwatch(Qt::white);
    auto *child = new Swatch(Qt::black, window.get());
    child->setGeometry(30, 20, 40, 10);
    child->show();
    const QImage shown = ShownPixels(*child);
    ASSERT_EQ(shown.size(), QSize(40, 10));
    EXPECT_EQ(CountPixels(shown, qRgb(0, 0, 0)), 40 * 10);
    // One pixel round the child, in the window's coordinates.
    const QImage ring = ShownPixels(*window, QRect(29, 19, 42, 12));
    // The ring is 42 × 12 = 504 pixels less the child's 40 × 10 = 400, leaving 104 white.
    EXPECT_EQ(CountPixels(ring, qRgb(255, 255, 255)), 42 * 12 - 40 * 10);
    // The child's bottom-right pixel, (39, 9), in the child's own coordinates.
    EXPECT_EQ(ShownPixels(*child, QRect(39, 9, 1, 1)).pixel(0, 0), qRgb(0, 0, 0));
}

TEST(MovePointer, DeliversTheMoveAndPlacesTheCursor)
{
    const auto window = ShowSwatch(Qt::white);
    MovePointer(*window, QPoint(33, 44));
    EXPECT_EQ(window->lastMove, QPoint(33, 44));
    EXPECT_EQ(window->mapFromGlobal(QCursor::pos()), QPoint(33, 44));
}

TEST(PaintWarnings, AreTheQtPaintingMessages)
{
    struct Row
    {
        const char *message;
        bool painting;
    };
    // Each row holds a message and whether it must count as painting; the last two have the same
    // form but match no pattern.
    const Row rows[] = {
        {"QBackingStore::endPaint() called with active painter; did you forget to destroy it or "
         "call QPainter::end() on it?",
            true},
        {"QPainter::begin: Paint device returned engine == 0, type: 1", true},
        {"QPainter::setPen: Painter not active", true},
        {"QWidget::repaint: Recursive repaint detected", true},
        {"QPixmap::scaled: Pixmap is a null pixmap", false},
        {"QObject::connect: No such signal", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(IsPaintWarning(row.message), row.painting) << row.message;
}

TEST(PaintWarnings, FailTheTestThatCausedThem)
{
    // The qWarning goes through Check, so the failure is recorded while the macro is watching for
    // it.
    EXPECT_NONFATAL_FAILURE(qWarning("QPainter::begin: Paint device returned engine == 0"),
        "Qt painting warning: QPainter::begin");
    // A real one: a widget that repaints another of its window in the middle of its paint.
    EXPECT_NONFATAL_FAILURE(PaintWithANestedRepaint(), "Qt painting warning");
}
