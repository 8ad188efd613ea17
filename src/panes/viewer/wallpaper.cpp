/*
 * Sets the desktop wallpaper in two steps. WriteWallpaperFile converts the picture to RGB and
 * saves it as a 24-bit BMP through a replace-on-completion helper. ApplyDesktopWallpaper then
 * detects the desktop from XDG_CURRENT_DESKTOP and DESKTOP_SESSION, gathers the extra inputs some
 * desktops need (Xfce backdrop properties, a D-Bus tool for KDE), and runs each command that
 * WallpaperCommands builds. Every command goes through run(), which finds the program on PATH,
 * starts it with an argument list and waits a bounded time. DetectDesktop, GVariantString,
 * PlasmaWallpaperScript and WallpaperCommands only build values and start nothing, so they can be
 * checked without a desktop.
 */
#include "panes/viewer/wallpaper.h"

#include "imaging/codecs/imglib.h"
#include "imaging/filereplace.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A setter that hangs must not hold the program for long.
constexpr int kCommandTimeoutMs = 5000;

// Compares one trimmed, lower-cased name, so " X-Cinnamon" gives Cinnamon; any unlisted name gives
// Other, which lets DetectDesktop go on to the next candidate.
DesktopKind desktopNamed(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("gnome") || n == QLatin1String("gnome-classic")
        || n == QLatin1String("gnome-flashback") || n == QLatin1String("budgie")
        || n == QLatin1String("budgie-desktop") || n == QLatin1String("unity")
        || n == QLatin1String("ubuntu") || n == QLatin1String("pop"))
        return DesktopKind::Gnome;
    if (n == QLatin1String("x-cinnamon") || n == QLatin1String("cinnamon"))
        return DesktopKind::Cinnamon;
    if (n == QLatin1String("mate"))
        return DesktopKind::Mate;
    if (n == QLatin1String("xfce") || n == QLatin1String("xfce4") || n == QLatin1String("xubuntu"))
        return DesktopKind::Xfce;
    if (n == QLatin1String("kde") || n == QLatin1String("plasma")
        || n == QLatin1String("plasmawayland") || n == QLatin1String("kde-plasma"))
        return DesktopKind::Kde;
    return DesktopKind::Other;
}

// Builds `gsettings set <schema> <key> '<value>'` with the value quoted as a GVariant string
// literal; required stays true unless a caller passes false for a key some desktops lack.
DesktopCommand gsettings(const char *schema, const char *key, const QString &value,
    bool required = true)
{
    return {QStringLiteral("gsettings"),
        {QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key),
            GVariantString(value)},
        required};
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Returns false when the program is not on PATH, does not finish within kCommandTimeoutMs,
// crashes, or exits non-zero; only a zero exit after a normal finish counts as success.
bool run(const DesktopCommand &command, QByteArray *output = nullptr)
{
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty())
        return false;
    QProcess process;
    // Standard input is the null device, so a tool that reads input gets end-of-file rather than
    // blocking until the timeout; standard error is always discarded.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Without an output buffer, standard output is discarded too, since nothing would read it.
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, command.arguments);
    if (!process.waitForFinished(kCommandTimeoutMs)) {
        // A command that hangs is killed and given one more second to finish before the QProcess
        // goes out of scope.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Xfce keeps one image per monitor and workspace; the properties in use are listed.
QStringList xfceBackdropProperties()
{
    // Keeps only the listed properties ending in /last-image; a failed listing or an empty result
    // gives an empty list, which WallpaperCommands answers by creating a default property.
    QByteArray listing;
    if (!run({QStringLiteral("xfconf-query"),
                 {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}},
            &listing))
        return {};
    QStringList properties;
    for (const QByteArray &line : listing.split('\n')) {
        const QString property = QString::fromUtf8(line.trimmed());
        if (property.endsWith(QLatin1String("/last-image")))
            properties.append(property);
    }
    return properties;
}

QString firstDbusTool()
{
    // Tries the tools in this order of preference and returns the first found on PATH, or an empty
    // string when none is (WallpaperCommands then falls back to qdbus).
    for (const char *tool : {"qdbus6", "qdbus", "dbus-send"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return QString();
}

} // namespace

// Example: "ubuntu:GNOME" gives Gnome at the first entry, and "Foo:KDE" skips Foo and gives Kde;
// DESKTOP_SESSION decides only when no entry is known, and an unknown session gives Other.
DesktopKind DetectDesktop(const QString &currentDesktop, const QString &session)
{
    for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const DesktopKind kind = desktopNamed(name);
        if (kind != DesktopKind::Other)
            return kind;
    }
    return desktopNamed(session);
}

DesktopKind CurrentDesktop()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return DetectDesktop(environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")),
        environment.value(QStringLiteral("DESKTOP_SESSION")));
}

// Wraps the text in single quotes and puts a backslash before each backslash and single quote,
// e.g. it's becomes 'it\'s'; all other characters pass through unchanged.
QString GVariantString(const QString &text)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

QString PlasmaWallpaperScript(const QString &fileUrl)
{
    // The URL goes in as a JSON string literal, which is also a JavaScript one.
    const QByteArray literal = QJsonDocument(QJsonArray {fileUrl}).toJson(QJsonDocument::Compact);
    // The compact JSON of a one-element array is inserted as %1 and indexed with [0], so the JSON
    // encoder does all the escaping of the URL. The loop switches each desktop returned by
    // desktops() to the image plugin and writes the URL as its Image.
    return QStringLiteral("var url = %1[0];"
                          "var all = desktops();"
                          "for (var i = 0; i < all.length; ++i) {"
                          " var d = all[i];"
                          " d.wallpaperPlugin = 'org.kde.image';"
                          " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                          " d.writeConfig('Image', url);"
                          "}")
        .arg(QString::fromUtf8(literal));
}

// GNOME gets both the light and dark URI keys, and only the dark one may fail; Cinnamon takes a
// URI and MATE the plain path. Other falls through to feh, where "--" stops a path beginning with
// '-' from being read as an option.
std::vector<DesktopCommand> WallpaperCommands(DesktopKind desktop, const QString &path,
    const QStringList &xfceProperties, const QString &dbusTool)
{
    switch (desktop) {
    case DesktopKind::Gnome:
        // picture-uri-dark exists from GNOME 42 on; older schemas lack it.
        return {gsettings("org.gnome.desktop.background", "picture-uri", fileUrl(path)),
            gsettings("org.gnome.desktop.background", "picture-uri-dark", fileUrl(path), false)};
    case DesktopKind::Cinnamon:
        return {gsettings("org.cinnamon.desktop.background", "picture-uri", fileUrl(path))};
    case DesktopKind::Mate:
        return {gsettings("org.mate.background", "picture-filename", path)};
    case DesktopKind::Xfce: {
        std::vector<DesktopCommand> commands;
        for (const QString &property : xfceProperties) {
            commands.push_back({QStringLiteral("xfconf-query"),
                {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                    property, QStringLiteral("-s"), path}});
        }
        // With no existing backdrop property, one string property for the first monitor and
        // workspace is created (-n) and set.
        if (commands.empty()) {
            commands.push_back({QStringLiteral("xfconf-query"),
                {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                    QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image"),
                    QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                    QStringLiteral("-s"), path}});
        }
        return commands;
    }
    case DesktopKind::Kde: {
        const QString script = PlasmaWallpaperScript(fileUrl(path));
        // dbus-send names the destination with an option and needs typed arguments, hence
        // "string:" before the script; the qdbus tools take service, object path, method and
        // script as plain arguments.
        if (dbusTool == QLatin1String("dbus-send")) {
            return {{dbusTool,
                {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                    QStringLiteral("--dest=org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                    QStringLiteral("org.kde.PlasmaShell.evaluateScript"),
                    QStringLiteral("string:") + script}}};
        }
        // An empty tool name still yields a qdbus command; run() then reports failure when qdbus
        // is not on PATH.
        return {{dbusTool.isEmpty() ? QStringLiteral("qdbus") : dbusTool,
            {QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                QStringLiteral("org.kde.PlasmaShell.evaluateScript"), script}}};
    }
    case DesktopKind::Other:
        break;
    }
    return {{QStringLiteral("feh"), {QStringLiteral("--bg-fill"), QStringLiteral("--"), path}}};
}

// Adds a separator only when it is missing, so "/c" and "/c/" both give "/c/wallpaper.bmp".
QString WallpaperPath(const QString &cacheFolder)
{
    QString path = cacheFolder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QStringLiteral("wallpaper.bmp");
}

// A failed conversion returns false before the file is touched. The helper gives the lambda the
// path to write, and success means both a non-zero ImgSaveBmp24 result and ReplaceResult::Done.
bool WriteWallpaperFile(const QString &path, const QImage &bitmap)
{
    int width = 0, height = 0;
    const RgbImage pixels = ImgBitmapToRgb(bitmap, &width, &height);
    if (pixels.isNull())
        return false;
    return WriteFileReplacing(path, [&](const QString &written) {
        return ImgSaveBmp24(written, pixels.data(), width, height) != 0;
    }) == ReplaceResult::Done;
}

bool ApplyDesktopWallpaper(const QString &path)
{
    // The desktop reads the file later, from wherever it runs: give it an absolute path.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The Xfce property listing and the D-Bus tool lookup run only for the desktop that needs
    // them.
    const DesktopKind desktop = CurrentDesktop();
    const QStringList xfce = desktop == DesktopKind::Xfce ? xfceBackdropProperties() : QStringList();
    const QString dbusTool = desktop == DesktopKind::Kde ? firstDbusTool() : QString();
    bool applied = true;
    // Every command runs even after an earlier one fails; the result turns false only when a
    // required command failed. Each branch of WallpaperCommands yields at least one command.
    for (const DesktopCommand &command : WallpaperCommands(desktop, absolute, xfce, dbusTool)) {
        if (!run(command) && command.required)
            applied = false;
    }
    return applied;
}
