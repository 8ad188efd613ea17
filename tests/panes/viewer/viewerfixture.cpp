/*
 * Drives the started program's viewer for UI tests: the constructor drops start-up dialogs, sets
 * the player's options and resizes the main frame until the viewer pane measures 400 × 300.
 * Commands go through the frame's actions after the command UI is refreshed, and each call that
 * changes the screen processes pending events before returning, so the result is visible to the
 * next check. The free helpers write PNG files, build a gradient, compare colours within a
 * tolerance and select file-list entries.
 */
#include "viewerfixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/controls/colorstatusbar.h"
#include "support/screen.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

ViewerFixture::ViewerFixture()
{
    // When start-up failed, nothing below is set up.
    if (!started.started())
        return;
    // Start-up's own messages (a missing sample folder) are not the tests' business.
    started.dialogs.clear();
    settings().player.autoResize = 1;
    settings().player.border = 5;
    settings().player.grey = 1;
    // The image bar docks at the right and would take its width from the viewer.
    settings().environment.checkImageBar = 0;
    // The viewer takes whatever the frame gains: grow or shrink the frame by the difference.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QSize now = player().size();
        if (now == QSize(400, 300))
            break;
        // The frame grows by the pane's shortfall, e.g. a pane of 380 × 290 makes the frame 20
        // wider and 10 taller; up to three rounds allow for a pane that does not follow in one
        // step.
        frame().resize(frame().size() + QSize(400 - now.width(), 300 - now.height()));
        ProcessEvents();
    }
}

bool ViewerFixture::open(const QString &path)
{
    const bool opened = started.app().Document()->OnOpenDocument(path);
    ProcessEvents();
    return opened;
}

bool ViewerFixture::enabled(int id)
{
    // Without this refresh, isEnabled would report the state from the last update rather than now.
    frame().UpdateCommandUI();
    QAction *action = frame().Action(id);
    return action && action->isEnabled();
}

void ViewerFixture::trigger(int id)
{
    // The assert returns early, so a disabled command fails the test instead of being triggered.
    ASSERT_TRUE(enabled(id)) << id;
    frame().Action(id)->trigger();
    ProcessEvents();
}

QImage ViewerFixture::grab()
{
    return ShownPixels(player());
}

QString ViewerFixture::statusText(int paneId)
{
    CColorStatusBar *status = frame().m_wndStatusBar;
    // Panes are looked up by command id, which the bar maps to its own index.
    return status->GetPaneText(status->CommandToIndex(paneId));
}

QString ViewerFixture::statusMessage()
{
    return frame().m_wndStatusBar->GetPaneText(0);
}

QString WritePng(const TempFolder &folder, const QString &name, const QImage &image)
{
    const QString path = folder.file(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x % 256, y % 256, 77);
    }
    return image;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    // Red, green and blue are compared one by one; alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool SelectInFileList(StartedApp &started, const QString &name)
{
    CFileView *files = started.app().m_pFileView;
    const int item = files->FindItemByName(name);
    if (item < 0)
        return false;
    files->SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ProcessEvents();
    return true;
}
