/*
 * Builds the entries at the top of the folder tree: the home, pictures and videos folders, then
 * the ready removable drives sorted by their text. CurrentPlaces gathers what the system reports,
 * namely the standard paths that exist and, for each removable mount, its label and readiness.
 * PlaceFolders then applies the order, duplicate and naming rules. IsRemovableMount decides which
 * mounts count, using the removable tops of CurrentMountSource.
 */
#include "panes/mainwnd/places.h"

#include "platform/mountwatch.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace {

QString Clean(const QString &path)
{
    // Empty stays empty, so a missing folder can be tested for; otherwise the path is normalised,
    // so "/media/u/CARD/" becomes "/media/u/CARD".
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

QString FolderName(const QString &path)
{
    const QString name = QDir(path).dirName();
    // The root has an empty dirName, so "/" is named by its path.
    return name.isEmpty() ? path : name;
}

} // namespace

bool IsRemovableMount(const QString &rootPath)
{
    const QString path = Clean(rootPath);
    for (const QString &top : CurrentMountSource().removableTops) {
        // The path must lie below a top, not at it: with the top "/media", "/media/u/CARD" counts
        // but "/media" does not.
        if (path.startsWith(top) && path.size() > top.size())
            return true;
    }
    return false;
}

std::vector<Place> PlaceFolders(const QString &home, const QString &pictures, const QString &videos,
    const std::vector<MountedVolume> &volumes)
{
    std::vector<Place> places;
    auto known = [&places](const QString &path) {
        return std::any_of(places.begin(), places.end(),
            [&path](const Place &place) { return place.path == path; });
    };
    for (const QString &given : {home, pictures, videos}) {
        const QString path = Clean(given);
        // The root has an item of its own below the places.
        if (path.isEmpty() || path == QLatin1String("/") || known(path))
            continue;
        places.push_back({path, FolderName(path), false});
    }
    std::vector<Place> drives;
    for (const MountedVolume &volume : volumes) {
        const QString path = Clean(volume.rootPath);
        // A volume is left out when it is not ready, not under a removable top, or at the path of
        // a folder place.
        if (!volume.ready || !IsRemovableMount(path) || known(path))
            continue;
        // The drives are kept apart until the sort, so known() does not see them; this check drops
        // a second volume at the same path.
        if (std::any_of(drives.begin(), drives.end(),
                [&path](const Place &drive) { return drive.path == path; }))
            continue;
        drives.push_back(
            {path, volume.name.trimmed().isEmpty() ? FolderName(path) : volume.name, true});
    }
    // The sort is stable, so drives whose texts are equal ignoring case, such as "card" and
    // "CARD", keep the order they were given in.
    std::stable_sort(drives.begin(), drives.end(), [](const Place &a, const Place &b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    places.insert(places.end(), drives.begin(), drives.end());
    return places;
}

std::vector<Place> CurrentPlaces()
{
    return CurrentPlaces(ReadMountTable(CurrentMountSource().table));
}

std::vector<Place> CurrentPlaces(const std::vector<MountEntry> &mounts)
{
    auto existing = [](QStandardPaths::StandardLocation location) {
        const QString path = QStandardPaths::writableLocation(location);
        // A location that is unset or is not an existing folder becomes empty, which PlaceFolders
        // skips.
        return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
    };
    std::vector<MountedVolume> volumes;
    for (const MountEntry &mount : mounts) {
        // Only the mounts the rule can take; asking a network mount for more could wait.
        if (!IsRemovableMount(mount.mountPoint))
            continue;
        const QStorageInfo storage(mount.mountPoint);
        // The label is the mount's own; a folder that is no mount point (yet) has none.
        const bool own = storage.isValid() && Clean(storage.rootPath()) == Clean(mount.mountPoint);
        // Readiness also needs a valid storage. A mount point that is not its storage's root gets
        // an empty label, so its folder name is shown instead.
        volumes.push_back({mount.mountPoint, own ? storage.name() : QString(),
            storage.isValid() && storage.isReady()});
    }
    return PlaceFolders(QDir::homePath(), existing(QStandardPaths::PicturesLocation),
        existing(QStandardPaths::MoviesLocation), volumes);
}
