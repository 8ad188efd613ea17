#pragma once

#include "video/framebacklog.h"
#include "video/frameindex.h"
#include "video/frameseek.h"
#include "video/frameskip.h"
#include "video/framestamp.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstSample GstSample;
class QTimer;
struct VideoFrameHandoff;

// The slider steps of volume (hundredths of a decibel) and rate, positions 0 to 6; false for
// other positions.
bool VolumeForStep(int position, long *volume);
bool RateForStep(int position, double *rate);
// Whether an audio device can be opened here; when not, GStreamer's reason.
bool AudioOutputAvailable(QString *reason);

// Hundredths of a decibel to GStreamer's linear volume: 10^(v / 2000); −10000 and below is 0.
double LinearVolume(long volume);

// One opened video on a GStreamer playbin, addressed in frames. Positions run from 0 to N, the
// frame count: frame n is the n-th frame in presentation order, and N means the video has
// ended (the last frame stays on screen). Every frame's time comes from a frame index built on
// open, so seeks land on the exact frame in every container.
//
// Every call must come from the thread that owns the object (the user-interface thread). The
// streaming threads only hand over frames; the newest frame wins and reaches this thread as
// frameChanged. Bus messages are served by the Qt event loop. The pipeline is made and prerolled
// on a thread of the open's own, and stopped on another once closed, so that neither holds the
// owner's thread.
class VideoGraph : public QObject
{
    Q_OBJECT
public:
    // Memory for the frames kept for backward steps.
    static constexpr std::size_t kRecentFramesBytes = 300u << 20;

    explicit VideoGraph(QObject *parent = nullptr);
    ~VideoGraph() override;

    // Opens the file paused at frame 0; false with ErrorText() when it cannot be played.
    bool Open(const QString &path);
    // The same with the frame index given (built for this file).
    bool Open(const QString &path, std::shared_ptr<const FrameIndex> index);
    // The same without waiting: the index is read (or built), the pipeline made and its first
    // frame decoded on a thread of its own, and the open ends with opened (and frameChanged
    // before it). Meanwhile IsOpening() holds: Run, Pause, Stop, the rate and the asynchronous
    // seeks and steps are kept for the end of the open, the waiting positionings first wait for
    // it, and Close (or another open) gives it up.
    void OpenAsync(const QString &path, std::shared_ptr<const FrameIndex> index = nullptr);
    bool IsOpening() const { return m_opening != nullptr; }
    void Close();
    bool IsOpen() const { return m_pipeline != nullptr; }
    QString Path() const { return m_path; }
    // The reason of the last failure (GStreamer's own text where it gave one).
    QString ErrorText() const { return m_error; }
    // Set by Open when the file has sound that cannot be played (no audio device): the video
    // plays without it. Empty otherwise.
    QString AudioWarning() const { return m_audioWarning; }

    // The size the video is shown at, upright: pixels that are not square (anamorphic 16:9 PAL
    // is 720 × 576 with pixels 64:45 wide) stretch its width, and a clip whose orientation tag
    // turns it a quarter (a phone held upright) swaps width and height.
    QSize VideoSize() const
    {
        return m_quarterTurn ? QSize(m_index.height, m_index.displayWidth())
                             : QSize(m_index.displayWidth(), m_index.height);
    }
    // The size of the decoded frames (GetCurrentImage), turned upright as well.
    QSize FrameSize() const
    {
        return m_quarterTurn ? QSize(m_index.height, m_index.width)
                             : QSize(m_index.width, m_index.height);
    }
    // The pictures are turned a quarter upright by the clip's orientation tag.
    bool QuarterTurned() const { return m_quarterTurn; }
    double FrameRate() const;
    std::int64_t FrameCount() const { return m_index.frameCount(); }
    // Length in 100 ns units.
    std::int64_t Duration() const;
    const FrameIndex &Index() const { return m_index; }

    bool Run();
    bool Pause();
    // Stops playing and shows frame 0.
    bool Stop();
    bool IsRunning() const { return m_running; }

    // The frame on screen (while playing too: the newest frame handed over as frameChanged);
    // N once the video has ended.
    std::int64_t GetCurrentPosition();
    // Moves to frame current (clamped to 0 … N) and plays up to frame stop (N: to the end).
    // While paused the call returns with the new frame on screen.
    bool SetPositions(std::int64_t current, std::int64_t stop);
    bool SeekToFrame(std::int64_t frame) { return SetPositions(frame, FrameCount()); }
    bool GoToStart() { return SetPositions(0, FrameCount()); }
    bool GoToEnd() { return SetPositions(FrameCount(), FrameCount()); }
    // current + delta, clamped. While paused, one step forward decodes just the next frame,
    // and the frames decoded on the way to a frame stepped back to are kept (up to
    // kRecentFramesBytes), so that further steps back through them cost no decoding. So are
    // the last frames played before a pause and those decoded on the way of an asynchronous
    // seek or step.
    bool StepFrame(std::int64_t delta);

    // The same without waiting: the call returns at once and the work goes on while the event
    // loop runs. The frame arrives as frameChanged and the request ends with positionReached.
    // A newer request replaces one still under way (only the newest ends with
    // positionReached); work lasting over half a second reports seekProgress meanwhile. Any
    // call above first settles a request still under way.
    void SeekToFrameAsync(std::int64_t frame);
    void StepFrameAsync(std::int64_t delta);
    bool IsSeeking() const
    {
        return m_async.target >= 0 || m_async.queued >= 0 || m_seekOnOpen >= 0;
    }
    // Where the newest request goes (N: the end); the frame on screen when none is under way.
    std::int64_t RequestedPosition();
    // Waits for the request under way to end on its frame (for a caller that needs the frame
    // itself, such as a capture); nothing when none is under way.
    void FinishSeeking()
    {
        SettleOpen();
        SettleAsync();
    }

    bool SetRate(double rate);
    double Rate() const { return m_rate; }
    bool SetRateStep(int position);
    // Hundredths of a decibel, −10000 (silence) to 0.
    bool SetVolume(long volume);
    long Volume() const { return m_volume; }
    bool SetVolumeStep(int position);

    // The image on screen (a null image before the first frame).
    QImage GetCurrentImage() const { return m_image; }
    // Frames handed to this thread since Open (for playback measurements).
    std::int64_t DeliveredFrames() const { return m_delivered; }
    // The first of the frames kept decoded for steps back (the frame on screen when none are).
    std::int64_t KeptFrom() const { return m_recent.empty() ? m_shown : m_recent.front().frame; }
    // Pictures handed to the decoder since the last positioning (for measurements).
    std::int64_t DecodedPictures() const;

    // Serves pending bus messages now (the event loop does it too).
    void ProcessMessages();

Q_SIGNALS:
    // An asynchronous open has ended: ok with the first frame on screen, else ErrorText() says
    // why.
    void opened(bool ok);
    // The newest frame on screen and its frame number.
    void frameChanged(const QImage &image, std::int64_t frame);
    // An asynchronous positioning has ended on frame (the position, N at the end); ok is
    // false when the video could not be positioned there.
    void positionReached(std::int64_t frame, bool ok);
    // How far an asynchronous positioning has come, 0 to 100, for work over half a second.
    void seekProgress(int percent);
    // The video has played to its end.
    void endOfStream();
    // Playback failed while running (text from GStreamer).
    void errorOccurred(const QString &text);

private Q_SLOTS:
    // Takes the newest frame from the appsink (queued from the streaming thread).
    void OnFrameAvailable();

private:
    // One asynchronous positioning: a seek, then steps, driven by the frames the paused sink
    // takes.
    struct AsyncSeek
    {
        std::int64_t requested = -1; // the position asked for (N: the end)
        std::int64_t target = -1; // the frame under way, −1 for none
        std::int64_t keepFrom = -1; // a step back: frames from here on are kept
        std::int64_t queued = -1; // a newer request waiting for the sink
        std::int64_t key = 0; // the key frame decoding starts from
        std::int64_t back = 0; // frames before the target the last seek went to
        int attempt = 0;
        bool fromStart = false; // the last seek went to the very start of the stream
        bool stepping = false;
        bool resume = false; // paused for the way: plays again once there
        qint64 started = 0; // ms since the epoch
    };
    // An open under way on its own thread.
    struct Opening;
    // Runs on the opening's thread: everything up to the first frame.
    void Prepare(const std::shared_ptr<Opening> &job);
    // Takes over what the opening's thread made, and applies the requests kept meanwhile.
    void FinishOpen(const std::shared_ptr<Opening> &job);
    // Waits for the open under way to end (for the waiting calls).
    void SettleOpen();
    void AbandonOpening();

    void StartAsync(std::int64_t frame, std::int64_t keepFrom = -1);
    // A frame reached the paused sink while a request is under way.
    void ContinueAsync();
    // fromStreamStart: to time 0 rather than to the frame's time (a demuxer may land after the
    // first frame when asked for its time).
    bool SeekAsyncFrom(std::int64_t start, bool fromStreamStart = false);
    void StepAsync(std::int64_t count);
    // Where decoding towards frame starts: its key frame, or the start for counted streams.
    std::int64_t KeyFrameBefore(std::int64_t frame) const;
    // The last seek landed beyond the target (or at the end): seeks further back.
    void AsyncFurtherBack();
    void FinishAsync(bool ok);
    // Settles a request under way before a waiting call: positions there (unless closing)
    // and ends it with positionReached.
    void SettleAsync(bool position = true);
    void OnAsyncTick();
    // Plays again after a positioning that paused.
    void Resume();
    // The frame the paused pipeline holds may lie past running time 0 (decoded from a seek to
    // the stream's start, whose first frame comes later): the clock starts there, so that
    // playing begins at once instead of waiting out the gap.
    void StartClockAtHeldFrame();
    // While paused, the frames before those kept are decoded in the background (starting a
    // moment after the last request), so that the first step back finds them too.
    void ScheduleBacklog();
    void StartBacklog();
    void CancelBacklog();
    void OnBacklog(FrameBacklog::Frames frames);

    static int OnBusMessage(GstBus *bus, GstMessage *message, void *self);
    void HandleMessage(GstMessage *message);
    // Puts a sample on screen; frame −1: the sample's own frame number.
    void Show(GstSample *sample, std::int64_t frame = -1);
    bool SeekTo(std::int64_t frame, std::int64_t stop);
    // Backward step: decodes up to frame, keeping the frames before it.
    bool StepBackTo(std::int64_t frame);
    // Shows a kept frame; false when it is not kept.
    bool ShowRecent(std::int64_t frame);
    // Keeps the frame on screen as the newest decoded one, dropping the oldest beyond budget.
    void KeepShown();
    struct RecentFrame;
    void OwnCopy(const RecentFrame &kept);
    // The frame the paused pipeline holds (the newest kept one while stepping through them), −1
    // when not known.
    std::int64_t PipelineFrame() const;
    // Takes the pipeline back to the frame on screen when kept frames were shown.
    bool SyncPipeline();
    std::size_t RecentBudget() const;

    QString m_path;
    QString m_error;
    QString m_audioWarning;
    FrameIndex m_index;
    // The probes in the pipeline, shared with whoever stops it (they must outlive it).
    struct Probes;
    std::shared_ptr<Probes> m_probes;
    GstElement *m_pipeline = nullptr;
    GstElement *m_appSink = nullptr;
    GstBus *m_bus = nullptr;
    unsigned m_busWatch = 0;
    QTimer *m_busTimer = nullptr;
    bool m_running = false;
    bool m_atEnd = false;
    bool m_quarterTurn = false;
    // A positioning failed half-way: the pipeline may hold another frame than the one shown.
    bool m_pipelineLost = false;
    std::int64_t m_shown = 0; // frame number of m_image
    // The time stamp of the last frame taken from the sink (ns), −1 when it has none.
    std::int64_t m_heldTime = -1;
    std::int64_t m_stop = 0;
    double m_rate = 1.0;
    long m_volume = 0;
    QImage m_image;
    // Decoded frames just before the newest, ascending and without gaps; the pipeline holds
    // the last.
    struct RecentFrame
    {
        std::int64_t frame;
        QImage image;
    };
    std::deque<RecentFrame> m_recent;
    QThreadPool m_copier; // copies kept frames out of the pipeline's buffers
    bool m_quiet = false; // frames decoded on the way are not announced
    AsyncSeek m_async;
    QTimer *m_asyncTimer = nullptr;
    std::shared_ptr<const FrameIndex> m_sharedIndex;
    FrameBacklog m_backlog;
    QTimer *m_backlogTimer = nullptr;
    std::int64_t m_delivered = 0;
    std::shared_ptr<VideoFrameHandoff> m_handoff;
    std::shared_ptr<Opening> m_opening;
    // Requests made while opening: play once open, and where to go (−1: frame 0).
    bool m_runOnOpen = false;
    std::int64_t m_seekOnOpen = -1;
};
