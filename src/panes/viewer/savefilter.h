#pragma once

// The save dialog's filter list (Save Image As, Save Key Frames As) and the rules around it:
// the entries are numbered from 1 as the file dialog counts them, and the remembered entry
// chooses the file-name pattern the dialog opens on.

#include <QString>
#include <QStringList>

// The filter exactly as offered: "description|pattern|…||".
QString SaveFilterText();
// The dialog's entries ("24-bit BMP (*.BMP)", …), in order: entry n is at index n - 1.
QStringList SaveFilterEntries();
// The number of entries: 16, or 17 where AVIF can be written.
int SaveFilterCount();
// Whether entry `index` asks for a lossless file (the second WebP entry).
bool SaveEntryIsLossless(int index);
// The file-name pattern of entry `index` ("*.BMP" for 1 to 3 … "*.WMF" for 14, "*.WEBP" for
// 15 and 16, "*.AVIF" for 17); empty for a number outside the list.
QString SavePatternForEntry(int index);
// The pattern the next Save As dialog opens on: the remembered entry's when it is one of ours,
// otherwise the pattern kept from before.
QString SaveAsPattern(int savedFilterIndex, const QString &previousPattern);
// The extension the writers are given for a chosen path: its suffix with the dot (".jpeg",
// ".PNG"); a name without a suffix gives its last four characters, which name no format.
QString SaveAsExtension(const QString &path);

// The JPEG quality a save uses for the preference (1 … 100, or 0 for "as the source file"):
// the source's own quality estimated from its quantisation tables, 75 when the source is no
// JPEG or cannot be read.
int JpegQualityToSave(int preference, const QString &sourcePath);
