#pragma once

#include "video/frameindex.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;
class UnreferencedPictureSkipper;

// Frame-exact positioning of a paused pipeline whose video ends in an appsink, shared by the
// player and the frame grabber.

// The stream time of a decoded sample (ns), -1 when it has none.
std::int64_t SampleStreamTime(GstSample *sample);
// The frame number of a decoded sample, from its time.
std::int64_t SampleFrame(GstSample *sample, const FrameIndex &index);

// A flushing, accurate seek of the pipeline to stream time start (ns), stopping at stopTime
// (−1 for the end). MPEG transport stream demuxers ignore a seek to where the last one went
// (nothing flows after its flush), so a repeated start is moved by a nanosecond, which
// leaves every frame where it was.
bool SeekFlushing(GstElement *pipeline, double rate, std::int64_t start, std::int64_t stopTime);

// Takes the pipeline (paused) to frame target (0 … N − 1) and returns the sample on screen
// (owned by the caller), null with a text on failure. shown: the frame the sample holds; from:
// the frame on screen now (−1 when unknown), so that a short way forward is stepped instead of
// sought.
// stopTime: where playing stops (ns of stream time), −1 for the end. skipper: when given, the
// pictures that nothing from the target on needs are left out of the decoding; should the
// frame that arrives be another, the seek is made again decoding everything.
GstSample *SeekPausedToFrame(GstElement *pipeline, GstElement *appSink, const FrameIndex &index,
    std::int64_t target, std::int64_t from, double rate, std::int64_t stopTime, std::int64_t *shown,
    QString *error, UnreferencedPictureSkipper *skipper = nullptr);

// Decodes count more frames of a paused pipeline and returns the new sample on screen.
GstSample *StepPaused(
    GstElement *pipeline, GstElement *appSink, std::int64_t count, QString *error);

// Numbers the frames reaching a sink in the order they arrive, from 0 after every flush. For
// streams whose decoded times cannot be trusted (the index's countFrames) every positioning
// seeks to the start and counts, so the number is the frame's own, also while playing.
class ArrivalCounter
{
public:
    // Watches the sink's input; must outlive the pipeline.
    void Attach(GstElement *sink);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // The number given to the sample's frame, -1 when it has none.
    static std::int64_t FrameOf(GstSample *sample);

private:
    struct Probe;
    friend struct Probe;
    std::atomic<bool> m_enabled {false};
    std::atomic<std::int64_t> m_next {0};
};

// How long one positioning may take.
inline constexpr std::chrono::seconds kSeekTimeout {10};
