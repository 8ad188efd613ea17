#pragma once

#include <QString>

#include <vector>

struct MountEntry;

// One entry at the top of the folder tree: a folder the user keeps things in, or a drive.
struct Place
{
    QString path;
    QString text;
    bool drive = false;

    bool operator==(const Place &) const = default;
};

// A mounted file system, as the system reports it.
struct MountedVolume
{
    QString rootPath;
    QString name; // the volume's label, may be empty
    bool ready = true;

    bool operator==(const MountedVolume &) const = default;
};

// Whether a mount is a removable drive (a camera card, a stick): the desktop's automounter puts
// them under /media or /run/media (CurrentMountSource's removable tops).
bool IsRemovableMount(const QString &rootPath);

// The places, in order: the home folder, the pictures and videos folders (those that are given,
// exist as given and differ from what comes before), then each removable drive that is ready,
// by its text. A folder's text is its own name; a drive's its label, else its folder's name.
std::vector<Place> PlaceFolders(const QString &home, const QString &pictures, const QString &videos,
    const std::vector<MountedVolume> &volumes);

// What the system reports now: the user's folders (xdg-user-dirs, through Qt's standard paths;
// only those that exist) and the mounted volumes, of the mount table or of the mounts given.
std::vector<Place> CurrentPlaces();
std::vector<Place> CurrentPlaces(const std::vector<MountEntry> &mounts);
