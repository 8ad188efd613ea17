#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own tool-bar art, drawn once: 16 x 15 pixels per button.
QIcon ToolBarIcon(int commandId);
// The Video bar's play button as it changes with playback: two bars while a video plays (the
// bar's image 9), a play triangle while it is paused (image 10).
QIcon PlayButtonIcon(bool playing);
// The backdrops behind the embedded controls: 133 (volume), 136 (rate), 165 (key-frame count).
QPixmap ToolBarBackdrop(int bitmapId);
