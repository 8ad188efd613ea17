// View > Information in the running program: the panel opens from the menu, shows the photo's
// shooting data, and its histogram is the count of the picture on screen, painted in the
// window and counted again after an edit.
#include "viewerfixture.h"

#include "../../imaging/photofixture.h"
#include "../../video/clips.h"
#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/viewer/imageprefetch.h"
#include "panes/viewer/infopanel.h"
#include "support/screen.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>

namespace {

Histogram CountOf(const QImage &picture)
{
    Histogram histogram;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            ++histogram.red[std::size_t(qRed(p))];
            ++histogram.green[std::size_t(qGreen(p))];
            ++histogram.blue[std::size_t(qBlue(p))];
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            ++histogram.luminance[std::size_t(std::floor(luma + 0.5 + 1e-9))];
        }
    }
    return histogram;
}

// The histogram as the window shows it: in every strip, a column has a bar of its channel's
// colour exactly as high as its count over the strip's largest.
void ExpectHistogramPainted(CMainFrame &frame, CHistogramView *view, const Histogram &expected)
{
    const QImage shown = ShownPixels(frame);
    ASSERT_FALSE(shown.isNull());
    const std::array<std::uint32_t, 256> *channels[]
        = {&expected.red, &expected.green, &expected.blue, &expected.luminance};
    for (int channel = 0; channel < 4; ++channel) {
        const QRect strip = CHistogramView::StripRect(channel);
        const QPoint origin = view->mapTo(&frame, strip.topLeft());
        const QRgb color = CHistogramView::ChannelColor(channel).rgb();
        const auto &counts = *channels[channel];
        const std::uint32_t largest = *std::max_element(counts.begin(), counts.end());
        for (int value = 0; value < 256; ++value) {
            int bar = 0;
            for (int y = strip.height() - 1; y >= 0; --y) {
                if ((shown.pixel(origin.x() + value, origin.y() + y) | 0xFF000000u) != color)
                    break;
                ++bar;
            }
            const int height = counts[std::size_t(value)] == 0
                ? 0
                : std::max(1,
                    int((std::uint64_t(counts[std::size_t(value)]) * strip.height() + largest - 1)
                        / largest));
            ASSERT_EQ(bar, height) << "channel " << channel << " value " << value;
        }
    }
}

// A field of `gst-discoverer-1.0 -v`'s report: the first line matching the pattern.
class DiscovererReport
{
public:
    explicit DiscovererReport(const QString &path)
    {
        QProcess process;
        process.start(QStringLiteral("gst-discoverer-1.0"), {path});
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        m_output = QString::fromUtf8(process.readAllStandardOutput());
    }

    QString Field(const char *pattern) const
    {
        const QRegularExpression expression(
            QString::fromLatin1(pattern), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = expression.match(m_output);
        return match.hasMatch() ? match.captured(1).trimmed() : QString();
    }

private:
    QString m_output;
};

// Turns the wheel over the panel's rows until the row is in view, as the user scrolls to it.
void ScrollTo(CInfoPanel *panel, QWidget *row)
{
    auto *area = panel->findChild<QScrollArea *>(QStringLiteral("InformationRows"));
    ASSERT_NE(area, nullptr);
    QWidget *viewport = area->viewport();
    for (int turn = 0; turn < 40; ++turn) {
        const QRect at(row->mapTo(viewport, QPoint(0, 0)), row->size());
        if (viewport->rect().contains(at))
            return;
        const QPoint middle = viewport->rect().center();
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(),
            QPoint(0, at.bottom() > viewport->height() ? -120 : 120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        PaintPending();
    }
    FAIL() << "the row never came into view";
}

// A row of the panel as the window shows it: scrolled to, its label is on screen with that text,
// and the pixels there are the label's text painted (dark strokes, not an empty row).
void ExpectRowShown(CInfoPanel *panel, const QString &label, const QString &text)
{
    SCOPED_TRACE(label.toStdString());
    auto *value = panel->findChild<QLabel *>(label);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->isVisible());
    ScrollTo(panel, value);
    EXPECT_EQ(value->text(), text);
    const QImage shown = ShownPixels(*value).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    const QImage painted = value->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), painted.size());
    EXPECT_EQ(shown, painted);
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 3 * text.size());
}

// Opens View > Information as the user does: the menu, then its item.
void OpenInformationFromTheMenu(CMainFrame &frame)
{
    QMenu *view = nullptr;
    for (QAction *action : frame.menuBar()->actions()) {
        if (action->text() == QStringLiteral("Vie&w"))
            view = action->menu();
    }
    ASSERT_NE(view, nullptr);
    Q_EMIT view->aboutToShow();
    QAction *information = nullptr;
    for (QAction *action : view->actions()) {
        if (action->text() == QStringLiteral("&Information"))
            information = action;
    }
    ASSERT_NE(information, nullptr);
    ASSERT_TRUE(information->isEnabled());
    information->trigger();
    ProcessEvents();
    EXPECT_TRUE(information->isChecked());
}

} // namespace

TEST(InformationPanel, OpensFromTheMenuWithThePhotosDataAndItsHistogram)
{
    ViewerFixture viewer;
    TempFolder folder;
    const QString path = CameraJpeg(folder, 1, QStringLiteral("photo.jpg"));
    SetExif(path, [](Exiv2::Image &image) {
        image.exifData()["Exif.Image.Model"] = "Tovicam T1";
        image.exifData()["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        image.exifData()["Exif.Photo.FNumber"] = Exiv2::URational(4, 1);
        image.exifData()["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
    });
    ASSERT_TRUE(viewer.open(path));
    CMainFrame &frame = viewer.frame();
    ASSERT_NE(frame.m_wndInfoDock, nullptr);
    EXPECT_TRUE(frame.m_wndInfoDock->isHidden());

    OpenInformationFromTheMenu(frame);
    CInfoPanel *panel = frame.m_pInfoPanel;
    ASSERT_TRUE(frame.m_wndInfoDock->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    ProcessEvents();
    EXPECT_EQ(panel->FieldText(QStringLiteral("File name")), QStringLiteral("photo.jpg"));
    EXPECT_EQ(panel->FieldText(QStringLiteral("Dimensions")),
        QStringLiteral("%1 × %2").arg(kWidth).arg(kHeight));
    EXPECT_EQ(panel->FieldText(QStringLiteral("Camera")), QStringLiteral("Tovicam T1"));
    EXPECT_EQ(panel->FieldText(QStringLiteral("Exposure time")), QStringLiteral("1/250 s"));
    EXPECT_EQ(panel->FieldText(QStringLiteral("Aperture")), QStringLiteral("F4"));
    EXPECT_EQ(panel->FieldText(QStringLiteral("ISO")), QStringLiteral("400"));
    // The rows are labels the window shows.
    const auto *iso = panel->findChild<QLabel *>(QStringLiteral("ISO"));
    ASSERT_NE(iso, nullptr);
    EXPECT_TRUE(iso->isVisible());
    EXPECT_EQ(iso->text(), QStringLiteral("400"));

    // The histogram is counted off the interface thread and shown when it arrives.
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    const Histogram counted = CountOf(viewer.player().ShownImage());
    EXPECT_EQ(panel->HistogramView()->GetHistogram().red, counted.red);
    EXPECT_EQ(panel->HistogramView()->GetHistogram().luminance, counted.luminance);
    ExpectHistogramPainted(frame, panel->HistogramView(), counted);

    // After an edit the histogram is the new picture's: grey, all channels alike.
    viewer.trigger(ID_IMAGE_GREYSCALE);
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    const Histogram grey = CountOf(viewer.player().ShownImage());
    EXPECT_EQ(grey.red, grey.blue);
    EXPECT_NE(grey.red, counted.red);
    EXPECT_EQ(panel->HistogramView()->GetHistogram().green, grey.green);
    ExpectHistogramPainted(frame, panel->HistogramView(), grey);
    // Undo brings the first count back.
    viewer.trigger(ID_EDIT_UNDOIMAGE);
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    ExpectHistogramPainted(frame, panel->HistogramView(), counted);

    // The menu closes it again.
    viewer.trigger(ID_VIEW_INFORMATION);
    EXPECT_TRUE(frame.m_wndInfoDock->isHidden());
    EXPECT_FALSE(frame.Action(ID_VIEW_INFORMATION)->isChecked());
}

TEST(InformationPanel, FollowsTheNextPictureAndEmptiesWithThePane)
{
    ViewerFixture viewer;
    TempFolder folder;
    ASSERT_TRUE(viewer.open(CameraJpeg(folder, 1, QStringLiteral("first.jpg"))));
    viewer.trigger(ID_VIEW_INFORMATION);
    CInfoPanel *panel = viewer.frame().m_pInfoPanel;
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    EXPECT_EQ(panel->FieldText(QStringLiteral("Camera")), QStringLiteral("Tovicam"));

    QImage plain(30, 20, QImage::Format_RGB32);
    plain.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("plain.png"), plain)));
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    EXPECT_EQ(panel->FieldText(QStringLiteral("File name")), QStringLiteral("plain.png"));
    EXPECT_TRUE(panel->FieldText(QStringLiteral("Camera")).isEmpty());
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    EXPECT_EQ(panel->HistogramView()->GetHistogram().green[200], 600u);
    ExpectHistogramPainted(viewer.frame(), panel->HistogramView(), CountOf(plain));

    viewer.trigger(ID_FILE_CLOSEMEDIA);
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    EXPECT_TRUE(panel->FieldText(QStringLiteral("File name")).isEmpty());
    EXPECT_EQ(panel->HistogramView()->GetHistogram().pixels, 0u);
}

// A video opened in the viewer (once its index is built, the first time it is seen), paused.
static void OpenPaused(ViewerFixture &viewer, const QString &path)
{
    ASSERT_TRUE(viewer.open(path));
    ASSERT_TRUE(WaitUntil(
        [&] { return viewer.player().PendingVideo().isEmpty() && viewer.player().IsVideo(); },
        30000));
    if (viewer.player().m_bPlaying)
        viewer.trigger(ID_VIDEO_PLAYPAUSE);
    ASSERT_FALSE(viewer.player().m_bPlaying);
}

TEST(InformationPanel, OpensFromTheMenuOnAVideoWithItsStreams)
{
    const QString path = ClipPath("gst-sound.qt");
    ASSERT_FALSE(path.isEmpty());
    const DiscovererReport report(path);
    ViewerFixture viewer;
    ASSERT_NO_FATAL_FAILURE(OpenPaused(viewer, path));
    CMainFrame &frame = viewer.frame();
    EXPECT_TRUE(frame.m_wndInfoDock->isHidden());

    OpenInformationFromTheMenu(frame);
    CInfoPanel *panel = frame.m_pInfoPanel;
    ASSERT_TRUE(frame.m_wndInfoDock->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    PaintPending();

    ExpectRowShown(panel, QStringLiteral("File name"), QFileInfo(path).fileName());
    const QString bytes = QString::number(QFileInfo(path).size());
    EXPECT_TRUE(
        panel->FieldText(QStringLiteral("File size")).contains(bytes + QStringLiteral(" bytes")))
        << panel->FieldText(QStringLiteral("File size")).toStdString();
    ExpectRowShown(panel, QStringLiteral("Dimensions"),
        report.Field("^\\s*Width: (\\d+)$") + QStringLiteral(" × ")
            + report.Field("^\\s*Height: (\\d+)$"));
    ExpectRowShown(panel, QStringLiteral("Container"), report.Field("^\\s*container #\\d+: (.*)$"));
    ExpectRowShown(panel, QStringLiteral("Video codec"), report.Field("^\\s*video #\\d+: (.*)$"));
    ExpectRowShown(panel, QStringLiteral("Audio codec"), report.Field("^\\s*audio #\\d+: (.*)$"));
    // "Duration: 0:00:02.400000000", shown to the millisecond.
    const QString duration = report.Field("^\\s*Duration: (\\S+)$");
    ASSERT_EQ(duration.size(), 17) << duration.toStdString();
    ExpectRowShown(panel, QStringLiteral("Duration"), duration.left(11));
    const QStringList rate = report.Field("^\\s*Frame rate: (\\d+/\\d+)$").split(QLatin1Char('/'));
    ASSERT_EQ(rate.size(), 2);
    ExpectRowShown(panel, QStringLiteral("Frame rate"),
        QStringLiteral("%1 fps").arg(rate[0].toDouble() / rate[1].toDouble(), 0, 'g', 6));
    // A photo's rows are not there.
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("Camera")), nullptr);

    // The histogram is the frame on screen's, and follows it to the last frame.
    auto histogramOfFrameShown = [&] {
        const QImage shown = viewer.player().VideoFrame();
        return !shown.isNull()
            && panel->HistogramView()->GetHistogram().luminance == CountOf(shown).luminance;
    };
    ASSERT_TRUE(WaitUntil(histogramOfFrameShown, 10000));
    const QImage first = viewer.player().VideoFrame();
    ExpectHistogramPainted(frame, panel->HistogramView(), CountOf(first));
    viewer.trigger(ID_VIDEO_END);
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFrameCode(viewer.player().VideoFrame()) == 59; }, 10000));
    const QImage last = viewer.player().VideoFrame();
    ASSERT_NE(CountOf(last).luminance, CountOf(first).luminance);
    ASSERT_TRUE(WaitUntil(histogramOfFrameShown, 10000));
    PaintPending();
    ExpectHistogramPainted(frame, panel->HistogramView(), CountOf(last));
}

// The sizes a widget was painted at, in order.
class PaintedSizes : public QObject
{
public:
    explicit PaintedSizes(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    std::vector<QSize> sizes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            sizes.push_back(m_widget->size());
        return false;
    }

private:
    QWidget *m_widget;
};

TEST(InformationPanel, OpeningItPaintsTheViewerOnceLaidOut)
{
    // The panel takes its room from the viewer in several layout steps. Painting the picture at
    // each passing size would hold the panel back (a 1080p frame is scaled at each), so the
    // viewer paints at its final size only, and the status bar still shows that size.
    TempFolder folder;
    const struct
    {
        const char *what;
        QString path;
        bool video;
    } rows[] = {
        {"a video", ClipPath("wide.mov"), true},
        {"a picture", WritePng(folder, QStringLiteral("wide.png"), Gradient(640, 360)), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.path.isEmpty());
        ViewerFixture viewer;
        if (row.video)
            ASSERT_NO_FATAL_FAILURE(OpenPaused(viewer, row.path));
        else
            ASSERT_TRUE(viewer.open(row.path));
        PaintPending();
        CMainFrame &frame = viewer.frame();
        CColorStatusBar *status = frame.m_wndStatusBar;
        const int pane = status->CommandToIndex(ID_INDICATOR_GEOMETRY);
        const QString before = viewer.statusText(ID_INDICATOR_GEOMETRY);
        ASSERT_FALSE(before.isEmpty());
        const QSize was = viewer.player().size();

        const PaintedSizes painted(&viewer.player());
        OpenInformationFromTheMenu(frame);
        ASSERT_TRUE(WaitUntil([&] { return frame.m_pInfoPanel->IsFilled(); }, 10000));
        PaintPending();

        const QSize now = viewer.player().size();
        ASSERT_LT(now.width(), was.width());
        ASSERT_FALSE(painted.sizes.empty());
        for (const QSize &size : painted.sizes)
            EXPECT_EQ(size, now) << "painted at " << size.width() << " x " << size.height();
        // The picture on screen is the one fitted to the new size, and so is the status bar's
        // text.
        EXPECT_EQ(viewer.grab().convertToFormat(QImage::Format_RGB32),
            viewer.player().grab().toImage().convertToFormat(QImage::Format_RGB32));
        const QString after = viewer.statusText(ID_INDICATOR_GEOMETRY);
        EXPECT_NE(after, before) << after.toStdString();
        // Inside the pane's frame, which its neighbour's paint may overlap.
        const QRect text = status->GetItemRect(pane).adjusted(2, 2, -2, -2);
        EXPECT_EQ(ShownPixels(*status, text).convertToFormat(QImage::Format_RGB32),
            status->grab(text).toImage().convertToFormat(QImage::Format_RGB32))
            << after.toStdString();
    }
}

TEST(InformationPanel, CountsAFewFramesASecondDuringPlaybackAndEndsOnThePausedOne)
{
    const QString path = ClipPath("gst.mov");
    ASSERT_FALSE(path.isEmpty());
    ViewerFixture viewer;
    ASSERT_NO_FATAL_FAILURE(OpenPaused(viewer, path));
    CMainFrame &frame = viewer.frame();
    OpenInformationFromTheMenu(frame);
    CInfoPanel *panel = frame.m_pInfoPanel;
    // Back to the first frame, whatever the opening played.
    viewer.trigger(ID_VIDEO_BEGIN);
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFrameCode(viewer.player().VideoFrame()) == 0; }, 10000));
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    const std::int64_t start = ReadFrameCode(viewer.player().VideoFrame());

    int frames = 0;
    QObject::connect(&viewer.player(), &CPlayer::pictureChanged, [&frames] { ++frames; });
    const int countsBefore = panel->CountsStarted();
    QElapsedTimer clock;
    clock.start();
    viewer.trigger(ID_VIDEO_PLAYPAUSE);
    ASSERT_TRUE(viewer.player().m_bPlaying);
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFrameCode(viewer.player().VideoFrame()) >= start + 25; }, 20000));
    viewer.trigger(ID_VIDEO_PLAYPAUSE);
    const qint64 played = clock.elapsed();
    ASSERT_FALSE(viewer.player().m_bPlaying);
    // Far fewer counts than frames: one at the start, then one per interval.
    const int counts = panel->CountsStarted() - countsBefore;
    EXPECT_GE(frames, 25);
    EXPECT_LE(counts, 2 + played / CInfoPanel::kPlaybackCountIntervalMs)
        << frames << " frames in " << played << " ms";
    EXPECT_LT(counts, frames);

    // The histogram ends on the frame the pause left on screen, as the window paints it.
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    const QImage paused = viewer.player().VideoFrame();
    ASSERT_GE(ReadFrameCode(paused), start + 25);
    ExpectHistogramPainted(frame, panel->HistogramView(), CountOf(paused));
}

TEST(InformationPanel, APictureReadAheadWhileThePanelIsOpenComesCounted)
{
    // Three pictures of different tones, stepped through from the file list.
    TempFolder folder;
    QRandomGenerator random(5);
    for (int i = 0; i < 3; ++i) {
        QImage picture(60 + i, 40, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y,
                    qRgb(random.bounded(256), random.bounded(64 * (i + 1)), x * 4 % 256));
        WritePng(folder, QStringLiteral("p%1.png").arg(i), picture);
    }
    StartedApp started(folder.path());
    ASSERT_TRUE(started.started());
    CPlayer *player = started.app().m_pPlayer;
    ASSERT_TRUE(SelectInFileList(started, QStringLiteral("p0.png")));
    ASSERT_TRUE(player->IsImage());
    OpenInformationFromTheMenu(started.frame());
    CInfoPanel *panel = started.frame().m_pInfoPanel;
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));

    // The second picture was read ahead before the panel opened: the panel counts it. The
    // third is read ahead while the panel is open, and comes with its counts.
    for (const char *name : {"p1.png", "p2.png"}) {
        SCOPED_TRACE(name);
        player->Prefetch().WaitIdle();
        const int counts = panel->CountsStarted();
        started.frame().Action(ID_FILE_NEXT)->trigger();
        ProcessEvents();
        ASSERT_EQ(started.app().m_strDocName, QString::fromLatin1(name));
        ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
        PaintPending();
        EXPECT_EQ(panel->CountsStarted() - counts, name == std::string("p1.png") ? 1 : 0);
        ExpectHistogramPainted(started.frame(), panel->HistogramView(), CountOf(player->ShownImage()));
    }
    // An edit makes a new picture: counted again.
    const int counts = panel->CountsStarted();
    started.frame().Action(ID_IMAGE_GREYSCALE)->trigger();
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    EXPECT_EQ(panel->CountsStarted() - counts, 1);
    ExpectHistogramPainted(started.frame(), panel->HistogramView(), CountOf(player->ShownImage()));
}

namespace {

// Notes the first paint of the viewer and what the panel had then.
class FirstViewerPaint : public QObject
{
public:
    FirstViewerPaint(CPlayer *player, CInfoPanel *panel)
        : m_player(player)
        , m_panel(panel)
    {
        m_player->installEventFilter(this);
    }
    ~FirstViewerPaint() override { m_player->removeEventFilter(this); }
    int paints = 0;
    int countsStarted = -1;
    QString fileName;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_player && event->type() == QEvent::Paint && paints++ == 0) {
            countsStarted = m_panel->CountsStarted();
            fileName = m_panel->FieldText(QStringLiteral("File name"));
        }
        return false;
    }

private:
    CPlayer *m_player;
    CInfoPanel *m_panel;
};

} // namespace

TEST(InformationPanel, APictureOpenedWhileThePanelIsOpenIsCountedWhileItIsFirstDrawn)
{
    // The panel's reading and counting start as soon as the picture is taken: a large picture's
    // first draw takes a while, and the panel's threads use that time. Each picture is still
    // counted once, and its rows and histogram end up those of the picture shown.
    ViewerFixture viewer;
    TempFolder folder;
    ASSERT_TRUE(viewer.open(CameraJpeg(folder, 1, QStringLiteral("first.jpg"))));
    OpenInformationFromTheMenu(viewer.frame());
    CInfoPanel *panel = viewer.frame().m_pInfoPanel;
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));

    QImage stripes(90, 70, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, qRgb(x * 2, y % 7 * 30, (x + y) % 256));
    const QString second = WritePng(folder, QStringLiteral("stripes.png"), stripes);
    const int counts = panel->CountsStarted();
    FirstViewerPaint paint(&viewer.player(), panel);
    ASSERT_TRUE(viewer.open(second));
    ASSERT_GT(paint.paints, 0);
    EXPECT_EQ(paint.countsStarted - counts, 1);
    EXPECT_EQ(paint.fileName, QStringLiteral("stripes.png"));

    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    ASSERT_TRUE(WaitUntil([panel] { return panel->IsHistogramCurrent(); }, 10000));
    PaintPending();
    EXPECT_EQ(panel->CountsStarted() - counts, 1);
    EXPECT_EQ(panel->FieldText(QStringLiteral("File name")), QStringLiteral("stripes.png"));
    EXPECT_EQ(panel->FieldText(QStringLiteral("Dimensions")), QStringLiteral("90 × 70"));
    ExpectHistogramPainted(viewer.frame(), panel->HistogramView(), CountOf(stripes));
}

TEST(InformationPanel, OpeningItLaysTheWindowOutWithoutPaintingTheViewerForEachResize)
{
    // The dock coming in resizes the viewer more than once while the layout settles; the status
    // bar's size pane follows each size without painting the whole window each time.
    ViewerFixture viewer;
    TempFolder folder;
    // Larger than the pane: fitted, so the panel's width changes the size shown.
    QImage large(2400, 1800, QImage::Format_RGB32);
    large.fill(qRgb(40, 90, 160));
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("large.png"), large)));
    PaintPending();
    const QString before = viewer.statusText(ID_INDICATOR_GEOMETRY);
    FirstViewerPaint paint(&viewer.player(), viewer.frame().m_pInfoPanel);
    OpenInformationFromTheMenu(viewer.frame());
    PaintPending();
    EXPECT_GE(paint.paints, 1);
    EXPECT_LE(paint.paints, 2);
    // The size pane still tells the new fitted size.
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY),
        viewer.player().Geometry().StatusText());
    EXPECT_NE(viewer.statusText(ID_INDICATOR_GEOMETRY), before);
}
