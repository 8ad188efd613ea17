#pragma once

// The desktop wallpaper: the picture is written as a BMP in the cache folder, and the running
// desktop is told to show it through its own setting tool, each started as a program with an
// argument list (never through a shell).

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

enum class DesktopKind { Gnome, Cinnamon, Mate, Xfce, Kde, Other };

// The desktop from XDG_CURRENT_DESKTOP (a ":"-separated list, first known name wins), else
// from DESKTOP_SESSION. GNOME, Budgie and Unity share GNOME's background settings.
DesktopKind DetectDesktop(const QString &currentDesktop, const QString &session);
// The desktop of this session, from the environment.
DesktopKind CurrentDesktop();

struct DesktopCommand
{
    QString program;
    QStringList arguments;
    bool required = true; // false: a failure does not count (keys older desktops lack)
};

// The commands that show `path` as the wallpaper. Xfce needs its backdrop properties (one per
// monitor and workspace, as `xfconf-query -l` lists them); KDE takes the first D-Bus tool
// found (qdbus6, qdbus, else dbus-send), given as `dbusTool`.
std::vector<DesktopCommand> WallpaperCommands(DesktopKind desktop, const QString &path,
    const QStringList &xfceProperties = {}, const QString &dbusTool = QString());

// A text as a GVariant string literal, for gsettings values.
QString GVariantString(const QString &text);
// The Plasma shell script that sets the image on every desktop; the path is a quoted literal.
QString PlasmaWallpaperScript(const QString &fileUrl);

// The wallpaper file in the cache folder.
QString WallpaperPath(const QString &cacheFolder);
// Writes the bitmap there as a 24-bit BMP, replacing the previous one only when complete.
bool WriteWallpaperFile(const QString &path, const QImage &bitmap);
// Tells the running desktop to show the file; true when its setter took it.
bool ApplyDesktopWallpaper(const QString &path);
