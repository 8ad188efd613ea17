/*
 * Keeps one table that ties each profile key to the Settings field it fills, and drives loading,
 * saving and text lookup from it. Each entry carries its public OptionInfo plus an accessor that
 * returns a pointer into a Settings value, or into the caller's current-directory string. Every
 * routine can therefore read and write fields through the same pointers without naming them.
 * LoadSettings walks the table in its declared order, SaveSettings walks a copy regrouped by key
 * prefix, and GetOptionText searches it by key. OptionTable and SaveOrder hand out only the
 * OptionInfo part, and ComputeDefaultFolders and DefaultSettings supply the folder defaults that
 * loading starts from.
 */
#include "base/settings.h"

#include "platform/profile.h"

#include <QDir>

#include <algorithm>
#include <cstring>

namespace {

// One row of the table. Exactly one of the two accessors is set: integer, flag and colour rows use
// intField, and string rows use stringField. The loops test intField and otherwise call
// stringField without a check.
struct Option
{
    OptionInfo info;
    int *(*intField)(Settings &);
    // The second argument lets a row point outside Settings; only the environment.pathName row
    // uses it.
    QString *(*stringField)(Settings &, QString &currentDir);
};

#define INT_OPTION(key, type, page, hasRange, lo, hi, member)                                      \
    Option                                                                                         \
    {                                                                                              \
        {key, type, page, hasRange, lo, hi}, [](Settings &s) { return &s.member; }, nullptr        \
    }
// The colour is stored as COLORREF but is read and written through an int pointer, so the profile
// keeps it as a plain integer.
#define COLOUR_OPTION(key, page, member)                                                           \
    Option                                                                                         \
    {                                                                                              \
        {key, OptionType::Colour, page, false, 0, 0},                                              \
            [](Settings &s) { return reinterpret_cast<int *>(&s.member); }, nullptr                \
    }
#define STRING_OPTION(key, page, member)                                                           \
    Option                                                                                         \
    {                                                                                              \
        {key, OptionType::String, page, false, 0, 0}, nullptr,                                     \
            [](Settings &s, QString &) { return &s.member; }                                       \
    }

using T = OptionType;
using P = OptionPage;

// Load order of the profile reader.
const std::vector<Option> &options()
{
    // Built on first use and kept for the program's life. Nothing in this file clamps a value to
    // the hasRange, minimum and maximum fields.
    static const std::vector<Option> table = {
        INT_OPTION("thumbnail.generate", T::Flag, P::Thumbnails, false, 0, 1, thumbnail.generate),
        INT_OPTION("thumbnail.toolTip", T::Flag, P::Thumbnails, false, 0, 1, thumbnail.toolTip),
        INT_OPTION("thumbnail.width", T::Int, P::Thumbnails, true, 40, 180, thumbnail.width),
        INT_OPTION("thumbnail.height", T::Int, P::Thumbnails, true, 40, 140, thumbnail.height),
        INT_OPTION("thumbnail.border", T::Int, P::Thumbnails, true, 4, 50, thumbnail.border),
        COLOUR_OPTION("thumbnail.imageColor", P::Thumbnails, thumbnail.imageColor),
        COLOUR_OPTION("thumbnail.videoColor", P::Thumbnails, thumbnail.videoColor),
        STRING_OPTION("thumbnail.pathName", P::Thumbnails, thumbnail.pathName),
        INT_OPTION("environment.itemsType", T::Int, P::None, false, 0, 0, environment.itemsType),
        INT_OPTION("environment.prefPage", T::Int, P::None, false, 0, 0, environment.prefPage),
        INT_OPTION(
            "environment.sortCriterion", T::Int, P::None, false, 0, 0, environment.sortCriterion),
        INT_OPTION("environment.sortDescending", T::Flag, P::None, false, 0, 1,
            environment.sortDescending),
        INT_OPTION(
            "environment.checkMainBar", T::Flag, P::None, false, 0, 1, environment.checkMainBar),
        INT_OPTION(
            "environment.checkListBar", T::Flag, P::None, false, 0, 1, environment.checkListBar),
        INT_OPTION(
            "environment.checkImageBar", T::Flag, P::None, false, 0, 1, environment.checkImageBar),
        INT_OPTION(
            "environment.checkVideoBar", T::Flag, P::None, false, 0, 1, environment.checkVideoBar),
        INT_OPTION(
            "environment.checkFlagBar", T::Flag, P::None, false, 0, 1, environment.checkFlagBar),
        INT_OPTION(
            "environment.treeViewWidth", T::Int, P::None, false, 0, 0, environment.treeViewWidth),
        INT_OPTION(
            "environment.fileViewWidth", T::Int, P::None, false, 0, 0, environment.fileViewWidth),
        STRING_OPTION("environment.saveDir", P::None, environment.saveDir),
        INT_OPTION("environment.saveFilterIndex", T::Int, P::None, false, 0, 0,
            environment.saveFilterIndex),
        Option {{"environment.pathName", T::String, P::None, false, 0, 0}, nullptr,
            [](Settings &, QString &currentDir) { return &currentDir; }},
        INT_OPTION("frame.generate", T::Flag, P::KeyFrames, false, 0, 1, frame.generate),
        INT_OPTION("frame.toolTip", T::Flag, P::KeyFrames, false, 0, 1, frame.toolTip),
        INT_OPTION("frame.height", T::Int, P::KeyFrames, true, 20, 150, frame.height),
        INT_OPTION("frame.number", T::Int, P::KeyFrames, false, 0, 0, frame.number),
        INT_OPTION("frame.blackBorder", T::Flag, P::KeyFrames, false, 0, 1, frame.blackBorder),
        INT_OPTION("frame.greyBorder", T::Flag, P::KeyFrames, false, 0, 1, frame.greyBorder),
        STRING_OPTION("frame.pathName", P::KeyFrames, frame.pathName),
        INT_OPTION("file.most_recent", T::Int, P::Files, true, 0, 20, file.most_recent),
        STRING_OPTION("file.viewMode", P::Files, file.viewMode),
        INT_OPTION("player.border", T::Int, P::ViewerPlayer, false, 0, 0, player.border),
        INT_OPTION(
            "player.strip_height", T::Int, P::ViewerPlayer, true, 10, 100, player.strip_height),
        INT_OPTION("player.timeStamp", T::Flag, P::ViewerPlayer, false, 0, 1, player.timeStamp),
        INT_OPTION("player.frameStamp", T::Flag, P::ViewerPlayer, false, 0, 1, player.frameStamp),
        INT_OPTION("player.black", T::Flag, P::ViewerPlayer, false, 0, 1, player.black),
        INT_OPTION("player.grey", T::Flag, P::ViewerPlayer, false, 0, 1, player.grey),
        INT_OPTION("player.autoResize", T::Flag, P::ViewerPlayer, false, 0, 1, player.autoResize),
        INT_OPTION("player.slideShowForward", T::Flag, P::ViewerPlayer, false, 0, 1,
            player.slideShowForward),
        INT_OPTION("player.slideShowReverse", T::Flag, P::ViewerPlayer, false, 0, 1,
            player.slideShowReverse),
        INT_OPTION(
            "player.slideShowDelay", T::Int, P::ViewerPlayer, true, 0, 3600, player.slideShowDelay),
        INT_OPTION("player.jpegQuality", T::Int, P::ViewerPlayer, true, 0, 100, player.jpegQuality),
    };
    return table;
}

// Returns the index of the first group prefix the key starts with. A key with none of the five
// prefixes ranks 5 and sorts after all of them. Example: "frame.height" fails "thumbnail." and
// "environment." and matches "frame." at index 2.
int groupRank(const char *key)
{
    static const char *const groups[]
        = {"thumbnail.", "environment.", "frame.", "file.", "player."};
    for (int i = 0; i < 5; ++i) {
        if (std::strncmp(key, groups[i], std::strlen(groups[i])) == 0)
            return i;
    }
    return 5;
}

// Returns a fresh, reordered copy of the table on each call. stable_sort keeps the table's own
// order inside each group. With the rows as they stand, the groups already appear in rank order,
// so the result matches the load order.
std::vector<Option> saveOptions()
{
    std::vector<Option> ordered = options();
    std::stable_sort(ordered.begin(), ordered.end(), [](const Option &a, const Option &b) {
        return groupRank(a.info.key) < groupRank(b.info.key);
    });
    return ordered;
}

// The section name is converted once and shared by every profile read and write.
const QString kSection = QString::fromLatin1(kProfileSection);

} // namespace

DefaultFolders ComputeDefaultFolders(const QString &programFilePath)
{
    const QChar separator = QDir::separator();
    QString folder = programFilePath;
    // The scan stops at the second character: without any separator the first character stays.
    qsizetype cut = 1;
    // Scans from the last character down to index 1 for the native separator; index 0 is never
    // tested. Examples: "/usr/bin/prog" finds the separator at 8, truncates to "/usr/bin" and
    // gains "/". "/prog" finds none and keeps only "/". An empty path truncates to nothing and
    // becomes just the separator.
    for (qsizetype i = folder.size() - 1; i >= 1; --i) {
        if (folder.at(i) == separator) {
            cut = i;
            break;
        }
    }
    // std::min covers a path shorter than the default cut of 1, that is, the empty path.
    folder.truncate(std::min(cut, folder.size()));
    if (!folder.endsWith(separator))
        folder += separator;
    return {folder, folder + QStringLiteral("cache"), folder + QStringLiteral("samples")};
}

const std::vector<OptionInfo> &OptionTable()
{
    // Copied once from the table on the first call, so the returned reference stays valid and in
    // load order.
    static const std::vector<OptionInfo> infos = [] {
        std::vector<OptionInfo> result;
        for (const Option &option : options())
            result.push_back(option.info);
        return result;
    }();
    return infos;
}

std::vector<OptionInfo> SaveOrder()
{
    std::vector<OptionInfo> result;
    for (const Option &option : saveOptions())
        result.push_back(option.info);
    return result;
}

// Only the two cache folders differ from the member defaults; environment.saveDir stays empty.
Settings DefaultSettings(const DefaultFolders &folders)
{
    Settings settings;
    settings.thumbnail.pathName = folders.cache;
    settings.frame.pathName = folders.cache;
    return settings;
}

Settings LoadSettings(
    const ProfileStore &profile, const DefaultFolders &folders, QString &currentDir)
{
    Settings settings = DefaultSettings(folders);
    // Preset so that a profile without environment.pathName leaves currentDir at the samples
    // folder.
    currentDir = folders.samples;
    for (const Option &option : options()) {
        const QString key = QString::fromLatin1(option.info.key);
        if (option.intField) {
            // The field's current value, which is its default, is the fallback the profile returns
            // when the key is missing.
            int *field = option.intField(settings);
            *field = profile.GetProfileInt(kSection, key, *field);
        } else {
            QString *field = option.stringField(settings, currentDir);
            *field = profile.GetProfileString(kSection, key, *field);
        }
    }
    return settings;
}

void SaveSettings(ProfileStore &profile, const Settings &settings, const QString &currentDir)
{
    // The accessors hand out writable fields; work on copies.
    Settings copy = settings;
    QString dir = currentDir;
    for (const Option &option : saveOptions()) {
        const QString key = QString::fromLatin1(option.info.key);
        if (option.intField)
            profile.WriteProfileInt(kSection, key, *option.intField(copy));
        else
            profile.WriteProfileString(kSection, key, *option.stringField(copy, dir));
    }
    // Flushed once, after every key has been written.
    profile.Sync();
}

// Searches linearly by exact key comparison, and the first match wins. On an unknown key it
// returns false and leaves value untouched. The copies stand in for the const arguments, because
// the accessors need writable objects.
bool GetOptionText(
    const Settings &settings, const QString &currentDir, const char *key, QString &value)
{
    Settings copy = settings;
    QString dir = currentDir;
    for (const Option &option : options()) {
        if (std::strcmp(option.info.key, key) != 0)
            continue;
        if (option.intField) {
            const int number = *option.intField(copy);
            // Colours are printed as unsigned, so a value with the top bit set never shows a minus
            // sign; the default image colour 0xC0FFFF prints as 12648447. Flags and integers print
            // as signed decimal.
            value = option.info.type == OptionType::Colour
                ? QString::number(static_cast<quint32>(number))
                : QString::number(number);
        } else {
            value = *option.stringField(copy, dir);
        }
        return true;
    }
    return false;
}
