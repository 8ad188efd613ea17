// The wallpaper: which desktop's setter runs, the exact argument lists (no shell, quoted values),
// the file written beside its place, and a real GNOME settings session taking the file's URI.

#include "panes/viewer/wallpaper.h"

#include "desktopsession.h"
#include "imaging/codecs/owncodec_support.h"
#include "imaging/imagefile.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

// Each row pairs a colon-separated current-desktop value with a session value. The rows show that
// GNOME anywhere in the list, or Unity, gives Gnome. When the list is empty or names nothing
// known, the session value decides: "sway:Unknown" with "mate" gives Mate. When neither value is
// known, the result is Other.
TEST(Wallpaper, DesktopFromTheSessionVariables)
{
    const struct
    {
        const char *current;
        const char *session;
        DesktopKind kind;
    } cases[] = {
        {"GNOME", "", DesktopKind::Gnome},
        {"ubuntu:GNOME", "ubuntu", DesktopKind::Gnome},
        {"Budgie:GNOME", "", DesktopKind::Gnome},
        {"Unity", "", DesktopKind::Gnome},
        {"X-Cinnamon", "cinnamon", DesktopKind::Cinnamon},
        {"MATE", "", DesktopKind::Mate},
        {"XFCE", "", DesktopKind::Xfce},
        {"KDE", "plasma", DesktopKind::Kde},
        {"", "plasma", DesktopKind::Kde},
        {"", "xfce", DesktopKind::Xfce},
        {"Hyprland", "", DesktopKind::Other},
        {"", "", DesktopKind::Other},
        {"sway:Unknown", "mate", DesktopKind::Mate},
    };
    for (const auto &c : cases) {
        // The rows hold plain C strings, so they are converted with fromLatin1; the streamed pair
        // names the failing row when a case does not match.
        EXPECT_EQ(DetectDesktop(QString::fromLatin1(c.current), QString::fromLatin1(c.session)),
            c.kind)
            << c.current << " / " << c.session;
    }
}

TEST(Wallpaper, EachDesktopGetsItsArgumentList)
{
    // Quotes, spaces and shell characters stay inside one argument, quoted for GVariant.
    const QString path = QStringLiteral("/cache/it's a \"x\" $(rm).bmp");
    // GNOME is expected to get the path as a fully percent-encoded file URL, while MATE below gets
    // the raw path; both are wrapped by GVariantString.
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);

    auto gnome = WallpaperCommands(DesktopKind::Gnome, path);
    // GNOME gets two gsettings commands for the same URI, light then dark; only the first carries
    // the required flag.
    ASSERT_EQ(gnome.size(), 2u);
    EXPECT_EQ(gnome[0].program, QStringLiteral("gsettings"));
    EXPECT_EQ(gnome[0].arguments,
        (QStringList {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"),
            QStringLiteral("picture-uri"), GVariantString(url)}));
    EXPECT_EQ(gnome[1].arguments.at(2), QStringLiteral("picture-uri-dark"));
    EXPECT_TRUE(gnome[0].required);
    EXPECT_FALSE(gnome[1].required);

    auto mate = WallpaperCommands(DesktopKind::Mate, path);
    ASSERT_EQ(mate.size(), 1u);
    EXPECT_EQ(mate[0].arguments,
        (QStringList {QStringLiteral("set"), QStringLiteral("org.mate.background"),
            QStringLiteral("picture-filename"), GVariantString(path)}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Cinnamon, path)[0].arguments.at(1),
        QStringLiteral("org.cinnamon.desktop.background"));

    // For Xfce each listed xfconf property gets its own command (-c channel, -p property, -s
    // path), so two properties give two commands in the order given.
    auto xfce = WallpaperCommands(DesktopKind::Xfce, path,
        {QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"),
            QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace1/last-image")});
    ASSERT_EQ(xfce.size(), 2u);
    EXPECT_EQ(xfce[1].arguments,
        (QStringList {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
            QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace1/last-image"),
            QStringLiteral("-s"), path}));
    // Without a listed property the first monitor's is created.
    auto xfceNew = WallpaperCommands(DesktopKind::Xfce, path);
    ASSERT_EQ(xfceNew.size(), 1u);
    // The -n option asks xfconf-query to create the property, which is why this command appears
    // only when no property was passed in.
    EXPECT_TRUE(xfceNew[0].arguments.contains(QStringLiteral("-n")));
    EXPECT_EQ(xfceNew[0].arguments.constLast(), path);

    auto other = WallpaperCommands(DesktopKind::Other, path);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].program, QStringLiteral("feh"));
    EXPECT_EQ(other[0].arguments.constLast(), path);
    // The "--" placed just before the path stops feh from reading a path that starts with a dash
    // as an option.
    EXPECT_EQ(other[0].arguments.at(other[0].arguments.size() - 2), QStringLiteral("--"));
}

TEST(Wallpaper, PlasmaScriptHoldsThePathAsOneLiteral)
{
    // The URL mixes single and double quotes, a backslash, a newline and a script-like tail, so
    // any escaping slip in the generated script would show up.
    const QString url = QStringLiteral("file:///c/a'b\"c\\d\n');evil();//.bmp");
    const QString script = PlasmaWallpaperScript(url);
    // The literal in the script decodes back to the URL and nothing runs out of it.
    const qsizetype start = script.indexOf(QLatin1Char('['));
    // The array literal is taken from the first '[' up to the "]" of "][0]" and parsed as JSON;
    // its only element equalling the URL shows the path round-trips exactly.
    const qsizetype end = script.indexOf(QLatin1String("][0]"));
    ASSERT_GE(start, 0);
    ASSERT_GT(end, start);
    const QJsonDocument literal
        = QJsonDocument::fromJson(script.mid(start, end - start + 1).toUtf8());
    ASSERT_TRUE(literal.isArray());
    EXPECT_EQ(literal.array().at(0).toString(), url);
    EXPECT_FALSE(script.contains(QLatin1String("\n')")));

    for (const QString &tool : {QStringLiteral("qdbus6"), QStringLiteral("dbus-send")}) {
        auto kde = WallpaperCommands(DesktopKind::Kde, QStringLiteral("/c/w.bmp"), {}, tool);
        ASSERT_EQ(kde.size(), 1u);
        EXPECT_EQ(kde[0].program, tool);
        EXPECT_TRUE(kde[0].arguments.constLast().endsWith(
            PlasmaWallpaperScript(QStringLiteral("file:///c/w.bmp"))));
    }
}

TEST(Wallpaper, GVariantQuoting)
{
    // The value is wrapped in single quotes and each quote and backslash gets a backslash before
    // it, so a'b\c becomes 'a\'b\\c'.
    EXPECT_EQ(GVariantString(QStringLiteral("a'b\\c")), QStringLiteral("'a\\'b\\\\c'"));
}

TEST(Wallpaper, FileIsWrittenInTheCacheFolderAndReplacedWhole)
{
    TempFolder cache;
    // The file name is appended with a single slash, so a trailing slash on the folder gives the
    // same result.
    EXPECT_EQ(WallpaperPath(cache.path()), cache.path() + QStringLiteral("/wallpaper.bmp"));
    EXPECT_EQ(WallpaperPath(cache.path() + QLatin1Char('/')), WallpaperPath(cache.path()));
    // No fixed buffer: a very long folder name still gives the whole path.
    const QString deep = QString(600, QLatin1Char('d'));
    // The 14 extra characters are "/wallpaper.bmp": one slash, nine letters and four for ".bmp".
    EXPECT_EQ(WallpaperPath(deep).size(), 600 + 14);

    const QString path = WallpaperPath(cache.path());
    const RgbImage card = TestCard(12, 9);
    ASSERT_TRUE(WriteWallpaperFile(path, ImgRgbToBitmap(card.data(), 12, 9)));
    int w = 0, h = 0;
    EXPECT_EQ(FromBitmap(LoadImageFile(path, QStringLiteral(".bmp"), &w, &h)), card);
    EXPECT_FALSE(WriteWallpaperFile(path, QImage()));
    // cache.write creates a plain file named f, so writing beneath it as if it were a folder must
    // fail; the reload below shows that neither failed write disturbed the earlier file.
    EXPECT_FALSE(WriteWallpaperFile(cache.write(QStringLiteral("f"), "x") + "/w.bmp",
        ImgRgbToBitmap(card.data(), 12, 9)));
    EXPECT_EQ(FromBitmap(LoadImageFile(path, QStringLiteral(".bmp"), &w, &h)), card);
}

TEST(Wallpaper, GnomeSessionHoldsTheFileUri)
{
    // The test needs a live GNOME settings session in which CurrentDesktop reports Gnome;
    // otherwise it stops at these assertions.
    GnomeSettingsSession session;
    ASSERT_TRUE(session.isRunning());
    ASSERT_EQ(CurrentDesktop(), DesktopKind::Gnome);
    TempFolder cache;
    // The cache folder name contains a space so that the URI's percent-encoding is exercised;
    // mkpath creates that folder before the write.
    const QString path = WallpaperPath(cache.file(QStringLiteral("my cache")));
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(WriteWallpaperFile(path, ImgRgbToBitmap(TestCard(4, 4).data(), 4, 4)));
    ASSERT_TRUE(ApplyDesktopWallpaper(path));
    // Both the light and dark keys are expected to hold the same GVariant-quoted URI.
    const QString expected = GVariantString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    EXPECT_EQ(session.get(QStringLiteral("org.gnome.desktop.background"),
                  QStringLiteral("picture-uri")),
        expected);
    EXPECT_EQ(session.get(QStringLiteral("org.gnome.desktop.background"),
                  QStringLiteral("picture-uri-dark")),
        expected);
}
