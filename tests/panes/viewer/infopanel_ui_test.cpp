// View > Information in the running program: the panel opens from the menu, shows the photo's
// shooting data, and its histogram is the count of the picture on screen, painted in the
// window and counted again after an edit.
#include "viewerfixture.h"

#include "../../imaging/photofixture.h"
#include "base/resource.h"
#include "panes/viewer/infopanel.h"
#include "support/screen.h"

#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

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
                : std::max(1, int((std::uint64_t(counts[std::size_t(value)]) * strip.height()
                                      + largest - 1)
                               / largest));
            ASSERT_EQ(bar, height) << "channel " << channel << " value " << value;
        }
    }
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

    const Histogram counted = CountOf(viewer.player().ShownImage());
    EXPECT_EQ(panel->HistogramView()->GetHistogram().red, counted.red);
    EXPECT_EQ(panel->HistogramView()->GetHistogram().luminance, counted.luminance);
    ExpectHistogramPainted(frame, panel->HistogramView(), counted);

    // After an edit the histogram is the new picture's: grey, all channels alike.
    viewer.trigger(ID_IMAGE_GREYSCALE);
    const Histogram grey = CountOf(viewer.player().ShownImage());
    EXPECT_EQ(grey.red, grey.blue);
    EXPECT_NE(grey.red, counted.red);
    EXPECT_EQ(panel->HistogramView()->GetHistogram().green, grey.green);
    ExpectHistogramPainted(frame, panel->HistogramView(), grey);
    // Undo brings the first count back.
    viewer.trigger(ID_EDIT_UNDOIMAGE);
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
    EXPECT_EQ(panel->HistogramView()->GetHistogram().green[200], 600u);
    ExpectHistogramPainted(viewer.frame(), panel->HistogramView(), CountOf(plain));

    viewer.trigger(ID_FILE_CLOSEMEDIA);
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->IsFilled(); }, 10000));
    EXPECT_TRUE(panel->FieldText(QStringLiteral("File name")).isEmpty());
    EXPECT_EQ(panel->HistogramView()->GetHistogram().pixels, 0u);
}
