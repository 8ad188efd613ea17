#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef struct _GstElement GstElement;
typedef struct _GstCaps GstCaps;

// Reaching a frame means decoding from the key frame before it. In H.264 with B-frames most
// pictures on the way are ones no other picture refers to: they would be decoded only to be
// thrown away, so they are left out before the decoder.

// True when the H.264 access unit holds slices and none of them is used for reference
// (nal_ref_idc 0). nalLengthSize: 1–4 for length-prefixed ("avc") streams, 0 for start codes.
// Anything malformed counts as referenced.
bool IsUnreferencedH264Picture(const std::uint8_t *data, std::size_t size, int nalLengthSize);

// How the units of an H.264 stream with these caps are framed: 1–4 (length prefix from the
// avcC codec data), 0 (start codes), -1 when the caps are not H.264 or cannot be read.
int H264NalLengthSize(const GstCaps *caps);

// Drops, in front of a pipeline's video decoder, the unreferenced H.264 pictures that are shown
// before a limit. Must outlive the pipeline it watches.
class UnreferencedPictureSkipper
{
public:
    // Watches for the pipeline's video decoder; call before the pipeline starts.
    void Watch(GstElement *pipeline);
    // Pictures whose stream time is before this may be dropped; -1 drops nothing.
    void SetLimit(std::int64_t streamTime) { m_limit = streamTime; }
    std::int64_t dropped() const { return m_dropped; }

private:
    struct Probe;
    friend struct Probe;

    std::atomic<std::int64_t> m_limit {-1};
    std::atomic<int> m_nalLengthSize {-1};
    std::atomic<std::int64_t> m_dropped {0};
};
