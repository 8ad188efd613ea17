#pragma once

#include <QString>

#include <gst/gst.h>

#include <chrono>
#include <memory>

// Small owners and helpers shared by the player's pipelines.

// GStreamer is started once per process; false (with the reason) when it cannot start.
bool EnsureGStreamer(QString *error = nullptr);

struct GstObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
template<typename T>
using GstPtr = std::unique_ptr<T, GstObjectUnref>;

struct GstMessageUnref
{
    void operator()(GstMessage *message) const
    {
        if (message)
            gst_message_unref(message);
    }
};
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;

struct GstSampleUnref
{
    void operator()(GstSample *sample) const
    {
        if (sample)
            gst_sample_unref(sample);
    }
};
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;

// A pipeline that is set to NULL before it is released, so no streaming thread outlives it.
struct GstPipelineRelease
{
    void operator()(GstElement *pipeline) const;
};
using GstPipelinePtr = std::unique_ptr<GstElement, GstPipelineRelease>;

// The input pad of a video decoder (owned by the caller), null for any other element: where
// probes look at coded pictures.
GstPad *VideoDecoderSinkPad(GstElement *element);

// The text of an error or warning message ("" for other messages).
QString MessageText(GstMessage *message);

// The file URI of a local path.
QString PathToUri(const QString &path);

// Waits until the pipeline has reached its pending state, an error or the deadline; false with
// the error text otherwise. Error messages are taken from the bus.
bool WaitForState(GstElement *pipeline, std::chrono::milliseconds timeout, QString *error);

// Waits for end of stream (true) or an error or the deadline (false, with a text).
bool WaitForEos(GstElement *pipeline, std::chrono::milliseconds timeout, QString *error);

// The BGRx frame of a sample as an image (Format_RGB32) that keeps the sample alive; a null
// image when the sample holds no such frame.
class QImage;
QImage SampleToImage(GstSample *sample);
