#include "clips.h"
#include "video/frameindex.h"
#include "video/frameseek.h"
#include "video/frameskip.h"
#include "video/gsthelpers.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PictureCase
{
    const char *what;
    Bytes data;
    int nalLengthSize;
    bool unreferenced;
};

TEST(UnreferencedH264Picture, TellsPicturesNothingRefersTo)
{
    const std::vector<PictureCase> cases = {
        {"delimiter + unreferenced slice", {0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 3, 0x01, 0x9E, 0x11},
            4, true},
        {"referenced slice", {0, 0, 0, 3, 0x41, 0x9A, 0x11}, 4, false},
        {"key picture", {0, 0, 0, 3, 0x65, 0x88, 0x80}, 4, false},
        {"no slice at all (SEI)", {0, 0, 0, 2, 0x06, 0x05}, 4, false},
        {"second slice referenced", {0, 0, 0, 2, 0x01, 0x9E, 0, 0, 0, 2, 0x21, 0x9E}, 4, false},
        {"two-byte lengths", {0, 2, 0x01, 0x9E}, 2, true},
        {"length beyond the data", {0, 0, 0, 9, 0x01, 0x9E}, 4, false},
        {"zero length", {0, 0, 0, 0, 0, 0, 0, 2, 0x01, 0x9E}, 4, false},
        {"cut inside a length", {0, 0, 0, 2, 0x01, 0x9E, 0, 0}, 4, false},
        {"forbidden bit set", {0, 0, 0, 2, 0x81, 0x9E}, 4, false},
        {"start codes, unreferenced", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x01, 0x9E, 0x22}, 0, true},
        {"start codes, referenced", {0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A, 0x22}, 0, false},
        {"no start code", {0x01, 0x9E, 0x22, 0x33}, 0, false},
        {"unknown length size", {0, 0, 0, 0, 0, 2, 0x01, 0x9E}, 5, false},
        {"empty", {}, 4, false},
    };
    for (const PictureCase &c : cases)
        EXPECT_EQ(IsUnreferencedH264Picture(c.data.data(), c.data.size(), c.nalLengthSize),
            c.unreferenced)
            << c.what;
    EXPECT_FALSE(IsUnreferencedH264Picture(nullptr, 4, 4));
}

int LengthSizeOf(const char *description, const Bytes &codecData = {})
{
    GstCaps *caps = gst_caps_from_string(description);
    if (!codecData.empty()) {
        GstBuffer *buffer = gst_buffer_new_memdup(codecData.data(), codecData.size());
        gst_caps_set_simple(caps, "codec_data", GST_TYPE_BUFFER, buffer, nullptr);
        gst_buffer_unref(buffer);
    }
    const int size = H264NalLengthSize(caps);
    gst_caps_unref(caps);
    return size;
}

TEST(UnreferencedH264Picture, FramingFromCaps)
{
    ASSERT_TRUE(EnsureGStreamer());
    EXPECT_EQ(LengthSizeOf("video/x-h264,stream-format=byte-stream"), 0);
    EXPECT_EQ(LengthSizeOf("video/x-h264,stream-format=avc", {1, 0x4D, 0x40, 0x1E, 0xFF}), 4);
    EXPECT_EQ(LengthSizeOf("video/x-h264,stream-format=avc", {1, 0x4D, 0x40, 0x1E, 0xFD}), 2);
    // Codec data that is not avcC, or none where lengths are promised: nothing is dropped.
    EXPECT_EQ(LengthSizeOf("video/x-h264,stream-format=avc", {0, 0x4D, 0x40, 0x1E, 0xFF}), -1);
    EXPECT_EQ(LengthSizeOf("video/x-h264,stream-format=avc", {1, 0x4D}), -1);
    EXPECT_EQ(LengthSizeOf("video/x-h264,stream-format=avc"), -1);
    EXPECT_EQ(LengthSizeOf("video/mpeg,mpegversion=4"), -1);
}

// A grab-like pipeline on a clip with B-frames: pictures are left out on the way and every
// seek still shows exactly the frame asked for.
TEST(UnreferencedH264Picture, SeeksStayExactWhilePicturesAreLeftOut)
{
    ASSERT_TRUE(EnsureGStreamer());
    for (const char *name : {"gst.mov", "ffmpeg.mov"}) {
        const QString path = ClipPath(name);
        if (path.isEmpty())
            continue; // ffmpeg missing: PlayerClips leaves that clip out as well
        std::shared_ptr<const FrameIndex> index = GetFrameIndex(path, nullptr);
        ASSERT_TRUE(index) << name;
        UnreferencedPictureSkipper skipper;
        GstPipelinePtr pipeline(gst_parse_launch(
            "uridecodebin name=decode caps=video/x-raw(ANY) ! videoconvert ! "
            "video/x-raw,format=BGRx ! appsink name=frames sync=false max-buffers=1",
            nullptr));
        ASSERT_TRUE(pipeline);
        skipper.Watch(pipeline.get());
        GstPtr<GstElement> decode(gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode"));
        GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frames"));
        g_object_set(decode.get(), "uri", PathToUri(path).toUtf8().constData(), nullptr);
        gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
        ASSERT_TRUE(WaitForState(pipeline.get(), std::chrono::seconds(10), nullptr));
        // Key frames every 12: before, on and after them, backwards and forwards.
        for (std::int64_t target : {37, 13, 12, 11, 59, 1, 25, 24, 46}) {
            std::int64_t shown = -1;
            GstSamplePtr sample(SeekPausedToFrame(pipeline.get(), sink.get(), *index, target, -1,
                1.0, -1, &shown, nullptr, &skipper));
            ASSERT_TRUE(sample) << name << " frame " << target;
            EXPECT_EQ(shown, target) << name;
            EXPECT_EQ(ReadFrameCode(SampleToImage(sample.get())), target) << name;
        }
        EXPECT_GT(skipper.dropped(), 0) << name;
    }
}

} // namespace
