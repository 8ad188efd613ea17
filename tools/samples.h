#pragma once

#include <QString>

// Each writes its samples into the folder, keeping files already there; false when one failed.
bool WriteImageSamples(const QString &folder);
bool WriteVideoSamples(const QString &folder);

inline bool WriteSamples(const QString &folder)
{
    const bool images = WriteImageSamples(folder);
    const bool videos = WriteVideoSamples(folder);
    return images && videos;
}
