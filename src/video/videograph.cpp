#include "video/videograph.h"

#include "video/frameseek.h"
#include "video/gsthelpers.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// playbin's flags (GstPlayFlags is not in a public header).
constexpr guint kPlayVideo = 0x1;
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;
constexpr guint kPlayNativeVideo = 0x40;

constexpr auto kOpenTimeout = std::chrono::seconds(10);

constexpr long kVolumeSteps[7] = {-10000, -4000, -3000, -2000, -1500, -1000, -300};
constexpr double kRateSteps[7] = {0.1, 0.3, 0.6, 1.0, 1.3, 1.6, 2.0};

} // namespace

// autoaudiosink falls back to a fake sink (with a warning) when no real one opens.
bool AudioOutputAvailable(QString *reason)
{
    GstPipelinePtr probe(gst_pipeline_new("audio-probe"));
    GstElement *sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!sink) {
        *reason = QStringLiteral("No audio output is installed.");
        return false;
    }
    gst_bin_add(GST_BIN(probe.get()), sink);
    if (gst_element_set_state(probe.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        *reason = QStringLiteral("No audio device can be opened.");
        return false;
    }
    bool real = false;
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto *child = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(child);
        const gchar *name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
        if (g_strcmp0(name, "fakesink") != 0 && g_strcmp0(name, "fakeaudiosink") != 0)
            real = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    if (!real) {
        GstPtr<GstBus> bus(gst_element_get_bus(probe.get()));
        GstMessagePtr warning(gst_bus_pop_filtered(
            bus.get(), GstMessageType(GST_MESSAGE_WARNING | GST_MESSAGE_ERROR)));
        *reason = warning ? MessageText(warning.get()) : QStringLiteral("No audio device found.");
    }
    return real;
}

// What the streaming threads share with the graph: at most one hand-over queued at a time, so
// a slow user-interface thread sees only the newest frame (the appsink keeps just that one).
struct VideoFrameHandoff
{
    std::atomic<bool> pending {false};
    std::mutex mutex;
    VideoGraph *graph = nullptr; // under the mutex; null once the graph has let go
};

struct VideoGraph::Probes
{
    UnreferencedPictureSkipper skipper;
    FrameStamper stamper;
    ArrivalCounter arrivals;
};

namespace {

GstFlowReturn OnFrame(GstAppSink *, gpointer data)
{
    auto *handoff = static_cast<std::shared_ptr<VideoFrameHandoff> *>(data)->get();
    if (!handoff->pending.exchange(true)) {
        std::lock_guard lock(handoff->mutex);
        if (handoff->graph)
            QMetaObject::invokeMethod(handoff->graph, "OnFrameAvailable", Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

// A paused sink takes no frame at the end: a positioning under way learns of it this way (the
// bus's end-of-stream message waits for playing).
void OnEndOfStream(GstAppSink *sink, gpointer data)
{
    OnFrame(sink, data);
}

// Stopping a pipeline joins its streaming threads (tens of milliseconds, more on a busy
// machine): done on threads of their own, which the process waits for at its end.
class Teardowns
{
public:
    static void Run(std::function<void()> work)
    {
        static Teardowns teardowns;
        teardowns.Start(std::move(work));
    }

    ~Teardowns()
    {
        std::lock_guard lock(m_mutex);
        for (Entry &entry : m_entries)
            entry.thread.join();
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void Start(std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [](Entry &entry) {
            if (!*entry.done)
                return false;
            entry.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_entries.push_back({std::thread([work = std::move(work), done] {
            work();
            *done = true;
        }),
            done});
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace

bool VolumeForStep(int position, long *volume)
{
    if (position < 0 || position > 6)
        return false;
    *volume = kVolumeSteps[position];
    return true;
}

bool RateForStep(int position, double *rate)
{
    if (position < 0 || position > 6)
        return false;
    *rate = kRateSteps[position];
    return true;
}

double LinearVolume(long volume)
{
    if (volume <= -10000)
        return 0.0;
    return std::pow(10.0, double(std::min(volume, 0L)) / 2000.0);
}

VideoGraph::VideoGraph(QObject *parent)
    : QObject(parent)
{
    m_copier.setMaxThreadCount(1);
}

VideoGraph::~VideoGraph()
{
    Close();
    // No copy lands on a graph that is gone.
    m_copier.waitForDone();
}

double VideoGraph::FrameRate() const
{
    return m_index.fpsNumerator > 0 ? double(m_index.fpsNumerator) / m_index.fpsDenominator : 0.0;
}

std::int64_t VideoGraph::DecodedPictures() const
{
    return m_probes ? m_probes->stamper.passed() : 0;
}

std::int64_t VideoGraph::Duration() const
{
    return m_index.duration / 100;
}

// What an open's thread makes for the graph. The pipeline, once handed over (published
// under the mutex), runs the graph's probes: from then on the graph waits for the thread
// before it lets go of them.
struct VideoGraph::Opening
{
    QString path;
    std::shared_ptr<const FrameIndex> index;
    std::shared_ptr<Probes> probes = std::make_shared<Probes>();
    std::thread thread;
    std::mutex mutex;
    std::atomic<bool> cancelled {false};
    GstElement *pipeline = nullptr;
    GstElement *appSink = nullptr;
    GstSamplePtr sample;
    std::int64_t frame = -1; // the sample's frame, −1 when its own stamp says
    bool seeked = false; // taken back to frame 0 by a seek
    bool quarterTurn = false;
    bool ok = false;
    QString error;
    QString audioWarning;

    ~Opening() { Release(); }
    void Release()
    {
        sample.reset();
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
        if (appSink) {
            gst_object_unref(appSink);
            appSink = nullptr;
        }
    }
};

bool VideoGraph::Open(const QString &path)
{
    OpenAsync(path);
    SettleOpen();
    return IsOpen();
}

bool VideoGraph::Open(const QString &path, std::shared_ptr<const FrameIndex> index)
{
    Close();
    m_error.clear();
    if (!index)
        return false;
    OpenAsync(path, std::move(index));
    SettleOpen();
    return IsOpen();
}

void VideoGraph::OpenAsync(const QString &path, std::shared_ptr<const FrameIndex> index)
{
    Close();
    m_error.clear();
    m_audioWarning.clear();
    auto job = std::make_shared<Opening>();
    job->path = path;
    job->index = std::move(index);
    m_opening = job;
    // Loading the decoders' plugins, reading the index and decoding the first frame take from
    // a tenth of a second to half a second: never on this thread.
    job->thread = std::thread([this, job] { Prepare(job); });
}

void VideoGraph::Prepare(const std::shared_ptr<Opening> &job)
{
    Opening &open = *job;
    QString error;
    std::shared_ptr<const FrameIndex> index = open.index;
    const auto fail = [&open, job, this](const QString &text) {
        // The graph releases a pipeline it has given up, after this thread has ended.
        std::lock_guard lock(open.mutex);
        if (open.cancelled)
            return;
        open.Release();
        open.error = text;
        QMetaObject::invokeMethod(
            this, [this, job] { FinishOpen(job); }, Qt::QueuedConnection);
    };
    if (!EnsureGStreamer(&error))
        return fail(error);
    if (!index && !(index = GetFrameIndex(open.path, &error)))
        return fail(error);
    if (index->width < 1 || index->height < 1)
        return fail(QStringLiteral("The video has no picture size."));
    open.index = index;

    GstPtr<GstElement> playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin)
        return fail(QStringLiteral("GStreamer's playbin is missing."));
    gst_object_ref_sink(playbin.get());
    // Video: converted on two threads, then handed to the graph's thread by the appsink.
    GError *err = nullptr;
    GstElement *videoSink = gst_parse_bin_from_description(
        "videoflip video-direction=auto ! videoconvert n-threads=2 ! "
        "appsink name=frames caps=video/x-raw,format=BGRx "
        "max-buffers=1 drop=true wait-on-eos=false enable-last-sample=false qos=true",
        TRUE, &err);
    if (!videoSink) {
        error = err ? QString::fromUtf8(err->message) : QStringLiteral("No video sink.");
        g_clear_error(&err);
        return fail(error);
    }
    GstElement *appSink = gst_bin_get_by_name(GST_BIN(videoSink), "frames");
    // Streams counted or restamped from the index show all their pictures: none may be
    // skipped when the machine is busy.
    if (index->countFrames || index->restamped())
        g_object_set(appSink, "qos", FALSE, nullptr);

    guint flags = kPlayVideo | kPlaySoftVolume | kPlayNativeVideo;
    QString reason;
    if (index->hasAudio) {
        if (AudioOutputAvailable(&reason)) {
            flags |= kPlayAudio;
            g_object_set(playbin.get(), "audio-sink",
                gst_element_factory_make("autoaudiosink", nullptr), nullptr);
            // Keeps the pitch when the rate changes.
            if (GstElement *tempo = gst_element_factory_make("scaletempo", nullptr))
                g_object_set(playbin.get(), "audio-filter", tempo, nullptr);
        } else {
            open.audioWarning = QStringLiteral("The video plays without sound: %1").arg(reason);
        }
    }
    g_object_set(playbin.get(), "uri", PathToUri(open.path).toUtf8().constData(), "video-sink",
        videoSink, "flags", flags, nullptr);

    GstElement *pipeline = nullptr;
    {
        std::lock_guard lock(open.mutex);
        if (open.cancelled) {
            gst_object_unref(appSink);
            return;
        }
        // Handed over: the graph's probes watch it from here on.
        open.pipeline = pipeline = playbin.release();
        open.appSink = appSink;
        Probes &probes = *open.probes;
        probes.skipper.Watch(pipeline);
        probes.stamper.SetIndex(index);
        probes.stamper.Watch(pipeline);
        // Frames of streams whose times are unreliable are known by their count.
        probes.arrivals.SetEnabled(index->countFrames);
        probes.arrivals.Attach(appSink);
        if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            error = QStringLiteral("The video cannot be played.");
    }
    if (!error.isEmpty() || !WaitForState(pipeline, kOpenTimeout, &error) || open.cancelled)
        return fail(error);
    GstSamplePtr sample(StepPaused(pipeline, appSink, 0, &error));
    if (!sample || open.cancelled)
        return fail(error.isEmpty() ? QStringLiteral("The video shows no picture.") : error);
    const std::int64_t frame
        = index->countFrames ? ArrivalCounter::FrameOf(sample.get()) : SampleFrame(sample.get(), *index);
    // The orientation tag of a phone's clip has turned the pictures upright (videoflip).
    const QSize size = SampleToImage(sample.get()).size();
    open.quarterTurn
        = index->width != index->height && size == QSize(index->height, index->width);
    // A first picture a few frames in (some program streams) is taken back to frame 0, and so
    // is one whose time is not the one a seek gives (Matroska), which the index holds. One
    // stamped late (MPEG program streams at 0.5 s) needs no seek: playing starts the clock at
    // it.
    const std::int64_t firstTime = SampleStreamTime(sample.get());
    open.frame = frame;
    if (frame > 0
        || (!index->countFrames && firstTime >= 0
            && std::abs(firstTime - index->times.front()) > index->frameDuration() / 4)) {
        std::int64_t shown = -1;
        sample.reset(SeekPausedToFrame(pipeline, appSink, *index, 0, std::max<std::int64_t>(frame, 0),
            1.0, -1, &shown, &error, &open.probes->skipper));
        if (!sample || open.cancelled)
            return fail(error.isEmpty() ? QStringLiteral("The video shows no picture.") : error);
        open.frame = shown;
        open.seeked = true;
    }
    std::lock_guard lock(open.mutex);
    if (open.cancelled)
        return;
    open.sample = std::move(sample);
    open.ok = true;
    QMetaObject::invokeMethod(
        this, [this, job] { FinishOpen(job); }, Qt::QueuedConnection);
}

void VideoGraph::SettleOpen()
{
    if (const std::shared_ptr<Opening> job = m_opening) {
        job->thread.join();
        FinishOpen(job);
    }
}

void VideoGraph::AbandonOpening()
{
    const std::shared_ptr<Opening> job = std::move(m_opening);
    m_opening.reset();
    m_runOnOpen = false;
    m_seekOnOpen = -1;
    if (!job)
        return;
    bool handedOver = false;
    {
        std::lock_guard lock(job->mutex);
        job->cancelled = true;
        handedOver = job->pipeline != nullptr;
    }
    if (!handedOver) {
        // Still reading the index or making elements: it ends on its own, touching nothing of
        // the graph's (waited for at the process's end).
        Teardowns::Run([job] { job->thread.join(); });
        return;
    }
    // Stopping the pipeline ends the thread's waits at once; the probes stay with the job.
    Teardowns::Run([job] {
        gst_element_set_state(job->pipeline, GST_STATE_NULL);
        job->thread.join();
        job->Release();
    });
}

void VideoGraph::FinishOpen(const std::shared_ptr<Opening> &job)
{
    if (!job || job != m_opening)
        return;
    if (job->thread.joinable())
        job->thread.join();
    m_opening.reset();
    const bool runOnOpen = m_runOnOpen;
    const std::int64_t seekOnOpen = m_seekOnOpen;
    m_runOnOpen = false;
    m_seekOnOpen = -1;
    if (!job->ok) {
        const QString error = job->error;
        Close();
        m_error = error.isEmpty() ? QStringLiteral("The video cannot be played.") : error;
        Q_EMIT opened(false);
        return;
    }
    m_path = job->path;
    m_sharedIndex = job->index;
    m_index = *job->index;
    m_pipeline = std::exchange(job->pipeline, nullptr);
    m_appSink = std::exchange(job->appSink, nullptr);
    m_probes = job->probes;
    m_audioWarning = job->audioWarning;
    m_quarterTurn = job->quarterTurn;

    m_handoff = std::make_shared<VideoFrameHandoff>();
    m_handoff->graph = this;
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = OnFrame;
    callbacks.new_preroll = OnFrame;
    callbacks.eos = OnEndOfStream;
    gst_app_sink_set_callbacks(GST_APP_SINK(m_appSink), &callbacks,
        new std::shared_ptr<VideoFrameHandoff>(m_handoff),
        [](gpointer p) { delete static_cast<std::shared_ptr<VideoFrameHandoff> *>(p); });

    m_bus = gst_element_get_bus(m_pipeline);
    // Qt's glib event dispatcher serves a bus watch on the default main context directly; any
    // other dispatcher polls the bus.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib")
        && !g_main_context_get_thread_default())
        m_busWatch = gst_bus_add_watch(m_bus, &VideoGraph::OnBusMessage, this);
    if (!m_busWatch) {
        m_busTimer = new QTimer(this);
        connect(m_busTimer, &QTimer::timeout, this, &VideoGraph::ProcessMessages);
        m_busTimer->start(20);
    }

    m_stop = FrameCount();
    Show(job->sample.get(), job->frame);
    job->sample.reset();
    if (job->seeked)
        KeepShown();
    SetVolume(m_volume);
    // A rate chosen while opening takes effect through a seek.
    if (m_rate != 1.0)
        SeekTo(m_shown, FrameCount());
    ScheduleBacklog();
    if (runOnOpen)
        Run();
    if (seekOnOpen >= 0)
        SeekToFrameAsync(seekOnOpen);
    Q_EMIT opened(true);
}

void VideoGraph::Close()
{
    AbandonOpening();
    SettleAsync(false);
    CancelBacklog();
    m_sharedIndex.reset();
    delete m_busTimer;
    m_busTimer = nullptr;
    if (m_busWatch) {
        gst_bus_remove_watch(m_bus);
        m_busWatch = 0;
    }
    if (m_handoff) {
        // No frame is handed over after this.
        std::lock_guard lock(m_handoff->mutex);
        m_handoff->graph = nullptr;
    }
    if (m_pipeline) {
        // Stopped elsewhere, with the probes it runs.
        Teardowns::Run([pipeline = m_pipeline, appSink = m_appSink, probes = m_probes] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            if (appSink)
                gst_object_unref(appSink);
        });
        m_pipeline = nullptr;
        m_appSink = nullptr;
    }
    if (m_appSink) {
        gst_object_unref(m_appSink);
        m_appSink = nullptr;
    }
    if (m_bus) {
        gst_object_unref(m_bus);
        m_bus = nullptr;
    }
    m_handoff.reset();
    m_probes.reset();
    m_recent.clear();
    m_index = FrameIndex();
    m_path.clear();
    m_image = QImage();
    m_running = false;
    m_atEnd = false;
    m_pipelineLost = false;
    m_shown = 0;
    m_heldTime = -1;
    m_stop = 0;
    m_rate = 1.0;
    m_delivered = 0;
    m_quarterTurn = false;
}

int VideoGraph::OnBusMessage(GstBus *, GstMessage *message, void *self)
{
    static_cast<VideoGraph *>(self)->HandleMessage(message);
    return TRUE;
}

void VideoGraph::ProcessMessages()
{
    while (m_bus) {
        GstMessagePtr message(gst_bus_pop(m_bus));
        if (!message)
            break;
        HandleMessage(message.get());
    }
}

void VideoGraph::HandleMessage(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (m_async.target >= 0 && !m_running) {
            // Landed after the last key picture: nothing reaches the sink (unless the sink
            // told already and the next seek is under way).
            if (gst_app_sink_is_eos(GST_APP_SINK(m_appSink)))
                AsyncFurtherBack();
            break;
        }
        if (!m_atEnd) {
            // The bus can be served before the last frame's hand-over: that frame is shown
            // first, so the end is never told over the one before it.
            if (m_running)
                OnFrameAvailable();
            m_atEnd = true;
            Q_EMIT endOfStream();
        }
        break;
    case GST_MESSAGE_ERROR:
        m_error = MessageText(message);
        if (m_running) {
            m_running = false;
            Q_EMIT errorOccurred(m_error);
        }
        break;
    default:
        break;
    }
}

void VideoGraph::Show(GstSample *sample, std::int64_t frame)
{
    QImage image = SampleToImage(sample);
    if (image.isNull())
        return;
    m_image = image;
    if (frame < 0)
        frame
            = m_index.countFrames ? ArrivalCounter::FrameOf(sample) : SampleFrame(sample, m_index);
    if (frame >= 0)
        m_shown = frame;
    m_pipelineLost = false;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    m_heldTime
        = buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? std::int64_t(GST_BUFFER_PTS(buffer)) : -1;
    ++m_delivered;
    if (!m_quiet)
        Q_EMIT frameChanged(m_image, m_shown);
}

void VideoGraph::OnFrameAvailable()
{
    if (m_handoff)
        m_handoff->pending = false;
    if (!m_appSink)
        return;
    if (m_async.target >= 0 && !m_running) {
        ContinueAsync();
        return;
    }
    GstSamplePtr newest;
    while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_appSink), 0))
        newest.reset(sample);
    if (!newest && !m_running)
        newest.reset(gst_app_sink_try_pull_preroll(GST_APP_SINK(m_appSink), 0));
    if (newest) {
        Show(newest.get());
        // The last frames played are kept: a pause and a step back find them decoded.
        if (m_running)
            KeepShown();
    }
}

bool VideoGraph::SeekTo(std::int64_t frame, std::int64_t stop)
{
    CancelBacklog();
    const std::int64_t pipelineFrame = PipelineFrame();
    m_recent.clear();
    const std::int64_t n = FrameCount();
    frame = std::clamp<std::int64_t>(frame, 0, n);
    m_stop = std::clamp<std::int64_t>(stop, 0, n);
    // Position N shows the last frame and reads as the end.
    const std::int64_t target = std::min(frame, n - 1);
    const std::int64_t stopTime
        = m_stop < n && m_stop > target ? m_index.times[size_t(m_stop)] : std::int64_t(-1);
    ProcessMessages();
    const bool atEnd = m_atEnd;
    m_atEnd = false;
    if (m_running && !m_index.countFrames) {
        if (!SeekFlushing(m_pipeline, m_rate, m_index.SeekTime(target), stopTime)) {
            m_error = QStringLiteral("The video cannot be positioned.");
            return false;
        }
        m_atEnd = frame >= n;
        return true;
    }
    // Paused (or a stream that needs counting): the call returns with the frame on screen.
    if (m_running)
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    std::int64_t shown = -1;
    GstSamplePtr sample(SeekPausedToFrame(m_pipeline, m_appSink, m_index, target,
        atEnd || m_running ? -1 : pipelineFrame, m_rate, stopTime, &shown, &m_error,
        &m_probes->skipper));
    if (sample) {
        Show(sample.get(), shown);
        if (!m_running) {
            KeepShown();
            ScheduleBacklog();
        }
    }
    if (m_running)
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    if (!sample) {
        // The position stays the frame on screen; the pipeline holds who knows what.
        m_atEnd = false;
        m_recent.clear();
        m_pipelineLost = true;
        return false;
    }
    m_atEnd = frame >= n;
    return true;
}

bool VideoGraph::Run()
{
    if (m_opening) {
        m_runOnOpen = true;
        return true;
    }
    SettleAsync();
    CancelBacklog();
    if (!m_pipeline)
        return false;
    // Kept frames may be on screen while the pipeline holds a later one.
    if (!m_atEnd && !m_recent.empty() && m_recent.back().frame != m_shown
        && !SeekTo(m_shown, m_stop))
        return false;
    m_recent.clear();
    ProcessMessages();
    StartClockAtHeldFrame();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    m_running = true;
    return true;
}

void VideoGraph::StartClockAtHeldFrame()
{
    if (m_atEnd || m_heldTime < 0)
        return;
    // The sink's own segment: steps move it on, the one it handed out with the frame stays.
    GstBaseSink *sink = GST_BASE_SINK(m_appSink);
    GST_OBJECT_LOCK(sink);
    GstSegment segment;
    gst_segment_copy_into(&sink->segment, &segment);
    GST_OBJECT_UNLOCK(sink);
    if (segment.format != GST_FORMAT_TIME)
        return;
    const GstClockTime running
        = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, GstClockTime(m_heldTime));
    const GstClockTime start = gst_element_get_start_time(m_pipeline);
    // A gap under a frame is left alone: the sound played up to the pause goes on from there.
    if (running != GST_CLOCK_TIME_NONE && start != GST_CLOCK_TIME_NONE
        && running > start + GstClockTime(m_index.frameDuration()))
        gst_element_set_start_time(m_pipeline, running);
}

bool VideoGraph::Pause()
{
    if (m_opening) {
        m_runOnOpen = false;
        return true;
    }
    SettleAsync();
    if (!m_pipeline)
        return false;
    const bool wasRunning = m_running;
    m_running = false;
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        m_recent.clear();
        return false;
    }
    ProcessMessages();
    // At the end the pipeline holds none of the frames played.
    if (m_atEnd)
        m_recent.clear();
    if (wasRunning && !m_atEnd) {
        // The sink holds the next frame as its preroll; that frame goes on screen so that the
        // position and the picture agree and a step goes on from there.
        if (WaitForState(m_pipeline, kSeekTimeout, &m_error)) {
            GstSamplePtr sample(StepPaused(m_pipeline, m_appSink, 0, &m_error));
            if (sample) {
                Show(sample.get());
                // Joins the frames played when none was left out; the pipeline holds it.
                KeepShown();
            } else {
                m_recent.clear();
            }
        } else {
            m_recent.clear();
        }
        ProcessMessages();
    }
    ScheduleBacklog();
    return true;
}

bool VideoGraph::Stop()
{
    if (m_opening) {
        m_runOnOpen = false;
        m_seekOnOpen = -1;
        return true;
    }
    SettleAsync();
    if (!m_pipeline)
        return false;
    m_running = false;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    return SeekTo(0, FrameCount());
}

std::int64_t VideoGraph::GetCurrentPosition()
{
    if (!m_pipeline)
        return 0;
    ProcessMessages();
    if (m_atEnd)
        return FrameCount();
    // Not the clock: it runs ahead of the frame painted.
    return m_shown;
}

bool VideoGraph::SetPositions(std::int64_t current, std::int64_t stop)
{
    SettleOpen();
    SettleAsync();
    if (!m_pipeline)
        return false;
    return SeekTo(current, stop);
}

bool VideoGraph::StepFrame(std::int64_t delta)
{
    SettleOpen();
    SettleAsync();
    if (!m_pipeline)
        return false;
    const std::int64_t n = FrameCount();
    const std::int64_t from = GetCurrentPosition();
    const std::int64_t to = std::clamp<std::int64_t>(from + delta, 0, n);
    if (!m_running && !m_atEnd && to == n && from == n - 1) {
        // The end shows the last frame, which is on screen already.
        m_atEnd = true;
        return true;
    }
    if (!m_running && !m_atEnd && to < n) {
        if (ShowRecent(to))
            return true;
        if (to == from + 1 && PipelineFrame() == from) {
            // One decoded frame instead of a seek back to the key frame.
            GstSamplePtr sample(StepPaused(m_pipeline, m_appSink, 1, &m_error));
            if (sample) {
                Show(sample.get(), m_index.countFrames ? to : -1);
                if (m_shown == to) {
                    KeepShown();
                    return true;
                }
            }
        }
        if (to < from)
            return StepBackTo(to);
    }
    return SeekTo(to, n);
}

std::size_t VideoGraph::RecentBudget() const
{
    const std::size_t frameBytes
        = std::max<std::size_t>(1, std::size_t(m_index.width) * std::size_t(m_index.height) * 4);
    return std::clamp<std::size_t>(kRecentFramesBytes / frameBytes, 1, 300);
}

std::int64_t VideoGraph::PipelineFrame() const
{
    if (m_pipelineLost)
        return -1;
    return m_recent.empty() ? m_shown : m_recent.back().frame;
}

bool VideoGraph::ShowRecent(std::int64_t frame)
{
    if (m_recent.empty() || frame < m_recent.front().frame || frame > m_recent.back().frame)
        return false;
    m_image = m_recent[size_t(frame - m_recent.front().frame)].image;
    m_shown = frame;
    ++m_delivered;
    Q_EMIT frameChanged(m_image, m_shown);
    return true;
}

void VideoGraph::KeepShown()
{
    if (!m_recent.empty() && m_recent.back().frame + 1 != m_shown)
        m_recent.clear();
    m_recent.push_back({m_shown, m_image});
    OwnCopy(m_recent.back());
    while (m_recent.size() > RecentBudget())
        m_recent.pop_front();
}

void VideoGraph::OwnCopy(const RecentFrame &kept)
{
    // The image shares the sink's buffer, which has to go back to the pipeline: a copy of its
    // own takes its place, made on a thread of its own (tens of milliseconds at 1080p on a busy
    // machine, too long for this thread at every frame).
    const std::int64_t frame = kept.frame;
    const QImage shared = kept.image;
    m_copier.start([this, frame, shared] {
        QImage own = shared.copy();
        const qint64 key = shared.cacheKey();
        // Run on this thread; dropped when the graph is gone (it waits for this task first).
        QMetaObject::invokeMethod(
            this,
            [this, frame, key, own = std::move(own)]() mutable {
                for (RecentFrame &recent : m_recent)
                    if (recent.frame == frame && recent.image.cacheKey() == key)
                        recent.image = std::move(own);
            },
            Qt::QueuedConnection);
    });
}

bool VideoGraph::StepBackTo(std::int64_t frame)
{
    // The way from the key frame has to be decoded anyway: the frames on it are kept, as many
    // as the budget allows, for the steps back that follow.
    const std::int64_t key = KeyFrameBefore(frame);
    const std::int64_t keep = std::min<std::int64_t>(frame - key + 1, std::int64_t(RecentBudget()));
    m_quiet = true;
    bool ok = SeekTo(frame - keep + 1, m_stop);
    for (std::int64_t steps = 1; ok && m_shown < frame && steps < keep; ++steps) {
        GstSamplePtr sample(StepPaused(m_pipeline, m_appSink, 1, &m_error));
        ok = sample != nullptr;
        if (ok) {
            Show(sample.get(), m_index.countFrames ? m_shown + 1 : -1);
            KeepShown();
        }
    }
    m_quiet = false;
    if (ok && m_shown != frame)
        return SeekTo(frame, m_stop);
    if (ok)
        Q_EMIT frameChanged(m_image, m_shown);
    return ok;
}

bool VideoGraph::SetRate(double rate)
{
    if (m_opening && rate > 0.0) {
        m_rate = rate;
        return true;
    }
    SettleAsync();
    if (!m_pipeline || !(rate > 0.0))
        return false;
    const std::int64_t position = GetCurrentPosition();
    m_rate = rate;
    // A rate takes effect through a seek; the frame on screen stays.
    return SeekTo(position, m_stop);
}

bool VideoGraph::SetRateStep(int position)
{
    double rate = 1.0;
    return RateForStep(position, &rate) && SetRate(rate);
}

bool VideoGraph::SetVolume(long volume)
{
    m_volume = std::clamp(volume, -10000L, 0L);
    if (!m_pipeline)
        return false;
    g_object_set(m_pipeline, "volume", LinearVolume(m_volume), nullptr);
    return true;
}

bool VideoGraph::SetVolumeStep(int position)
{
    long volume = 0;
    return VolumeForStep(position, &volume) && SetVolume(volume);
}

void VideoGraph::SeekToFrameAsync(std::int64_t frame)
{
    if (m_opening) {
        // The length is known once open: clamped then.
        m_seekOnOpen = std::max<std::int64_t>(0, frame);
        return;
    }
    if (!m_pipeline) {
        QTimer::singleShot(0, this, [this] { Q_EMIT positionReached(0, false); });
        return;
    }
    frame = std::clamp<std::int64_t>(frame, 0, FrameCount());
    if (m_async.target >= 0) {
        // Replaces the request under way as soon as the sink takes its next frame.
        m_async.queued = frame;
        return;
    }
    StartAsync(frame);
}

std::int64_t VideoGraph::RequestedPosition()
{
    if (m_opening)
        return std::max<std::int64_t>(0, m_seekOnOpen);
    if (m_async.queued >= 0)
        return m_async.queued;
    if (m_async.requested >= 0)
        return m_async.requested;
    return GetCurrentPosition();
}

void VideoGraph::StepFrameAsync(std::int64_t delta)
{
    if (m_opening) {
        SeekToFrameAsync(RequestedPosition() + delta);
        return;
    }
    if (!m_pipeline) {
        QTimer::singleShot(0, this, [this] { Q_EMIT positionReached(0, false); });
        return;
    }
    const std::int64_t from = RequestedPosition();
    const std::int64_t n = FrameCount();
    const std::int64_t to = std::clamp<std::int64_t>(from + delta, 0, n);
    if (!IsSeeking() && !m_running && !m_atEnd && to < from && to < n
        && (m_recent.empty() || to < m_recent.front().frame)) {
        // Back beyond the kept frames: decode the way from the key frame, keeping it.
        const std::int64_t key = KeyFrameBefore(to);
        const std::int64_t keep
            = std::min<std::int64_t>(to - key + 1, std::int64_t(RecentBudget()));
        StartAsync(to, to - keep + 1);
        return;
    }
    SeekToFrameAsync(to);
}

void VideoGraph::StartAsync(std::int64_t frame, std::int64_t keepFrom)
{
    const std::int64_t n = FrameCount();
    m_async = AsyncSeek();
    m_async.requested = frame;
    m_async.target = std::min(frame, n - 1);
    m_async.started = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t target = m_async.target;
    ProcessMessages();
    // Quick cases are done at once: while playing a seek does not wait, and kept frames cost
    // no decoding. Everything else, a single step forward too, is decoded while the event loop
    // runs.
    if (m_running && m_index.countFrames) {
        // Counted from the start while playing would wait: paused for the way, then resumed.
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_running = false;
        m_async.resume = true;
    }
    if (m_running
        || (!m_atEnd && (ShowRecent(target) || (target == m_shown && PipelineFrame() == target)))) {
        const std::int64_t requested = m_async.requested;
        m_async = AsyncSeek();
        const bool ok = m_running ? SetPositions(requested, n) : (m_atEnd = requested >= n, true);
        if (!m_running)
            ScheduleBacklog();
        const std::int64_t position = GetCurrentPosition();
        QTimer::singleShot(0, this, [this, position, ok] { Q_EMIT positionReached(position, ok); });
        return;
    }
    if (!m_asyncTimer) {
        m_asyncTimer = new QTimer(this);
        connect(m_asyncTimer, &QTimer::timeout, this, &VideoGraph::OnAsyncTick);
    }
    m_asyncTimer->start(100);
    m_async.key = KeyFrameBefore(target);
    const std::int64_t at = PipelineFrame();
    // A short way forward (within the group of pictures) is stepped instead of sought.
    if (keepFrom >= 0 && keepFrom < target) {
        CancelBacklog();
        m_async.keepFrom = keepFrom;
        SeekAsyncFrom(keepFrom);
    } else if (!m_atEnd && at >= 0 && target > at
        && (m_index.countFrames
            || target - at <= std::max<std::int64_t>(1, target - m_async.key))) {
        // The last frames on the way are kept, as for a seek.
        const std::int64_t budget = std::int64_t(RecentBudget());
        const std::int64_t keep = std::min(target - at - 1, budget - budget / 4 - 1);
        if (keep > 0) {
            m_async.keepFrom = target - keep;
            StepAsync(m_async.keepFrom - at);
        } else {
            StepAsync(target - at);
        }
    } else {
        // The frames just before the target are decoded on the way anyway: the last of them are
        // kept, so that the first steps back cost nothing. A quarter of the budget is left to
        // the background pass, which goes on further back.
        CancelBacklog();
        const std::int64_t budget = std::int64_t(RecentBudget());
        const std::int64_t keep = std::min(target - m_async.key, budget - budget / 4 - 1);
        if (keep > 0) {
            m_async.keepFrom = target - keep;
            SeekAsyncFrom(m_async.keepFrom);
        } else {
            SeekAsyncFrom(target);
        }
    }
}

std::int64_t VideoGraph::KeyFrameBefore(std::int64_t frame) const
{
    // Counted streams know their frames only from the start.
    return m_index.countFrames ? 0 : m_index.KeyFrameAtOrBefore(frame);
}

bool VideoGraph::SeekAsyncFrom(std::int64_t start, bool fromStreamStart)
{
    // Frames of counted streams are numbered by their arrival after a seek to the start.
    if (m_index.countFrames)
        fromStreamStart = true;
    m_recent.clear();
    m_async.stepping = false;
    m_async.back = m_async.target - start;
    m_async.fromStart = fromStreamStart;
    m_atEnd = false;
    if (!SeekFlushing(
            m_pipeline, m_rate, fromStreamStart ? 0 : m_index.SeekTime(start), -1)) {
        m_error = QStringLiteral("The video cannot be positioned.");
        FinishAsync(false);
        return false;
    }
    m_stop = FrameCount();
    return true;
}

void VideoGraph::StepAsync(std::int64_t count)
{
    m_async.stepping = true;
    if (!gst_element_send_event(
            m_pipeline, gst_event_new_step(GST_FORMAT_BUFFERS, guint64(count), 1.0, TRUE, FALSE))) {
        m_error = QStringLiteral("The video cannot step.");
        FinishAsync(false);
    }
}

void VideoGraph::ContinueAsync()
{
    GstSamplePtr sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(m_appSink), 0));
    // Landed after the last key picture: nothing reaches the sink.
    const bool ended = !sample && gst_app_sink_is_eos(GST_APP_SINK(m_appSink));
    if (!sample && !ended)
        return;
    if (m_async.queued >= 0) {
        const std::int64_t newer = m_async.queued;
        const bool resume = m_async.resume;
        m_async = AsyncSeek();
        m_recent.clear();
        // The pipeline holds the frame just taken (or none), not the one on screen.
        m_pipelineLost = true;
        StartAsync(newer);
        m_async.resume = m_async.target >= 0 && resume;
        if (m_async.target < 0 && resume && !m_atEnd)
            Resume();
        return;
    }
    if (ended) {
        AsyncFurtherBack();
        return;
    }
    const std::int64_t target = m_async.target;
    const std::int64_t shown = m_index.countFrames ? ArrivalCounter::FrameOf(sample.get())
                                                   : SampleFrame(sample.get(), m_index);
    // From the very start, a first frame beyond the target is as near as the stream allows.
    if (shown < 0 || shown == target || (shown > target && m_async.fromStart)) {
        Show(sample.get(), shown < 0 ? target : shown);
        KeepShown();
        FinishAsync(true);
        return;
    }
    if (shown < target) {
        if (m_async.keepFrom >= 0 && shown >= m_async.keepFrom) {
            m_quiet = true;
            Show(sample.get(), shown);
            m_quiet = false;
            KeepShown();
            StepAsync(1);
        } else {
            if (m_async.keepFrom >= 0 && shown < m_async.keepFrom) {
                StepAsync(m_async.keepFrom - shown);
                return;
            }
            StepAsync(target - shown);
        }
        return;
    }
    AsyncFurtherBack();
}

void VideoGraph::AsyncFurtherBack()
{
    const std::int64_t target = m_async.target;
    if (m_async.fromStart) {
        FinishAsync(false);
        return;
    }
    if (target - m_async.back <= 0 || ++m_async.attempt > 4) {
        // Still beyond (an MPEG program stream asked for its first frame's time may land a
        // group later): from the very start of the stream.
        SeekAsyncFrom(0, true);
        return;
    }
    const std::int64_t fps = std::max<std::int64_t>(1, GST_SECOND / m_index.frameDuration());
    const std::int64_t back
        = m_async.back <= 0 ? std::max(2 * fps, target - m_async.key + 1) : m_async.back * 4;
    SeekAsyncFrom(std::max<std::int64_t>(0, target - back));
}

void VideoGraph::FinishAsync(bool ok)
{
    const std::int64_t requested = m_async.requested;
    const bool resume = m_async.resume;
    m_async = AsyncSeek();
    if (m_asyncTimer)
        m_asyncTimer->stop();
    if (ok) {
        m_atEnd = requested >= FrameCount();
    } else {
        m_recent.clear();
        m_pipelineLost = true;
    }
    if (resume && !m_atEnd)
        Resume();
    if (ok)
        ScheduleBacklog();
    Q_EMIT positionReached(ok ? GetCurrentPosition() : m_shown, ok);
}

void VideoGraph::ScheduleBacklog()
{
    if (!m_pipeline || m_running || m_index.countFrames)
        return;
    if (!m_backlogTimer) {
        m_backlogTimer = new QTimer(this);
        m_backlogTimer->setSingleShot(true);
        connect(m_backlogTimer, &QTimer::timeout, this, &VideoGraph::StartBacklog);
    }
    // A moment of rest first: quick presses do not start one each.
    m_backlogTimer->start(50);
}

void VideoGraph::CancelBacklog()
{
    if (m_backlogTimer)
        m_backlogTimer->stop();
    m_backlog.Cancel();
}

void VideoGraph::StartBacklog()
{
    if (!m_pipeline || m_running || IsSeeking() || m_atEnd || m_pipelineLost || m_index.countFrames)
        return;
    const std::int64_t front = m_recent.empty() ? m_shown : m_recent.front().frame;
    const std::int64_t kept = std::int64_t(std::max<std::size_t>(1, m_recent.size()));
    const std::int64_t room = std::int64_t(RecentBudget()) - kept;
    if (front <= 0 || room < 1)
        return;
    // The group the frame before lies in, as far back as the budget allows: decoding starts
    // at its key frame anyway.
    const std::int64_t last = front - 1;
    const std::int64_t first = std::max(KeyFrameBefore(last), last - room + 1);
    if (m_backlog.IsRunning() && m_backlog.First() == first && m_backlog.Last() == last)
        return;
    m_backlog.Start(m_path, m_sharedIndex, first, last, this,
        [this](FrameBacklog::Frames frames) { OnBacklog(std::move(frames)); });
}

void VideoGraph::OnBacklog(FrameBacklog::Frames frames)
{
    m_backlog.Cancel();
    const std::int64_t count = std::int64_t(frames.images.size());
    const std::int64_t front = m_recent.empty() ? m_shown : m_recent.front().frame;
    // Only while the frames still join those kept (and the pipeline holds the newest).
    if (count > 0 && !m_running && !m_pipelineLost && !m_atEnd && frames.first + count == front) {
        if (m_recent.empty()) {
            m_recent.push_back({m_shown, m_image});
            OwnCopy(m_recent.back());
        }
        for (std::int64_t k = count - 1; k >= 0; --k)
            m_recent.push_front({frames.first + k, std::move(frames.images[size_t(k)])});
        while (m_recent.size() > RecentBudget())
            m_recent.pop_front();
    }
}

void VideoGraph::Resume()
{
    m_recent.clear();
    StartClockAtHeldFrame();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        m_running = true;
}

void VideoGraph::SettleAsync(bool position)
{
    if (!IsSeeking())
        return;
    const std::int64_t frame = m_async.queued >= 0 ? m_async.queued : m_async.requested;
    const bool resume = m_async.resume;
    m_async = AsyncSeek();
    if (m_asyncTimer)
        m_asyncTimer->stop();
    m_recent.clear();
    if (!position)
        return;
    // Where the pipeline stands is not known while a seek or step is under way.
    m_atEnd = true;
    const bool ok = SeekTo(frame, FrameCount());
    if (resume && !m_atEnd)
        Resume();
    Q_EMIT positionReached(GetCurrentPosition(), ok);
}

void VideoGraph::OnAsyncTick()
{
    if (m_async.target < 0)
        return;
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_async.started;
    if (elapsed > qint64(kSeekTimeout.count()) * 1000) {
        m_error = QStringLiteral("The video shows no picture at this position.");
        FinishAsync(false);
        return;
    }
    if (elapsed >= 500) {
        const std::int64_t way = std::max<std::int64_t>(1, m_async.target - m_async.key + 1);
        Q_EMIT seekProgress(int(std::min<std::int64_t>(99, 100 * DecodedPictures() / way)));
    }
}
