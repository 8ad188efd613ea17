/*
 * Lists, tests, joins and splits the absolute '/'-separated folder paths the folder tree walks.
 * Sub-folder lists come back sorted with FolderNameLess.
 */
#include "panes/mainwnd/folderpath.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// Folders (and links to folders), hidden ones too; no sockets, pipes or dangling links.
constexpr QDir::Filters kFolderFilter = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;

} // namespace

bool FolderNameLess(const QString &a, const QString &b)
{
    // Case only breaks ties. "abc" and "ABC" are equal when folded, and then "ABC" comes first
    // because 'A' sorts before 'a'.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QStringList ListSubFolders(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, kFolderFilter);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    std::sort(names.begin(), names.end(), FolderNameLess);
    return names;
}

bool HasSubFolders(const QString &folder)
{
    QDirIterator it(folder, kFolderFilter);
    // The test stops at the first entry instead of listing them all.
    return it.hasNext();
}

QString JoinFolder(const QString &parent, const QString &name)
{
    // The root already ends in '/': "/" and "usr" give "/usr", while "/home" and "usr" give
    // "/home/usr".
    if (parent.endsWith(QLatin1Char('/')))
        return parent + name;
    return parent + QLatin1Char('/') + name;
}

bool SplitFolderPath(const QString &path, QStringList &names)
{
    names.clear();
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    // The root alone gives an empty list and true.
    names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return true;
}

int MatchFolderName(const QStringList &names, const QString &wanted)
{
    // An exact match wins even over an earlier entry that differs only in case.
    const int exact = static_cast<int>(names.indexOf(wanted));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < names.size(); ++i) {
        if (QString::compare(names.at(i), wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool FolderPathExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    QString probe = path;
    // One trailing separator goes, except for the root itself.
    if (probe.size() > 1 && probe.endsWith(QLatin1Char('/')))
        probe.chop(1);
    return QFileInfo::exists(probe);
}
