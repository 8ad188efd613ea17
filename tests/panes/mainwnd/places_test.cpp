/*
 * Checks the pure place-list helpers without starting the program. IsRemovableMount decides from a
 * mount point's path alone whether it counts as a removable drive. PlaceFolders builds the tree's
 * top entries from the home, pictures and videos folders and from the given mounted volumes. Each
 * test feeds fixed strings and compares whole results, so a change to order, naming or duplicate
 * rules shows up as a mismatch.
 */
#include "panes/mainwnd/places.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest looks up PrintTo for Place values, so a failing comparison prints each place as its path,
// its quoted text and " drive" when the drive flag is set.
inline void PrintTo(const Place &place, std::ostream *out)
{
    *out << place.path.toStdString() << " \"" << place.text.toStdString() << "\""
         << (place.drive ? " drive" : "");
}

// Only paths with a name below the /media/ or /run/media/ prefix count as removable. The bare
// prefixes fail, with or without a slash, and so do /mediax and a media folder deeper in a home
// folder.
TEST(Places, RemovableMountsAreThoseTheAutomounterMakes)
{
    struct Row
    {
        const char *root;
        bool removable;
    } rows[] = {{"/media/anna/EOS_DIGITAL", true}, {"/run/media/anna/CARD", true},
        {"/media/usb0", true}, {"/media/", false}, {"/media", false}, {"/run/media/", false},
        {"/mnt/card", false}, {"/", false}, {"/home/anna/media/x", false}, {"/mediax/card", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.root);
        EXPECT_EQ(IsRemovableMount(QString::fromLatin1(row.root)), row.removable);
    }
}

TEST(Places, HomePicturesVideosThenTheReadyDrivesByName)
{
    // The third field marks a volume as ready. The root and /mnt/nas are ready but not removable,
    // so they are left out.
    const std::vector<MountedVolume> volumes = {
        {QStringLiteral("/"), QStringLiteral("root"), true},
        {QStringLiteral("/run/media/anna/CARD"), QString(), true},
        {QStringLiteral("/media/anna/EOS_DIGITAL"), QStringLiteral("EOS_DIGITAL"), true},
        {QStringLiteral("/media/anna/stick"), QStringLiteral("Backup"), true},
        {QStringLiteral("/media/anna/stick/"), QStringLiteral("Backup"), true}, // same, again
        {QStringLiteral("/media/anna/empty"), QStringLiteral("Empty"), false}, // not ready
        {QStringLiteral("/mnt/nas"), QStringLiteral("nas"), true},
    };
    // Expected order: the home folder with its trailing slash dropped, then pictures and videos,
    // then drives sorted by text. A volume with an empty label takes its folder's name ("CARD").
    // The stick appears once although it is listed twice, and the volume that is not ready is
    // absent.
    const std::vector<Place> expected = {
        {QStringLiteral("/home/anna"), QStringLiteral("anna"), false},
        {QStringLiteral("/home/anna/Bilder"), QStringLiteral("Bilder"), false},
        {QStringLiteral("/home/anna/Videos"), QStringLiteral("Videos"), false},
        {QStringLiteral("/media/anna/stick"), QStringLiteral("Backup"), true},
        {QStringLiteral("/run/media/anna/CARD"), QStringLiteral("CARD"), true},
        {QStringLiteral("/media/anna/EOS_DIGITAL"), QStringLiteral("EOS_DIGITAL"), true},
    };
    EXPECT_EQ(PlaceFolders(QStringLiteral("/home/anna/"), QStringLiteral("/home/anna/Bilder"),
                  QStringLiteral("/home/anna/Videos"), volumes),
        expected);
}

// A folder that is empty, equal to one already placed (compared without a trailing slash), or the
// root as home is not given a place. With all three empty the result is empty.
TEST(Places, MissingOrRepeatedFoldersAreLeftOut)
{
    struct Row
    {
        const char *home;
        const char *pictures;
        const char *videos;
        std::vector<const char *> paths;
    } rows[] = {
        // xdg-user-dirs points a folder it has no own for at the home folder.
        {"/home/bo", "/home/bo", "/home/bo/", {"/home/bo"}},
        {"/home/bo", "", "/home/bo/Clips", {"/home/bo", "/home/bo/Clips"}},
        {"/", "/srv/photos", "/srv/photos", {"/srv/photos"}},
        {"", "", "", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.home);
        std::vector<QString> paths;
        for (const Place &place : PlaceFolders(QString::fromLatin1(row.home),
                 QString::fromLatin1(row.pictures), QString::fromLatin1(row.videos), {}))
            paths.push_back(place.path);
        std::vector<QString> expected;
        for (const char *path : row.paths)
            expected.push_back(QString::fromLatin1(path));
        EXPECT_EQ(paths, expected);
    }
}
