/*
 * Maps numeric string ids to the program's user-visible texts. The table is a hash built on the
 * first call and kept for the program's life. LoadString looks an id up and converts the stored
 * UTF-8 bytes to a QString. The id-taking AfxMessageBox resolves its text through LoadString and
 * then hands it to the text-taking overload from the platform dialogs. Ids come both from the
 * StringId enum and as bare numbers written directly in the table.
 */
#include "base/strings.h"

#include "base/resource.h"

#include <QHash>

namespace {

// Add new entries in id order.
const QHash<unsigned, const char *> &table()
{
    // Lookup goes through the hash, so it does not depend on the order of the entries. Texts with
    // %1 or %2 are patterns whose placeholders the caller fills, in QString::arg numbering. In the
    // command entries a newline separates a longer description from a short label. A text without
    // a newline, like the entry for 57616, has only the one part. In the message entries a newline
    // is a line break inside the message.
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
        {IDS_DELETE_FOR_GOOD, "There is no trash here.\nDelete %1 for good?"},
        {IDS_CANNOT_TRASH, "%1 could not be moved to the trash.\nIt was left where it is."},
        {IDS_CANNOT_WRITE_KEYFRAME_FILE,
            "Cannot write key frame file.\nThe key frames and labels of this video are not "
            "saved.\nCheck the video information directory in \"Preferences / Key frame\""},
        {IDS_DELETE_FILES, "Delete these %1 files?"},
        {IDS_DELETE_FILES_FOR_GOOD, "There is no trash here.\nDelete these %1 files for good?"},
        {IDS_FILES_NOT_TRASHED,
            "These files could not be moved to the trash.\nThey were left where they are:\n%1"},
        {IDS_FILES_NOT_DELETED, "These files could not be deleted:\n%1"},
        {IDS_BATCH_DONE, "%1 of %2 files done."},
        {IDS_BATCH_FAILED, "These files were skipped:\n%1"},
        {IDS_BATCH_CANCELLED, "Cancelled: %1 files were not done."},
        {IDS_BATCH_READ_ONLY, "%1 (read-only)"},
        {IDS_BATCH_DAMAGED, "%1 (cannot be read)"},
        {IDS_BATCH_NOT_WRITTEN, "%1 (cannot be written)"},
        {IDS_BATCH_EXISTS, "%1 (a file of the new name exists)"},
        {IDS_STATUS_CANCEL, "Cancel"},
        {IDS_BATCH_SAVE_CAPTION, "Save the selected files as"},
        // Command prompts and tips, status-bar pane widths.
        {1022, "Fit image dimensions to the view\nFit to the view"},
        {32771, "Begin\nBegin"},
        {32772, "End\nEnd"},
        {32776, "Small icons\nSmall icons"},
        {32777, "Large icons\nLarge icons"},
        {32778, "Up one level\nUp one level"},
        {32779, "Rotate 180°\nRotate 180°"},
        {32780, "Detail\nDetail"},
        {32782, "Play / Pause the video\nPlay / Pause"},
        {32792, "Display previous frame \nPrevious frame"},
        {32794, "Display next frame \nNext frame"},
        {32796, "Thumbnails\nThumbnails"},
        {32798, "Sound volume\nSound volume"},
        {32802, "Loop\nLoop"},
        {32900, "Video rate\nVideo rate"},
        {32904, "Tune the options of the application\nOptions"},
        {32905, "Display video at next key frame \nGo to next key frame"},
        {32906, "Display video at previous key frame \nGo to previous key frame"},
        {32910, "Insert the current image as a key frame\nInsert key frame"},
        {32913, "Remove the selected item\nRemove item"},
        {32917, "Select the cover image for the video\nCover image"},
        {32920, "Show or hide the playerbar\nToggle PlayerBar"},
        {32921, "Previous key frame\nPrevious key frame"},
        {32922, "Next key frame\nNext key frame"},
        {32926, "Current image as desktop wallpaper\nDesktop wallpaper"},
        {32927, "Close the current media\nClose the current media"},
        {32929, "Full screen video (Esc to restore)\nFull screen"},
        {32930, "Previous document\nPrevious document"},
        {32931, "Next document\nNext document"},
        {32934, "Copy the image into the clipboard\nCopy image "},
        {32935, "Rotate 90° cw\nRotate 90° cw"},
        {32936, "Rotate 90 acw°\nRotate 90° acw"},
        {32937, "Crop Image\nCrop"},
        {32938, "Sharpen Image\nSharpen"},
        {32941, "Blur Image\nBlur"},
        {32942, "Brighter\nBrighter"},
        {32943, "Less Contrast\nLess Contrast"},
        {32944, "Darker\nDarker"},
        {32945, "More Contrast\nMore Contrast"},
        {32949,
            "Scan images and videos in the current directory and subdirectories\nScan images and "
            "videos"},
        {32950, "Start/Stop the slide show\nSlide Show"},
        {32952, "Save the current image with the same file name\nSave Image"},
        {32964, "Paste the clipboard image\nPaste image"},
        {32967, "Number of key frames in the current video\nNumber of key frames"},
        {32968, "Undo last change\nUndo"},
        {32969, "Redo last change\nRedo"},
        {32972, "Convert to grey scale image\nGrey scale"},
        {32974, "Change image dimensions to displayed size\nSet image to displayed size"},
        {32976, "Save the current image as\nSave Image as"},
        {32981, "Remove the selected key frame(s)\nRemove key frame(s)"},
        {32984, "String to search in the file names\nString to search"},
        {32989, "Open an existing document\nOpen"},
        {33101, "Zoom in one step about the pointer\nZoom in"},
        {33102, "Zoom out one step about the pointer\nZoom out"},
        {33103, "Fit the image to the view\nZoom to fit"},
        {33104, "Show the image at its actual size\nActual size"},
        {33105, "First document\nFirst document"},
        {33106, "Last document\nLast document"},
        {33107, "Full screen (Esc to restore)\nFull screen"},
        {33108, "Leave full screen\nLeave full screen"},
        {33109, "Resize the image to a size of your choosing\nResize to"},
        // The file list's order and its work on several files.
        {33210, "Sort the list by name\nSort by name"},
        {33211, "Sort the list by size\nSort by size"},
        {33212, "Sort the list by the time the files were changed\nSort by modification time"},
        {33213, "Sort the list by type\nSort by type"},
        {33214, "Sort the list by the date the photographs were taken\nSort by date taken"},
        {33215, "Sort the list in descending order\nDescending"},
        {33220, "Rotate the selected pictures 90° acw\nRotate the selected files 90° acw"},
        {33221, "Rotate the selected pictures 90° cw\nRotate the selected files 90° cw"},
        {33222, "Save the selected pictures in another format\nSave the selected files as"},
        {33223, "Move the selected files to the trash\nDelete the selected files"},
        {57603, "Save the active document\nSave"},
        {57616, "Open this document"},
        {57634, "Copy the selection and put it on the Clipboard\nCopy"},
        {57635, "Cut the selection and put it on the Clipboard\nCut"},
        {57664, "Display program information, version number and copyright\nAbout"},
        {57665, "Quit the application; prompts to save documents\nExit"},
        {57667, "List Help topics\nHelp Topics"},
        {59143, "                                       "},
        {59144, "00:00:00 / 00:00:00"},
        {59145, "                               "},
        {59146, "                               "},
        {59393, "Show or hide the status bar\nToggle StatusBar"},
        {61211, "Reload image\nReload"},
        {61214, "Use full window do display image"},
        {61216, "Save selected keyframes as"},
        {IDS_APP_TITLE, "Tovimera"},
        {IDS_HYPERLINK_TARGET, "help/index.html"},
        {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
        {AFX_IDP_FILE_NOT_FOUND, "%1 was not found."},
        {AFX_IDP_FILE_ACCESS_DENIED, "Access to %1 was denied."},
        {AFX_IDP_PARSE_INT, "Please enter an integer."},
        {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    };
    // Returns the same static object on every call, so the reference outlives the caller.
    return strings;
}

} // namespace

// An id missing from the table yields a null QString, which callers see as empty; there is no
// fallback text. Each call builds a new QString from the stored bytes.
QString LoadString(unsigned id)
{
    // table() is called on this line and twice more on the next. Every call returns the same
    // static, so comparing this iterator with its cend() is valid.
    const auto it = table().constFind(id);
    // fromUtf8 matches the encoding of the literals: "Rotate 180°" keeps its degree sign, where
    // fromLatin1 would turn its two bytes into two characters.
    return it == table().cend() ? QString() : QString::fromUtf8(it.value());
}

// An unknown id shows a message box with empty text rather than failing. The return value is
// whatever the text overload returns, and the default buttons and icon come from the declaration.
int AfxMessageBox(unsigned stringId, MessageButtons buttons, MessageIcon icon)
{
    // The text is looked up again for each message box shown.
    return AfxMessageBox(LoadString(stringId), buttons, icon);
}
