#pragma once

#include <QString>

// The key-frame file of a video: the key-frame folder, the name, the extension's first three
// characters replaced by "vkf". Empty for a name without a dot.
QString GetKeyFrameFilePath(const QString &videoName);
QString GetKeyFrameFilePath(const QString &folder, const QString &videoName);

// The cover frame number from the first line of the video's key-frame file; -1 when the file
// does not open or its first line holds no number.
int ReadCoverFrame(const QString &videoName);
int ReadCoverFrameFromFile(const QString &path);
