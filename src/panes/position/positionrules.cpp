/*
 * Holds the plain arithmetic behind the position strip: frame-to-x mapping and back, the position
 * pane text, tick geometry, the end-of-video choice and the key-frame jumps. frameCount is treated
 * as the last frame's index, because the end is reached at position == frameCount and the text
 * counts frameCount + 1 frames.
 */
#include "panes/position/positionrules.h"

#include <cmath>

int TimeLineX(std::int64_t frame, std::int64_t frameCount, int clientWidth)
{
    if (frameCount <= 0)
        return 1;
    // The product is taken in 64 bits before dividing. Frame 50 of 100 in a 203-wide strip gives
    // 50 × 200 / 100 + 1 = 101, and frame 100 reaches clientWidth − 2.
    return int(frame * std::int64_t(clientWidth - 3) / frameCount) + 1;
}

std::int64_t TimeLineFrameAt(int x, std::int64_t frameCount, int clientWidth)
{
    const double width = clientWidth - 3.0;
    if (width <= 0.0 || frameCount <= 0)
        return 0;
    // With x 101, 100 frames and a 203-wide strip: 100 × 101 / 200 = 50.5, truncated to 50. An x
    // past the right edge gives more than frameCount.
    return std::int64_t(std::trunc(double(frameCount) * x / width));
}

QString PositionText(
    std::int64_t position, std::int64_t frameCount, std::int64_t duration, bool timeStamp)
{
    if (!timeStamp)
        return QStringLiteral("%1/%2").arg(position + 1).arg(frameCount + 1);
    // Duration is in 100 ns units. For 600,000,000 (60 s) at position 49 of 99: 60 × 50 / 100 = 30
    // s, so the text is "00:00:30 / 00:01:00".
    const double seconds = double(duration) * double(position + 1) / double(frameCount + 1) * 1e-7;
    const std::int64_t s = std::int64_t(seconds);
    const std::int64_t t = std::int64_t(double(duration) * 1e-7);
    auto clock = [](std::int64_t v) {
        // Field width 2 is only a minimum, so 100 hours print as 100.
        return QStringLiteral("%1:%2:%3")
            .arg(v / 3600, 2, 10, QLatin1Char('0'))
            .arg((v % 3600) / 60, 2, 10, QLatin1Char('0'))
            .arg(v % 60, 2, 10, QLatin1Char('0'));
    };
    return clock(s) + QStringLiteral(" / ") + clock(t);
}

namespace {

TimeLineTick Tick(std::int64_t frame, std::int64_t frameCount, int width, int q, int mid)
{
    TimeLineTick tick;
    tick.x = TimeLineX(frame, frameCount, width);
    tick.top = mid - q;
    tick.bottom = mid + q;
    return tick;
}

} // namespace

TimeLineTick KeyFrameTick(std::int64_t frame, std::int64_t frameCount, int width, int height)
{
    // For height 20: q is 5 and mid is 10, so the line covers rows 5 to 14. CoverTick's q of 20 /
    // 3 = 6 spans rows 4 to 15.
    return Tick(frame, frameCount, width, int(height * 0.25), int(height * 0.5));
}

TimeLineTick CoverTick(std::int64_t frame, std::int64_t frameCount, int width, int height)
{
    return Tick(frame, frameCount, width, height / 3, int(height * 0.5));
}

EndAction EndOfVideoAction(std::int64_t position, std::int64_t frameCount, bool playing, bool loop)
{
    if (position != frameCount || !playing)
        return EndAction::None;
    return loop ? EndAction::Restart : EndAction::Pause;
}

int NextKeyFrameIndex(const std::vector<std::int64_t> &frames, std::int64_t position)
{
    const int n = int(frames.size());
    if (n <= 0)
        return -1;
    int i = 0;
    while (i < n - 1 && frames[size_t(i)] <= position)
        ++i;
    // Returns the first item in list order above position, or −1. With {10, 20, 30}, position 20
    // gives 2 and position 30 gives none.
    return frames[size_t(i)] > position ? i : -1;
}

int PreviousKeyFrameIndex(const std::vector<std::int64_t> &frames, std::int64_t position, int *shown)
{
    const int n = int(frames.size());
    if (n <= 0)
        return -1;
    int i = n - 1;
    while (i > 0 && frames[size_t(i)] >= position)
        --i;
    // Every item is at or past position, so there is nothing to go back to, and shown is left
    // untouched.
    if (frames[size_t(i)] >= position)
        return -1;
    if (shown)
        *shown = i;
    // Just after a key frame (a second press while playing) goes one further back.
    if (i > 0 && position - frames[size_t(i)] < 5)
        return i - 1;
    return i;
}
