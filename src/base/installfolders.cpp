/*
 * Decides whether the program runs from an installation and, if so, derives its default folders
 * from the user's standard locations rather than from the program folder.
 */
#include "base/installfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool IsInstalledProgramFolder(const QString &programFolder)
{
    const QFileInfo folder(programFolder);
    if (!folder.isDir())
        return false;
    return !folder.isWritable()
        || QFileInfo(programFolder + QStringLiteral("/../share/tovimera")).isDir();
}

DefaultFolders InstalledDefaultFolders(const QString &programFolder)
{
    DefaultFolders folders;
    folders.programFolder = programFolder;
    folders.cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tovimera");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An unset or missing pictures location falls back to the home folder.
    folders.samples
        = !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    return folders;
}
