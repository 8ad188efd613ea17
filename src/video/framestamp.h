#pragma once

#include "video/frameindex.h"

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <mutex>

// Gives every picture entering a pipeline's video decoder its exact time from the frame index,
// for streams that stamp only some pictures (see FrameIndex::decodedFrames). After a flush the
// pictures are known from the first key picture found again (by its stamp, or by the time code
// of the group it opens) and numbered in decode order from there; pictures before it, and those
// shown before it that need an earlier group, are left out: they could not be decoded whole. So
// a seek starts at a key frame and every decoded frame carries its own time, with no counting
// from the start of the file.
class FrameStamper
{
public:
    // Watches for the pipeline's video decoder; call before the pipeline starts. Must outlive
    // the pipeline.
    void Watch(GstElement *pipeline);
    // The index whose times are given; null or one that is not restamped leaves pictures as
    // they come.
    void SetIndex(std::shared_ptr<const FrameIndex> index);
    // Pictures handed to the decoder since the last flush (for measurements).
    std::int64_t passed() const { return m_passed; }

private:
    struct Probe;
    friend struct Probe;
    void Restart();

    std::mutex m_mutex;
    std::shared_ptr<const FrameIndex> m_index;
    GstSegment m_segment {};
    bool m_haveSegment = false;
    std::int64_t m_picture = -1; // decode-order place of the last picture let through
    std::int64_t m_floor = -1; // frames shown before this one are left out
    std::atomic<std::int64_t> m_passed {0};
};
