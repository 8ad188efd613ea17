#pragma once

#include "base/settings.h"

#include <QString>

// Whether the program folder is that of an installed program: not writable, or a bin folder
// beside the share/tovimera folder of an installation.
bool IsInstalledProgramFolder(const QString &programFolder);

// The defaults of an installed program, which has no folders of its own beside it: the cache in
// the user's cache location (…/tovimera), the start folder the user's pictures (or home) folder.
DefaultFolders InstalledDefaultFolders(const QString &programFolder);
