#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own tool-bar art, drawn once: 16 x 15 pixels per button.
QIcon ToolBarIcon(int commandId);
// The backdrops behind the embedded controls: 133 (volume), 136 (rate), 165 (key-frame count).
QPixmap ToolBarBackdrop(int bitmapId);
