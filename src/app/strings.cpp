/*
 * Maps string ids to fixed English texts for LoadString. The table is a function-local static
 * built on first use. An unknown id gives an empty QString, and some texts hold %1 for the caller
 * to fill in with arg().
 */
#include "app/strings.h"

#include <QHash>

namespace {

// Add new entries in id order.
const QHash<unsigned, const char *> &table()
{
    // Built once, on the first call, and shared by every later lookup; the texts are stored as
    // UTF-8.
    static const QHash<unsigned, const char *> strings = {
        {IDS_CANNOT_RENAME, "Cannot rename item"},
        {IDS_CACHE_DIRECTORY,
            "Tovimera cannot use the cache directory.\nCheck it in \"Preferences / Thumbnail\"\n"
            "and check if this directory really exists.\n"},
        {IDS_WRONG_KEYFRAME_FILE, "The key frame file (.vkf) of this video has a wrong format"},
        {IDS_CANNOT_READ_KEYFRAME_FILE,
            "Cannot read key frame file.\nCheck the video information directory in "
            "\"Preferences / Key frame\""},
        {IDS_CANNOT_CREATE_THUMBNAIL, "Cannot create thumbnail for one or more image and/or video"},
        {IDS_PROBLEM_KEYFRAME, "Problem to make the key frame"},
        {IDS_CANNOT_SAVE_FORMAT, "Cannot save this format"},
        {IDS_CANNOT_CREATE_WALLPAPER, "Cannot create wallpaper image"},
        {IDS_CANNOT_CREATE_IMAGE, "Cannot create image"},
        {IDS_APP_TITLE, "Tovimera"},
        {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
        {AFX_IDP_FILE_NOT_FOUND, "%1 was not found."},
        {AFX_IDP_FILE_ACCESS_DENIED, "Access to %1 was denied."},
    };
    return strings;
}

} // namespace

QString LoadString(unsigned id)
{
    const auto it = table().constFind(id);
    // A missing id gives an empty string rather than failing.
    return it == table().cend() ? QString() : QString::fromUtf8(it.value());
}
