#pragma once

#include "panes/mainwnd/framefixture.h"

#include "panes/viewer/player.h"

#include <QImage>
#include <QString>

// The program started on a private profile with its viewer pane sized to exactly 400 × 300
// and border 5, fit to view on and the grey background.
class ViewerFixture
{
public:
    ViewerFixture();

    CPlayer &player() { return *started.app().m_pPlayer; }
    CMainFrame &frame() { return started.frame(); }
    Settings &settings() { return *started.app().m_pSettings; }
    ScriptedDialogs &dialogs() { return started.dialogs; }

    // Opens a file as the file list does, through the document.
    bool open(const QString &path);
    // A command as a menu, a bar or a key gives it, after the update rules ran.
    void trigger(int id);
    bool enabled(int id);
    // What the screen shows of the pane now.
    QImage grab();
    QString statusText(int paneId);
    QString statusMessage();

    StartedApp started;
};

// Writes a picture as PNG (lossless) and returns its path.
QString WritePng(const TempFolder &folder, const QString &name, const QImage &image);
// red = x, green = y (both modulo 256), blue = 77.
QImage Gradient(int width, int height);
// Colours within a small tolerance.
bool Near(QRgb a, QRgb b, int tolerance = 2);
// Selects the named entry of the file list as a click does, which opens it; false when the
// list has no such entry.
bool SelectInFileList(StartedApp &started, const QString &name);
