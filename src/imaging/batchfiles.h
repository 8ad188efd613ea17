#pragma once

// The work done on each of several picture files at once: turning them where they are and
// writing them in another format. Each call stands alone and touches no window, so a batch runs
// on a thread of its own; a file is replaced only by a complete new one.

#include <QString>

enum class BatchResult {
    Done,
    ReadOnly, // marked read-only: left alone
    Damaged, // no picture could be read from it
    NotWritten, // the new file could not be written; the old one is as it was
    Exists, // the target of a conversion exists already: never replaced
};

// Whether the file is marked read-only: its owner's write permission bit. Whoever runs the
// program (an administrator may write anything) respects the mark.
bool IsMarkedReadOnly(const QString &path);

// Turns a picture file by quarter turns (clockwise; negative anticlockwise) where it is, as it
// shows upright. A JPEG is turned without decoding (libjpeg-turbo's lossless transform, camera
// orientation reset to 1, metadata kept) wherever every block can move; otherwise, and for the
// other formats, it is decoded, turned and written again in its own format, metadata kept.
BatchResult RotatePictureFile(const QString &path, int quarterTurns);

// Writes the picture of `path` as `target` in the format of `extension` (".png" …), metadata
// kept. An existing target is never replaced.
BatchResult ConvertPictureFile(
    const QString &path, const QString &target, const QString &extension);

// The name a conversion gives a file: its base name with the new extension, in the folder.
QString ConvertedName(const QString &path, const QString &folder, const QString &extension);
