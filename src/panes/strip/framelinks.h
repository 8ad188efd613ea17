#pragma once

#include <QString>

#include <cstdint>

class QImage;
class QPoint;
class QRect;
class QWidget;

// What the key-frame strip asks of the other panes, in one place. Each does nothing (or
// answers "no video") while the pane it talks to does not exist.
namespace FrameViewLinks {

// The player.
bool VideoLoaded();
std::int64_t FrameCount();
std::int64_t CurrentPosition();
// Video width / height; 0 without a video.
float VideoAspect();
void SeekToFrame(std::int64_t frame);
// The frame on screen (once a seek under way has reached it) and its number; false when no
// frame is shown.
bool CaptureShownFrame(QImage *frame, std::int64_t *number);

// The position strip: its line and position text, or a full repaint.
void UpdatePosition();
void RepaintPositionStrip();

// The key-frame count box of the flag tool bar.
void SetFrameCountText(const QString &text);

// The key-frame tool-tip: active (delay running or showing), hide, start a hover.
bool FrameToolTipActive();
void HideFrameToolTip();
// Starts the delay with the text, placed at rect (the strip's coordinates).
void StartFrameToolTip(const QString &text, const QPoint &mouse, const QRect &iconRect);
// The tool-tip's control colour for the label editor; false when there is no tool-tip.
bool FrameToolTipBrush(unsigned *color);

// The file list: rebuild the still of the open video from the cover frame.
void SetVideoCover(const QString &videoName, int frame);

} // namespace FrameViewLinks
