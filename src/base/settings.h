#pragma once

#include "platform/colorref.h"

#include <QString>

#include <vector>

class ProfileStore;

// Every persistent option, named by its profile key: `thumbnail.width` is
// settings.thumbnail.width. Values loaded from the profile are kept as they are, even out of
// range; each consumer copes. `environment.pathName` is not here: the application holds it as
// m_strCurrentDir.
struct Settings
{
    struct File
    {
        int most_recent = 6;
        QString viewMode = QStringLiteral("Video and image files");

        bool operator==(const File &) const = default;
    } file;

    struct Player
    {
        int strip_height = 25;
        int border = 5;
        int timeStamp = 1;
        int frameStamp = 0;
        int autoResize = 1;
        int slideShowForward = 1;
        int slideShowReverse = 0;
        int black = 0;
        int grey = 1;
        int slideShowDelay = 2;
        // JPEG quality of saved pictures, 1 … 100; 0: the quality the source file was made at.
        int jpegQuality = 75;

        bool operator==(const Player &) const = default;
    } player;

    struct Thumbnail
    {
        int width = 70;
        int height = 70;
        int border = 5;
        int generate = 1;
        int toolTip = 1;
        QString pathName; // program folder + "cache"
        COLORREF imageColor = 0xC0FFFF;
        COLORREF videoColor = 0xFFE4FF;

        bool operator==(const Thumbnail &) const = default;
    } thumbnail;

    struct Frame
    {
        int number = 2;
        int height = 65;
        int blackBorder = 1;
        int greyBorder = 0;
        int generate = 1;
        int toolTip = 1;
        QString pathName; // program folder + "cache"

        bool operator==(const Frame &) const = default;
    } frame;

    struct Environment
    {
        int itemsType = 32796;
        int prefPage = 1;
        int sortCriterion = 0;
        int sortDescending = 0;
        int checkMainBar = 1;
        int checkListBar = 1;
        int checkImageBar = 1;
        int checkVideoBar = 1;
        int checkFlagBar = 1;
        int treeViewWidth = 150;
        int fileViewWidth = 300;
        QString saveDir;
        int saveFilterIndex = 1;

        bool operator==(const Environment &) const = default;
    } environment;

    bool operator==(const Settings &) const = default;
};

// The three file filters of `file.viewMode`.
inline const QString kViewModeAll = QStringLiteral("Video and image files");
inline const QString kViewModeVideo = QStringLiteral("Video files only");
inline const QString kViewModeImage = QStringLiteral("Image files only");

// The folders computed at start-up from the program file's path.
struct DefaultFolders
{
    QString programFolder; // ends with the separator
    QString cache; // program folder + "cache"
    QString samples; // program folder + "samples"
};

// Cut the program file's path at its last separator (never left of the second character),
// then make sure it ends with one.
DefaultFolders ComputeDefaultFolders(const QString &programFilePath);

enum class OptionType { Int, Flag, Colour, String };
enum class OptionPage { Files, ViewerPlayer, Thumbnails, KeyFrames, None };

struct OptionInfo
{
    const char *key;
    OptionType type;
    OptionPage page;
    bool hasRange;
    int minimum;
    int maximum;
};

// The options in the order they are loaded, `environment.pathName` included.
const std::vector<OptionInfo> &OptionTable();
// The same options in the order they are saved: thumbnail, environment, frame, file, player.
std::vector<OptionInfo> SaveOrder();

// The defaults, with the folder options filled from the given folders.
Settings DefaultSettings(const DefaultFolders &folders);

// Reads every option from section "1" in the load order; missing values take the defaults.
// `environment.pathName` goes into currentDir.
Settings LoadSettings(
    const ProfileStore &profile, const DefaultFolders &folders, QString &currentDir);
// Writes every option back in the save grouping, `environment.pathName` from currentDir.
void SaveSettings(ProfileStore &profile, const Settings &settings, const QString &currentDir);

// Reads or writes one option by its key as text (integers in decimal); false for an unknown key.
bool GetOptionText(
    const Settings &settings, const QString &currentDir, const char *key, QString &value);

// The live settings: the application state's, or the defaults when none exists (tools and tests).
// Engines that only read a setting include this header, not the application state.
Settings &AppSettings();
