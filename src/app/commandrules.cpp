/*
 * Derives the parent folder for Up one level and the menu text of recent files.
 */
#include "app/commandrules.h"

#include <QDir>

bool ParentFolder(const QString &folder, QString &parent)
{
    if (folder.size() < 2)
        return false;
    const QChar separator = QDir::separator();
    // Starting at the second-to-last character skips a trailing separator. "/a/b/" cuts at index 2
    // to give "/a", and "/a" gives "/".
    const qsizetype at = folder.lastIndexOf(separator, folder.size() - 2);
    if (at < 0)
        return false;
    parent = at == 0 ? QString(separator) : folder.left(at);
    return parent != folder;
}

QString RecentFileMenuText(int index, const QString &path)
{
    QString shown = path;
    // A literal & is doubled so it is not taken as a mnemonic.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const int number = index + 1;
    // The framework numbers 1 to 9 with their digit as mnemonic, then 10 with its last one.
    if (number < 10)
        return QStringLiteral("&%1 %2").arg(number).arg(shown);
    // Number 10 gives "1&0".
    return QStringLiteral("1&%1 %2").arg(number % 10).arg(shown);
}
