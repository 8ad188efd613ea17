#include "panes/viewer/infopanel.h"

#include "app/tovimeraapp.h"
#include "panes/viewer/player.h"

#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

CHistogramView::CHistogramView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
}

QSize CHistogramView::sizeHint() const
{
    return QSize(256 + 2 * kMargin, 4 * kStripHeight + 3 * kGap + 2 * kMargin);
}

QRect CHistogramView::StripRect(int channel)
{
    return QRect(kMargin, kMargin + channel * (kStripHeight + kGap), 256, kStripHeight);
}

QColor CHistogramView::ChannelColor(int channel)
{
    static const QColor colors[]
        = {QColor(220, 0, 0), QColor(0, 170, 0), QColor(0, 0, 230), QColor(60, 60, 60)};
    return colors[std::clamp(channel, 0, 3)];
}

int CHistogramView::BarHeight(std::uint32_t count, std::uint32_t largest)
{
    if (count == 0 || largest == 0)
        return 0;
    // Any count shows: at least one pixel.
    return std::max(1, int((std::uint64_t(count) * kStripHeight + largest - 1) / largest));
}

void CHistogramView::SetHistogram(const Histogram &histogram)
{
    m_histogram = histogram;
    update();
}

void CHistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const std::array<std::uint32_t, 256> *channels[]
        = {&m_histogram.red, &m_histogram.green, &m_histogram.blue, &m_histogram.luminance};
    for (int channel = 0; channel < 4; ++channel) {
        const QRect strip = StripRect(channel);
        painter.fillRect(strip, QColor(240, 240, 240));
        const auto &counts = *channels[channel];
        const std::uint32_t largest = *std::max_element(counts.begin(), counts.end());
        const QColor color = ChannelColor(channel);
        for (int value = 0; value < 256; ++value) {
            const int height = BarHeight(counts[std::size_t(value)], largest);
            if (height > 0)
                painter.fillRect(
                    strip.left() + value, strip.bottom() + 1 - height, 1, height, color);
        }
    }
}

CInfoPanel::CInfoPanel(CPlayer *player, QWidget *parent)
    : QWidget(parent)
    , m_player(player)
{
    // The histogram on top, where a small window still shows it whole; the rows below, scrolled
    // when the window is too short for all of them (a video's last rows would be cut off).
    auto *layout = new QVBoxLayout(this);
    m_histogram = new CHistogramView(this);
    layout->addWidget(m_histogram);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("InformationRows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget(scroll);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rowsLayout->addLayout(m_form);
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    connect(m_countTimer, &QTimer::timeout, this, &CInfoPanel::CountWhenFree);
    if (m_player) {
        connect(m_player, &CPlayer::mediaShown, this, &CInfoPanel::OnMediaShown);
        connect(m_player, &CPlayer::pictureChanged, this, &CInfoPanel::OnPictureChanged);
    }
}

QString CInfoPanel::FieldText(const QString &label) const
{
    for (const auto &row : m_information.Rows()) {
        if (row.first == label)
            return row.second;
    }
    return QString();
}

void CInfoPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_player)
        m_player->SetCountHistograms(true);
    if (m_stale)
        OnMediaShown();
    else
        OnPictureChanged(); // an edit made while hidden
}

void CInfoPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_player)
        m_player->SetCountHistograms(false);
}

void CInfoPanel::OnMediaShown()
{
    const CTovimeraApp *app = theApp();
    const bool video = m_player && m_player->IsVideo();
    const bool image = m_player && m_player->IsImage();
    const QString path = app && !app->m_strDocName.isEmpty() ? app->GetDocPath() : QString();
    // A picture is told once taken and again once drawn: its details are read once.
    const qint64 pictureKey = image ? m_player->ShownImage().cacheKey() : 0;
    if (isVisible() && !m_stale && pictureKey != 0 && pictureKey == m_shownPictureKey
        && path == m_shownPath)
        return;
    ++m_generation;
    m_filled = false;
    m_shownPictureKey = 0;
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_shownPictureKey = pictureKey;
    m_shownPath = path;
    OnPictureChanged();
    if ((!video && !image) || path.isEmpty()) {
        MediaInformation none;
        if (image) {
            none.width = m_player->ImageWidth();
            none.height = m_player->ImageHeight();
        }
        ShowInformation(none);
        return;
    }
    // The file's own rows at once (a stat); a video's streams and a photo's shooting data take
    // a while to read: on a thread of their own, their answer counting only if nothing else was
    // shown meanwhile.
    MediaInformation file = ReadFileInformation(path);
    if (image) {
        file.width = m_player->ImageWidth();
        file.height = m_player->ImageHeight();
    }
    ShowInformation(file, false);
    const quint64 generation = m_generation;
    auto result = std::make_shared<MediaInformation>();
    QThread *thread = QThread::create([path, video, result] {
        *result = video ? ReadVideoInformation(path) : ReadPhotoInformation(path);
    });
    connect(thread, &QThread::finished, this, [this, generation, result] {
        if (generation != m_generation)
            return;
        MediaInformation information = *result;
        if (m_player && m_player->IsImage()) {
            information.width = m_player->ImageWidth();
            information.height = m_player->ImageHeight();
        }
        ShowInformation(information);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QImage CInfoPanel::PictureShown() const
{
    if (m_player && m_player->IsImage())
        return m_player->ShownImage();
    if (m_player && m_player->IsVideo())
        return m_player->VideoFrame();
    return QImage();
}

bool CInfoPanel::IsHistogramCurrent() const
{
    const QImage shown = PictureShown();
    return shown.isNull() ? m_countedKey == 0 && m_countingKey == 0
                          : shown.cacheKey() == m_countedKey;
}

void CInfoPanel::OnPictureChanged()
{
    if (!isVisible())
        return;
    m_wanted = PictureShown();
    if (m_wanted.isNull()) {
        // Nothing on screen: nothing to count, and a count under way no longer counts.
        m_countTimer->stop();
        m_countedKey = 0;
        m_countingKey = 0;
        m_histogram->SetHistogram(Histogram());
    } else {
        CountWhenFree();
    }
    if (m_filled && m_player && m_player->IsImage()
        && (m_information.width != m_player->ImageWidth()
            || m_information.height != m_player->ImageHeight())) {
        MediaInformation information = m_information;
        information.width = m_player->ImageWidth();
        information.height = m_player->ImageHeight();
        ShowInformation(information);
    }
}

void CInfoPanel::CountWhenFree()
{
    if (m_wanted.isNull() || m_wanted.cacheKey() == m_countedKey || m_countingKey != 0)
        return; // counted already, or counted again when the count under way ends
    // A playing video brings a frame every few milliseconds: a few counts a second show the
    // tones as well, and leave the cores to the decoder.
    const bool playing = m_player && m_player->IsVideo() && m_player->m_bPlaying;
    if (playing && m_sinceCount.isValid()
        && m_sinceCount.elapsed() < kPlaybackCountIntervalMs) {
        if (!m_countTimer->isActive())
            m_countTimer->start(int(kPlaybackCountIntervalMs - m_sinceCount.elapsed()));
        return;
    }
    StartCount();
}

void CInfoPanel::StartCount()
{
    m_countTimer->stop();
    // A picture decoded ahead while the panel was open came counted.
    if (const Histogram *known = m_player ? m_player->KnownHistogram(m_wanted) : nullptr) {
        m_countedKey = m_wanted.cacheKey();
        m_histogram->SetHistogram(*known);
        return;
    }
    m_sinceCount.start();
    ++m_countsStarted;
    const QImage picture = m_wanted;
    const qint64 key = picture.cacheKey();
    m_countingKey = key;
    auto result = std::make_shared<Histogram>();
    QThread *thread
        = QThread::create([picture, result] { *result = ComputeHistogram(picture); });
    connect(thread, &QThread::finished, this, [this, key, result] {
        if (m_countingKey != key)
            return; // the panel was emptied meanwhile
        m_countingKey = 0;
        m_countedKey = key;
        m_histogram->SetHistogram(*result);
        // The picture changed while it was counted: its newest state is counted next.
        CountWhenFree();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CInfoPanel::ShowInformation(const MediaInformation &information, bool complete)
{
    m_information = information;
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    for (const auto &row : m_information.Rows()) {
        auto *value = new QLabel(row.second);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setObjectName(row.first);
        m_form->addRow(row.first + QLatin1Char(':'), value);
    }
    m_filled = complete;
}
