#pragma once

// The information panel beside the viewer (View > Information): the shown file's details and
// shooting data or streams, read off the interface thread, and the histogram of the picture on
// screen, counted again after every edit. Counting is off the interface thread too; during
// playback a few frames a second are counted, and always the last one shown.

#include "imaging/histogram.h"
#include "panes/viewer/mediainformation.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

class CPlayer;
class QFormLayout;
class QTimer;

// Four strips, one column per value 0 … 255: red, green, blue and luminance, each bar as high
// as its count over the strip's largest count.
class CHistogramView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStripHeight = 48;
    static constexpr int kGap = 4;
    static constexpr int kMargin = 1;

    explicit CHistogramView(QWidget *parent = nullptr);
    void SetHistogram(const Histogram &histogram);
    const Histogram &GetHistogram() const { return m_histogram; }
    // The strip of channel 0 … 3 (red, green, blue, luminance), in the view's pixels.
    static QRect StripRect(int channel);
    // The bar colour of a channel.
    static QColor ChannelColor(int channel);
    // Bar height in pixels of a count in a strip whose largest count is largest.
    static int BarHeight(std::uint32_t count, std::uint32_t largest);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Histogram m_histogram;
};

class CInfoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CInfoPanel(CPlayer *player, QWidget *parent = nullptr);

    // The value shown beside a label ("Camera", "Frame rate" …); empty when the row is absent.
    QString FieldText(const QString &label) const;
    const MediaInformation &Information() const { return m_information; }
    CHistogramView *HistogramView() const { return m_histogram; }
    // Whether the details of the media shown have arrived.
    bool IsFilled() const { return m_filled; }
    // Whether the histogram shown is the picture on screen's.
    bool IsHistogramCurrent() const;
    // How many counts were started since the panel was made.
    int CountsStarted() const { return m_countsStarted; }

    // The shortest time between two counts of a playing video's frames.
    static constexpr int kPlaybackCountIntervalMs = 250;

    // A new media (or none) on screen: its details are read again.
    void OnMediaShown();
    // The picture changed (an edit, undo, redo): the histogram is counted again.
    void OnPictureChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The rows of that information; complete when nothing more is to come for this media.
    void ShowInformation(const MediaInformation &information, bool complete = true);
    QImage PictureShown() const;
    // Counts the wanted picture now, or once the count under way or the playback pause is over.
    void CountWhenFree();
    void StartCount();

    CPlayer *m_player;
    QFormLayout *m_form = nullptr;
    CHistogramView *m_histogram = nullptr;
    MediaInformation m_information;
    quint64 m_generation = 0; // answers of earlier requests are dropped
    bool m_filled = false;
    bool m_stale = true; // the media changed while the panel was hidden
    qint64 m_shownPictureKey = 0; // the picture whose details were asked for last (0: none)
    QString m_shownPath;

    QImage m_wanted; // the picture whose histogram should be shown
    qint64 m_countedKey = 0; // cache key of the picture counted last (0: none)
    qint64 m_countingKey = 0; // cache key of the picture being counted (0: none)
    QTimer *m_countTimer = nullptr; // the rest of a playback pause between counts
    QElapsedTimer m_sinceCount;
    int m_countsStarted = 0;
};
