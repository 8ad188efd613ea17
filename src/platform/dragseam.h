#pragma once

#include <Qt>

#include <functional>

class QMimeData;
class QWidget;

// Every drag the program starts goes through this seam: by default Qt's drag, which the window
// system hands to whichever program the data is dropped on; tests play that program.
// Takes the data (the runner owns it from then on) and returns what the target did with it.
using DragRunner = std::function<Qt::DropAction(
    QWidget *source, QMimeData *data, Qt::DropActions allowed, Qt::DropAction proposed)>;

Qt::DropAction RunDrag(
    QWidget *source, QMimeData *data, Qt::DropActions allowed, Qt::DropAction proposed);
// Installs a runner; an empty one restores Qt's drag.
void SetDragRunner(DragRunner runner);
