/*
 * Sends every drag through one replaceable runner kept in a function-local static; RunDrag calls
 * it when set, otherwise runs a QDrag from the source widget.
 */
#include "platform/dragseam.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace {

DragRunner &Runner()
{
    static DragRunner runner;
    return runner;
}

} // namespace

Qt::DropAction RunDrag(
    QWidget *source, QMimeData *data, Qt::DropActions allowed, Qt::DropAction proposed)
{
    if (Runner())
        return Runner()(source, data, allowed, proposed);
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    // exec runs the drag until the drop ends, then returns the action the target chose.
    return drag->exec(allowed, proposed);
}

void SetDragRunner(DragRunner runner)
{
    Runner() = std::move(runner);
}
