#pragma once

// The viewer pane: one pane, three modes (empty, image, video). Its geometry and the edit
// buffers live in plain core classes (ViewerGeometry, ImageEdit); the widget wires events to
// them and paints. Definitions are split by area: player.cpp and player_image*.cpp (image
// mode), player_save.cpp (saving, clipboard, wallpaper, printing), player_keyframes.cpp,
// player_video.cpp (video playback).

#include "imaging/codecs/imglib.h"
#include "imaging/histogram.h"
#include "panes/viewer/imageedit.h"
#include "panes/viewer/viewergeometry.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class CFullScreenVideo;
class ImagePrefetch;
class QPainter;
class QPrinter;
class QProgressBar;
class QTimer;
class VideoGraph;

class CPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit CPlayer(QWidget *parent = nullptr);
    ~CPlayer() override;

    enum Mode { ModeImage = 1, ModeVideo = 2, ModeEmpty = 3 };
    int GetMode() const { return m_nMode; }
    bool IsImage() const { return m_nMode == ModeImage; }
    bool IsVideo() const { return m_nMode == ModeVideo; }
    bool IsEmpty() const { return m_nMode == ModeEmpty; }

    // ---- Shared state (read by the frame's update rules, the status bar, the other areas) ----
    int ImageWidth() const { return m_geometry.ImageWidth(); }
    int ImageHeight() const { return m_geometry.ImageHeight(); }
    // The shown image (Format_RGB32); null when the pane is empty or the file was not read.
    const QImage &ShownImage() const { return m_bitmap; }
    // The histogram of a picture when it came counted with it from the decoding ahead; null
    // otherwise (an edit makes a new picture).
    const Histogram *KnownHistogram(const QImage &picture) const
    {
        return m_knownHistogramKey != 0 && picture.cacheKey() == m_knownHistogramKey
            ? &m_knownHistogram
            : nullptr;
    }
    // Whether the pictures decoded ahead come with their histograms (the information panel
    // is open).
    void SetCountHistograms(bool count) { m_bCountHistograms = count; }
    // Where the picture or video is drawn, in pane pixels.
    QRect DisplayRect() const { return m_geometry.DisplayRect(); }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }
    bool HasCropRect() const { return m_bCropShown; }
    bool CanUndo() const { return IsImage() && m_edit.CanUndo(); }
    bool CanRedo() const { return IsImage() && m_edit.CanRedo(); }
    // Fit to view is on and the picture is not shown at its own width.
    bool DisplayWidthDiffers() const;
    const ViewerGeometry &Geometry() const { return m_geometry; }
    const ImageEdit &Edit() const { return m_edit; }
    // Draws the pane at once (the framework's "draw"): layout, background, picture.
    void Draw();
    // The drawing routine, on the screen or on a printer's painter.
    void OnDraw(QPainter &painter);
    // Makes a bitmap the shown image in image mode: the edit buffers are released, the crop
    // rectangle is dropped, scroll goes to 0. Used by loading and pasting.
    void TakeImage(const QImage &bitmap, int width, int height);
    // The shown picture is a camera's preview of its raw file, not yet the developed picture.
    bool ShowsPreview() const { return m_bPreviewShown; }
    // Replaces a camera's preview by the developed raw picture; false when it cannot be
    // developed (the preview stays, the reason in the status bar).
    bool ShowFullPicture();
    // Why the picture last loaded could not be read, for the readers that say it (HEIF, raw);
    // empty when it was read.
    const QString &LoadFailure() const { return m_loadFailure; }

    // ---- Image mode ----
    void LoadImage(const QString &path);
    // False when the save asked for failed: the image and its edits stay.
    bool CloseImage();
    // Asks "Save changes?" when the image is modified; Yes saves it. Returns IDYES or IDNO,
    // or IDCANCEL when the save failed: the edits stay and the caller does not go on.
    int AskSaveChanges();
    void ReloadImage();
    void ToggleFitToView();
    void ToggleFullWindow();
    // Zoom by the wheel and the keys: a step up or down about a pane point (the pointer, or
    // the middle of the picture when the pointer is elsewhere); fit and actual size leave
    // the zoom for the fit-to-view layout of that name.
    void ZoomStep(int direction, const QPoint &point);
    void ZoomStep(int direction);
    void ZoomToFit();
    void ZoomActualSize();
    // The viewer's double click: full window for an image, play/pause for a video.
    void OnDoubleClick();
    // Opens the first of the dropped files through the document.
    void OpenDroppedFiles(const QStringList &paths);
    // The file list tells which files lie either side of the current one: they are decoded
    // ahead on a worker. An empty folder drops what was decoded.
    void PrefetchNeighbours(const QString &previous, const QString &next);
    void DropPrefetched();
    ImagePrefetch &Prefetch() { return *m_prefetch; }
    // Pictures decoded before the viewer was made (the command line's) replace the held ones.
    void UsePrefetch(std::unique_ptr<ImagePrefetch> prefetch);

    // ---- Image edits (undo and redo many steps deep) ----
    void RotateCw();
    void Rotate180();
    void RotateAcw();
    void CropImage();
    void ResizeToDisplay();
    // Image > Resize to...: the size the user types in the resize dialog.
    void ResizeWithDialog();
    void SharpenImage();
    void BlurImage();
    void Brighter();
    void Darker();
    void MoreContrast();
    void LessContrast();
    void GreyScale();
    void Undo();
    void Redo();
    // Runs one operation on the shown image; false (with the reason in the status bar) leaves
    // the picture as it was.
    bool RunEdit(EditOperation operation, const QSize &size = QSize());

    // ---- Saving, clipboard, wallpaper, printing (player_save.cpp) ----
    // False when nothing was written (the edits stay marked unsaved).
    bool SaveImage();
    void SaveImageAs();
    void CopyImage();
    void PasteImage();
    void SetWallpaper();
    // The framework's print (57607), print-direct (57608) and print-preview (57609) commands.
    void FilePrint();
    void FilePrintDirect();
    void FilePrintPreview();
    // The print dialog; false when cancelled.
    bool OnPreparePrinting(QPrinter &printer);
    // Draws the pane on the printer's page with the screen geometry; "Cannot Print" when the
    // page takes nothing, "Stretch OK"/"Stretch Pb" after a stretched picture.
    void PrintPage(QPrinter &printer);
    // The picture a command takes out: the shown image, or the video's frame on screen.
    bool TakePicture(QImage &picture);
    // The file-name pattern the Save As dialog opens on, kept for the run.
    QString m_strSavePattern = QStringLiteral("*.jpg");

    // ---- Key frames (player_keyframes.cpp) ----
    void SaveKeyFramesAs();

    // ---- Video playback (player_video.cpp) ----
    // Opens the video; one seen for the first time is opened once its frame index is built,
    // while the program stays live (the pane is empty meanwhile).
    void LoadVideo(const QString &path);
    // The video waiting for its index or its opening; empty when none is.
    const QString &PendingVideo() const { return m_pendingVideo; }
    // Closes the loaded video; keepBars says another video follows.
    void CloseVideo(bool keepBars);
    void PlayPause();
    void GoToStart();
    void GoToEnd();
    void StepFrame(int delta);
    void NextKeyFrame();
    void PreviousKeyFrame();
    void ToggleLoop();
    void ToggleFullScreen();
    void SeekToFrame(std::int64_t frame);
    // Volume and rate slider positions, 0 to 6.
    void SetVolumeStep(int step);
    void SetRateStep(int step);
    // The current position (while a seek or step is under way, the frame it goes to) and the
    // length, in frames; 0 while no video is loaded.
    std::int64_t CurrentPosition() const;
    // A seek or step is under way (the frame on screen is still the old one).
    bool IsSeeking() const;
    std::int64_t FrameCount() const;
    // Length in 100 ns units.
    std::int64_t Duration() const;
    // The frame on screen as a bitmap (after a seek under way has ended); false when there is
    // none.
    bool CaptureCurrentFrame(QImage &frame);
    // Paints the newest video frame into the display rectangle.
    void DrawVideoFrame(QPainter &painter);
    // A playback graph exists (a video is open in it).
    bool HasGraph() const;
    // Pauses or runs the graph without changing the playing flag (a drag on the time line).
    void PauseGraph();
    void RunGraph();
    // The newest video frame handed to the pane (null before the first).
    const QImage &VideoFrame() const { return m_videoFrame; }
    // The playback graph; null while no video is loaded.
    VideoGraph *Graph() const { return m_pGraph; }
    // The video commands (play, jumps, steps, key-frame jumps, loop, full screen); false for
    // any other id.
    bool OnVideoCommand(int id);

    int m_nVolumeStep = 3;
    int m_nRateStep = 3;
    bool m_bPlaying = false;
    bool m_bLoop = false;
    bool m_bFullScreen = false;
    bool m_bSlideShowSuspended = false;
    int m_nTimeLineX = 0;

    // ---- State of the pane ----
    int m_nMode = ModeEmpty;
    bool m_bModified = false;
    bool m_bFullWindow = false;

Q_SIGNALS:
    // Another media (or none) is on screen.
    void mediaShown();
    // The picture on screen changed: an edit, an undo or a redo, a video's next frame.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Layout for the current pane size; returns false for an empty pane.
    void LayOut();
    int AvailableWidth() const;
    int AvailableHeight() const;
    void DrawImage(QPainter &painter);
    // Draws a reduced picture from its display-sized copy, made again only when the size
    // changes (a large picture meanwhile stretches its old copy, see m_copyTimer).
    void DrawReduced(QPainter &painter, const QRect &target);
    void RebuildDisplayCopy();
    // The zoomed picture: reduced from an area-averaged copy, enlarged pixel for pixel.
    void DrawZoomed(QPainter &painter);
    // An unedited drawing (SVG) drawn again from the file at the size it is shown: the part
    // `part` of it drawn at `whole`, placed at `at`. False when the picture is no such drawing.
    bool DrawDrawing(QPainter &painter, const QPoint &at, const QSize &whole, const QRect &part);
    void UpdateCursor();
    // repaintNow: the status bar is painted before the call returns, else with the next paint.
    void SetGeometryStatus(const QString &text, bool repaintNow = true);
    void ShowGeometryStatus();
    // Lays the pane out and shows what a paint leaves beside it: the geometry (or the
    // selection being dragged) in the status bar, the time line's position.
    void ShowPaneState(bool repaintNow = true);
    void RemoveCropRect(bool redraw);
    void StartCrop(const QPoint &point);
    void TrackCrop(const QPoint &point);
    void EndCrop();
    void ShowEditResult(const QImage &bitmap);
    void EnterFullWindow();
    void LeaveFullWindow();
    // Applies the media's bars and status colours after an image is shown.
    void ShowImageBars();

    ViewerGeometry m_geometry;
    ImageEdit m_edit;
    QImage m_bitmap;
    Histogram m_knownHistogram; // of the picture whose cache key is m_knownHistogramKey
    qint64 m_knownHistogramKey = 0;
    bool m_bCountHistograms = false;
    QImage m_displayCopy;
    QImage m_zoomCopy; // the whole picture at a reducing zoom
    ImgSvgDrawing m_drawing;
    qint64 m_drawingKey = 0; // the bitmap the drawing was read as; edited, it is drawn as pixels
    QImage m_drawingPart; // the part last drawn, at m_drawingWhole
    QSize m_drawingWhole;
    QRect m_drawingRect;
    int m_wheelRemainder = 0; // wheel turns short of a notch
    // While a large picture's pane is being resized, its exact copy is made once the size
    // has held still for a moment.
    QTimer *m_copyTimer = nullptr;
    std::unique_ptr<ImagePrefetch> m_prefetch;

    bool m_bCropShown = false;
    bool m_bPreviewShown = false;
    QString m_loadFailure;
    bool m_bTracking = false;
    bool m_bPanning = false;
    QPoint m_trackStart;
    EdgeRect m_trackRect;
    EdgeRect m_cropRect;
    QPoint m_lastMouse;
    int m_nLastPaintMode = ModeEmpty;
    bool m_bPrinting = false;

    // ---- Video playback (player_video.cpp) ----
    // Opens the video on the graph's own thread; the pane takes it once open.
    void OpenVideo(const QString &path);
    void OnVideoOpened(VideoGraph *opened, bool ok);
    void OnIndexBuilt(const QString &path, bool ok, const QString &error);
    // Another file or none takes the place of the video waiting for its index or its opening.
    void ForgetPendingVideo();
    void SetVideoSize(int width, int height);
    void OnVideoFrame(const QImage &image, std::int64_t frame);
    void OnVideoError(const QString &text);
    void OnPositionReached(std::int64_t frame, bool ok);
    // Long seeks show their progress in the status bar's progress bar when it is free.
    void OnSeekProgress(int percent);
    // Takes the status bar's progress bar when it is free (maximum 0: a running bar); false
    // when another user has it.
    bool ShowSeekProgress(int maximum);
    // A video stops the slide show until it ends.
    void SuspendSlideShow();
    void HideSeekProgress();
    // The Video bar's play button: image 9 while playing, 10 while paused.
    void SetPlayButton(bool playing);
    void ShowVideoStatus();
    void ShowVideoBars();
    void LeaveFullScreen();
    void OpenKeyFrames();
    void CloseKeyFrames();

    VideoGraph *m_pGraph = nullptr; // a child of the pane
    VideoGraph *m_pOpeningGraph = nullptr; // the pending video's, while it opens
    QImage m_videoFrame;
    QPointer<CFullScreenVideo> m_pFullScreenWindow;
    QPointer<QProgressBar> m_pSeekProgress; // shown by a long seek or a first index
    QString m_pendingVideo;
    QImage m_pendingPicture; // its first picture, shown until it opens
    QStringList m_indexing; // files whose index is being built
};
