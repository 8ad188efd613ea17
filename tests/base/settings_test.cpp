/*
 * Tests how settings are laid out and persisted. ComputeDefaultFolders derives program, cache and
 * samples folders from a program path, and InstalledDefaultFolders switches to the user's cache
 * and home folders for an installed program. OptionTable lists the 42 options with their keys,
 * ranges and load order, while SaveOrder groups them for writing. LoadSettings reads a
 * ProfileStore into a Settings value, falling back to the default for each damaged option.
 * SaveSettings writes the options and the current directory under group "1", and the round trip
 * must keep even values outside the preferences ranges.
 */
#include "base/installfolders.h"
#include "base/settings.h"
#include "platform/profile.h"
#include "support/environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <set>

namespace {

// One fixed program path is shared by the load tests. As the first Table row shows, it gives
// /opt/tovimera/ as the program folder, with cache and samples beneath it.
const DefaultFolders kFolders = ComputeDefaultFolders(QStringLiteral("/opt/tovimera/tovimera"));

} // namespace

TEST(ComputeDefaultFolders, Table)
{
    struct Case
    {
        const char *program;
        const char *folder;
        const char *cache;
        const char *samples;
    } cases[] = {
        {"/opt/tovimera/tovimera", "/opt/tovimera/", "/opt/tovimera/cache",
            "/opt/tovimera/samples"},
        {"/tovimera", "/", "/cache", "/samples"}, // program at the root
        {"tovimera", "t/", "t/cache", "t/samples"}, // no separator at all
        {"/a/b/", "/a/b/", "/a/b/cache", "/a/b/samples"},
    };
    // Each row gives the folder derived from the program path, with cache and samples appended to
    // it. The root stays "/", and a path that already ends in a slash is taken as the folder
    // itself.
    for (const Case &c : cases) {
        const DefaultFolders folders = ComputeDefaultFolders(QString::fromLatin1(c.program));
        EXPECT_EQ(folders.programFolder, QString::fromLatin1(c.folder)) << c.program;
        EXPECT_EQ(folders.cache, QString::fromLatin1(c.cache)) << c.program;
        EXPECT_EQ(folders.samples, QString::fromLatin1(c.samples)) << c.program;
    }
}

TEST(InstalledDefaultFolders, AnInstalledProgramUsesTheUsersFolders)
{
    TempFolder prefix;
    QDir(prefix.path()).mkpath(QStringLiteral("bin"));
    QDir(prefix.path()).mkpath(QStringLiteral("build/bin"));
    QDir(prefix.path()).mkpath(QStringLiteral("share/tovimera/help"));
    // Both folder names end in a slash, as program folders do in the Table test.
    const QString installed = prefix.file(QStringLiteral("bin/"));
    const QString built = prefix.file(QStringLiteral("build/bin/"));
    // Beside share/tovimera it is installed; a build folder of its own is not.
    EXPECT_TRUE(IsInstalledProgramFolder(installed));
    EXPECT_FALSE(IsInstalledProgramFolder(built));
    // A folder that does not exist does not count as installed either.
    EXPECT_FALSE(IsInstalledProgramFolder(prefix.file(QStringLiteral("missing/"))));

    TempFolder cache;
    TempFolder home;
    // XDG_CACHE_HOME and HOME point at empty temporary folders for this check. The cache must
    // therefore become XDG_CACHE_HOME/tovimera, and QDir::homePath follows the temporary HOME.
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const ScopedEnvironment homeFolder("HOME", QFile::encodeName(home.path()));
    const DefaultFolders folders = InstalledDefaultFolders(installed);
    EXPECT_EQ(folders.programFolder, installed);
    EXPECT_EQ(folders.cache, cache.file(QStringLiteral("tovimera")));
    // No pictures folder: the home folder is where it starts.
    EXPECT_EQ(folders.samples, QDir::homePath());
}

TEST(OptionTable, FortyTwoOptionsInLoadOrderWithUniqueKeys)
{
    const auto &table = OptionTable();
    // Collecting the keys in a set catches duplicates: there must be 42 entries and also 42
    // distinct keys.
    ASSERT_EQ(table.size(), 42u);
    std::set<std::string> keys;
    for (const OptionInfo &info : table)
        keys.insert(info.key);
    EXPECT_EQ(keys.size(), 42u);
    EXPECT_STREQ(table.front().key, "thumbnail.generate");
    // The list's direction follows its criterion.
    EXPECT_STREQ(table[10].key, "environment.sortCriterion");
    EXPECT_STREQ(table[11].key, "environment.sortDescending");
    EXPECT_STREQ(table[21].key, "environment.pathName");
    EXPECT_STREQ(table.back().key, "player.jpegQuality");
}

TEST(OptionTable, SaveGroupingIsThumbnailEnvironmentFrameFilePlayer)
{
    const std::vector<OptionInfo> order = SaveOrder();
    ASSERT_EQ(order.size(), 42u);
    std::string groups;
    for (const OptionInfo &info : order) {
        const std::string key = info.key;
        const std::string group = key.substr(0, key.find('.'));
        // A group name is appended only when it differs from the last one appended, so each run of
        // equal prefixes is named once. A group split into two runs would appear twice and fail
        // the comparison.
        if (groups.empty() || groups.substr(groups.rfind(' ') + 1) != group)
            groups += " " + group;
    }
    EXPECT_EQ(groups, " thumbnail environment frame file player");
}

TEST(OptionTable, RangesOfThePreferencesPages)
{
    struct Range
    {
        const char *key;
        int minimum, maximum;
    } ranges[] = {{"file.most_recent", 0, 20}, {"player.strip_height", 10, 100},
        {"player.slideShowDelay", 0, 3600}, {"thumbnail.width", 40, 180},
        {"thumbnail.height", 40, 140}, {"thumbnail.border", 4, 50}, {"frame.height", 20, 150}};
    for (const Range &range : ranges) {
        bool found = false;
        // The whole table is searched for each key, so a key that is missing fails through found
        // instead of silently passing.
        for (const OptionInfo &info : OptionTable()) {
            if (std::string(info.key) == range.key) {
                found = true;
                EXPECT_TRUE(info.hasRange) << range.key;
                EXPECT_EQ(info.minimum, range.minimum) << range.key;
                EXPECT_EQ(info.maximum, range.maximum) << range.key;
            }
        }
        EXPECT_TRUE(found) << range.key;
    }
}

TEST(LoadSettings, EmptyProfileGivesTheDefaultsAndSavesThemAll)
{
    TempFolder folder;
    const QString ini = folder.file(QStringLiteral("profile.conf"));
    QString currentDir;
    {
        ProfileStore profile(ini);
        // An empty profile leaves currentDir at the samples folder of kFolders and both cache
        // paths at its cache folder.
        const Settings settings = LoadSettings(profile, kFolders, currentDir);
        EXPECT_EQ(currentDir, QStringLiteral("/opt/tovimera/samples"));
        EXPECT_EQ(settings.thumbnail.pathName, QStringLiteral("/opt/tovimera/cache"));
        EXPECT_EQ(settings.frame.pathName, QStringLiteral("/opt/tovimera/cache"));
        // The store's scope ends here, before the same file is read back directly with QSettings
        // below.
        SaveSettings(profile, settings, currentDir);
    }
    const struct
    {
        const char *key;
        const char *value;
    } expected[] = {
        {"file.most_recent", "6"},
        {"file.viewMode", "Video and image files"},
        {"player.strip_height", "25"},
        {"player.border", "5"},
        {"player.timeStamp", "1"},
        {"player.frameStamp", "0"},
        {"player.autoResize", "1"},
        {"player.slideShowForward", "1"},
        {"player.slideShowReverse", "0"},
        {"player.black", "0"},
        {"player.grey", "1"},
        {"player.slideShowDelay", "2"},
        {"player.jpegQuality", "75"},
        {"thumbnail.width", "70"},
        {"thumbnail.height", "70"},
        {"thumbnail.border", "5"},
        {"thumbnail.generate", "1"},
        {"thumbnail.toolTip", "1"},
        {"thumbnail.pathName", "/opt/tovimera/cache"},
        {"thumbnail.imageColor", "12648447"}, // 0xC0FFFF
        {"thumbnail.videoColor", "16770303"}, // 0xFFE4FF
        {"frame.number", "2"},
        {"frame.height", "65"},
        {"frame.blackBorder", "1"},
        {"frame.greyBorder", "0"},
        {"frame.generate", "1"},
        {"frame.toolTip", "1"},
        {"frame.pathName", "/opt/tovimera/cache"},
        {"environment.itemsType", "32796"},
        {"environment.prefPage", "1"},
        {"environment.sortCriterion", "0"},
        {"environment.sortDescending", "0"},
        {"environment.checkMainBar", "1"},
        {"environment.checkListBar", "1"},
        {"environment.checkImageBar", "1"},
        {"environment.checkVideoBar", "1"},
        {"environment.checkFlagBar", "1"},
        {"environment.treeViewWidth", "150"},
        {"environment.fileViewWidth", "300"},
        {"environment.saveDir", ""},
        {"environment.saveFilterIndex", "1"},
        {"environment.pathName", "/opt/tovimera/samples"},
    };
    // The table must match the option count.
    ASSERT_EQ(std::size(expected), 42u);
    QSettings written(ini, QSettings::IniFormat);
    // Every option is written under group 1 of the INI file. The key count must be exactly 42, so
    // an extra or missing key also fails.
    written.beginGroup(QStringLiteral("1"));
    EXPECT_EQ(written.childKeys().size(), 42);
    for (const auto &entry : expected)
        EXPECT_EQ(written.value(QString::fromLatin1(entry.key)).toString(),
            QString::fromLatin1(entry.value))
            << entry.key;
}

TEST(LoadSettings, RoundTripAndOutOfRangeValuesKept)
{
    TempFolder folder;
    const QString ini = folder.file(QStringLiteral("profile.conf"));
    // Several values are set outside the preferences ranges or to arbitrary numbers. The round
    // trip must keep them as they are, which shows that loading does not clamp.
    Settings changed = DefaultSettings(kFolders);
    changed.thumbnail.width = 500; // beyond the page's 40 to 180
    changed.thumbnail.border = -3;
    changed.frame.height = 100000;
    changed.player.slideShowDelay = -1;
    changed.environment.itemsType = 12345;
    changed.thumbnail.videoColor = 0x00123456;
    changed.file.viewMode = QStringLiteral("Image files only");
    // The saved directory also carries a non-ASCII character through the file.
    changed.environment.saveDir = QStringLiteral("/home/ü/Bilder");
    {
        ProfileStore profile(ini);
        SaveSettings(profile, changed, QStringLiteral("/data/photos"));
    }
    ProfileStore profile(ini);
    QString currentDir;
    const Settings loaded = LoadSettings(profile, kFolders, currentDir);
    // Equality over the whole Settings value shows that no field was clamped, lost or reset.
    EXPECT_EQ(loaded, changed);
    EXPECT_EQ(currentDir, QStringLiteral("/data/photos"));
}

TEST(LoadSettings, DamagedValuesGiveTheDefaults)
{
    TempFolder folder;
    const QString ini = folder.write(QStringLiteral("profile.conf"),
        "[1]\nthumbnail.width=abc\nframe.height=\nplayer.border=7\n"
        "thumbnail.height=99999999999999\n\x01\x02garbage\n");
    ProfileStore profile(ini);
    QString currentDir;
    const Settings loaded = LoadSettings(profile, kFolders, currentDir);
    EXPECT_EQ(loaded.thumbnail.width, 70);
    EXPECT_EQ(loaded.frame.height, 65);
    EXPECT_EQ(loaded.thumbnail.height, 70);
    // The valid value survives beside the damaged ones, so defaults are applied per option and not
    // to the whole profile.
    EXPECT_EQ(loaded.player.border, 7);
}

TEST(LoadSettings, UnreadableProfileGivesTheDefaults)
{
    TempFolder folder;
    // A file of 4096 0xFF bytes is not INI text at all, yet loading must still give exactly the
    // defaults.
    const QString ini = folder.write(QStringLiteral("profile.conf"), QByteArray(4096, '\xff'));
    ProfileStore profile(ini);
    QString currentDir;
    EXPECT_EQ(LoadSettings(profile, kFolders, currentDir), DefaultSettings(kFolders));
}
