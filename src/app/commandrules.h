#pragma once

#include <QString>
#include <QStringList>

// Up one level: the parent of a folder, found by scanning back from the second-to-last
// character to the previous separator and cutting there. False when there is nothing above
// ("/", or a text too short); the root's children give "/".
bool ParentFolder(const QString &folder, QString &parent);

// The File menu's text of recent file n (0-based): "&1 path", the number as the mnemonic.
QString RecentFileMenuText(int index, const QString &path);
