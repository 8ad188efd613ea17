/*
 * Helpers the file-list tests share. WritePicture writes a one-colour picture, making its folder
 * first. BrowserState points the thumbnail and frame caches at one temporary folder and kills any
 * timer a test leaves running. FinishThumbnails ticks the thumbnail run by hand, and ShowFolder
 * lists a folder by setting the current folder before the view updates.
 */
#include "browser_fixtures.h"

#include "base/namedtimer.h"
#include "panes/browser/fileview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>

QString WritePicture(const QString &path, int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
    return path;
}

BrowserState::BrowserState()
{
    // Both caches share the one folder, so a test that empties it loses stills and key-frame files
    // alike.
    settings = DefaultSettings(DefaultFolders {});
    settings.thumbnail.pathName = cache.path();
    settings.frame.pathName = cache.path();
    state.m_pSettings = &settings;
}

BrowserState::~BrowserState()
{
    // Each timer is killed and its pointer cleared, so none fires after the state is gone.
    if (state.m_pFileViewTimer) {
        KillNamedTimer(state.m_pFileViewTimer);
        state.m_pFileViewTimer = nullptr;
    }
    if (state.m_pSlideShowTimer) {
        KillNamedTimer(state.m_pSlideShowTimer);
        state.m_pSlideShowTimer = nullptr;
    }
    state.m_pSettings = nullptr;
}

void FinishThumbnails(CFileView &view, CApplicationState &state, int maxTicks)
{
    // A tick that finds the next picture still with a worker takes nothing: give it a moment.
    QElapsedTimer clock;
    clock.start();
    // Stops when the run clears its timer, after maxTicks ticks, or after a minute of wall time,
    // whichever comes first.
    for (int tick = 0; tick < maxTicks && state.m_pFileViewTimer && clock.elapsed() < 60000;
         ++tick) {
        const int before = view.m_nextThumb;
        view.OnThumbnailTimer();
        if (state.m_pFileViewTimer && view.m_nextThumb == before)
            QThread::msleep(1);
    }
}

void ShowFolder(CFileView &view, CApplicationState &state, const QString &folder)
{
    state.m_strCurrentDir = folder;
    view.OnUpdate(&folder);
}
