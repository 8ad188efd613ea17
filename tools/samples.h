#pragma once

#include <QString>

// Writes every sample into the folder; files already there are kept. False when one failed.
bool WriteSamples(const QString &folder);
