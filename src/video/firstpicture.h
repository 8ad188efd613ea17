#pragma once

#include <QImage>
#include <QString>

#include <chrono>

// The first picture the decoder gives, read straight from the file without its frame index:
// what a long video shows while its index is still being built. Frame 0 for most files; some
// program streams give a picture a few frames in. Stretched to the display aspect when its
// pixels are not square; a null image when the file yields none within the time limit.
QImage GrabFirstPicture(
    const QString &path, std::chrono::milliseconds timeout = std::chrono::seconds(3));
