#pragma once

// The video position strip and the key-frame jumps as plain arithmetic. Frames are 64-bit;
// pixel results truncate toward zero. A video that reports no frames keeps every line at x = 1
// and every click at frame 0.

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

// The x of a tick or of the position line for a frame of N in a strip clientWidth pixels wide:
// trunc(frame × (clientWidth − 3) / N) + 1.
int TimeLineX(std::int64_t frame, std::int64_t frameCount, int clientWidth);

// The frame under x: trunc(N × x / (clientWidth − 3)). Not clamped: the player clamps.
std::int64_t TimeLineFrameAt(int x, std::int64_t frameCount, int clientWidth);

// The position pane's text at frame p of N frames lasting duration (100 ns units): with
// timeStamp "hh:mm:ss / hh:mm:ss" (the time of frame p + 1 of N + 1), else "p+1/N+1".
QString PositionText(
    std::int64_t position, std::int64_t frameCount, std::int64_t duration, bool timeStamp);

// A tick of the strip: a vertical line of half-height q around the middle, with a small mark
// on its top. The line covers the rows top … bottom − 1: its end point is not drawn.
struct TimeLineTick
{
    int x = 0;
    int top = 0; // mid − q
    int bottom = 0; // mid + q
    // The mark: filled, 3 wide and 2 high, one row under the top.
    QRect Mark() const { return QRect(x, top + 1, 3, 2); }
};
// Key-frame ticks reach a quarter of the height either side, the cover tick a third.
TimeLineTick KeyFrameTick(std::int64_t frame, std::int64_t frameCount, int width, int height);
TimeLineTick CoverTick(std::int64_t frame, std::int64_t frameCount, int width, int height);

// What the strip does when a refresh finds the video at its end while it plays.
enum class EndAction {
    None, // not at the end, or not playing
    Restart, // loop: back to frame 0, still playing
    Pause, // stop there (and resume a slide show the video suspended)
};
EndAction EndOfVideoAction(
    std::int64_t position, std::int64_t frameCount, bool playing, bool loop);

// The key-frame jumps over the strip's frames in list order. Each returns the index of the item
// to seek to, or −1 to do nothing. `shown` receives the item the strip scrolls to (the previous
// jump may seek one item further back than the one it shows).
int NextKeyFrameIndex(const std::vector<std::int64_t> &frames, std::int64_t position);
int PreviousKeyFrameIndex(
    const std::vector<std::int64_t> &frames, std::int64_t position, int *shown = nullptr);
