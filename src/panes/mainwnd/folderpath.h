#pragma once

#include <QString>
#include <QStringList>

// The folder tree's view of the file system: the root "/" and the home folder at the top,
// every sub-folder below (hidden ones too), sorted by name without regard to case.

// The sub-folder names of a folder; empty when it cannot be read.
QStringList ListSubFolders(const QString &folder);
// Whether the folder holds at least one sub-folder; false when it cannot be read.
bool HasSubFolders(const QString &folder);
// parent + separator + name, without doubling the root's separator.
QString JoinFolder(const QString &parent, const QString &name);
// Name order of the tree: case-insensitive, ties broken by the exact text so the order is total.
bool FolderNameLess(const QString &a, const QString &b);

// The names of an absolute path below the root, in order ("/a/b/" gives a, b). Empty names
// (doubled separators) are dropped. False when the path is not absolute.
bool SplitFolderPath(const QString &path, QStringList &names);
// The index of the entry matching the wanted name: an exact match first, then one that differs
// only in case; -1 when none.
int MatchFolderName(const QStringList &names, const QString &wanted);
// The existence test before navigating: the path names something on disk.
bool FolderPathExists(const QString &path);
