#pragma once

// Files the user owns are never left half-written: the new contents go to a file beside the
// target, and only a complete file is renamed over the old one. Where the folder takes no new
// file but the file itself may be written, the complete new contents are written over it in
// place.

#include <QString>

#include <functional>

// Fills (or adds to) the file at the given path; false when it failed.
using FileWriteStep = std::function<bool(const QString &path)>;

enum class ReplaceResult {
    Done,
    CannotCreate, // no new file beside the target, or the target is not a writable regular file
    WriteFailed, // `write` or `afterWrite` failed
    SyncFailed, // the written data did not reach the disk
    CannotReplace, // the rename over the target failed
};

// Runs `write` on a new file in the target's folder, then `afterWrite` (when given) on it, then
// renames it over `target`. On any failure the new file is removed and the target is left as it
// was. The new file keeps the permissions (and, where allowed, the owner) of the file it
// replaces; a file that did not exist gets the user's usual mode. A symbolic link is followed:
// the file it points to is replaced, the link stays. In a folder that takes no new file, an
// existing file the user may write is written over in place once the new contents are
// complete; only a failure of that last write (a full disk) can leave it partly written.
ReplaceResult WriteFileReplacing(
    const QString &target, const FileWriteStep &write, const FileWriteStep &afterWrite = {});
