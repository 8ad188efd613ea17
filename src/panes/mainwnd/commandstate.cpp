/*
 * Decides, for one command id, whether its action is enabled and whether and how it is checked. It
 * reads only a CommandContext snapshot and the settings and touches no widget. The main frame
 * calls it for every action and embedded bar control on each update, and for each context-menu
 * entry. Two result flags steer the caller: touched false means leave the action as it is, and
 * clearSuspended means clear the player's suspended slide show.
 */
#include "panes/mainwnd/commandstate.h"

#include "base/resource.h"
#include "base/settings.h"

CommandState UpdateCommand(int id, const CommandContext &c, const Settings &settings)
{
    CommandState state;
    // True when anything is loaded, image or video.
    const bool notEmpty = c.image || c.video;
    // Save and Reload need an image that was changed and that has a document name.
    const bool savable = c.image && c.modified && !c.docNameEmpty;
    // Makes the action a check box with the given enabled and checked state. Rules that set only
    // enabled leave checkable false, so the caller leaves the action's check as it was.
    auto check = [&state](bool enabled, bool checked) {
        state.enabled = enabled;
        state.checkable = true;
        state.checked = checked;
    };

    switch (id) {
    case ID_IMAGE_RELOAD:
    case ID_FILE_SAVEIMAGE:
        state.enabled = savable;
        break;
    case ID_FILE_CLOSEMEDIA:
    case ID_FILE_SAVEIMAGEAS:
    case ID_EDIT_COPYIMAGE:
    case ID_WALLPAPER:
        state.enabled = notEmpty;
        break;
    case ID_FILE_SAVEKEYFRAMESAS:
    case ID_KEYFRAME_REMOVE:
        state.enabled = c.stripSelection;
        break;
    case ID_FILE_PREVIOUS:
    case ID_FILE_NEXT:
        if (!c.fileListExists) {
            // With no file list the rule leaves the step commands as they were.
            state.touched = false;
            break;
        }
        // Previous uses the backward test and Next the forward one; First and Last below reuse the
        // same two tests.
        state.enabled = id == ID_FILE_PREVIOUS ? c.canStepBack : c.canStepForward;
        break;
    case ID_EDIT_UNDOIMAGE:
        state.enabled = c.image && c.canUndo;
        break;
    case ID_EDIT_REDOIMAGE:
        state.enabled = c.image && c.canRedo;
        break;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
        state.enabled = c.pathBoxFocused;
        break;
    case ID_EDIT_PASTEIMAGE:
        state.enabled = c.clipboardHasImage;
        break;
    case ID_VIEW_FIT:
    case ID_FIT_KEY:
        check(true, settings.player.autoResize != 0);
        break;
    case ID_VIEW_THUMBNAILS:
        state.enabled = settings.thumbnail.generate != 0;
        break;
    case ID_VIEW_MAINBAR:
        check(true, c.mainBarVisible);
        break;
    case ID_VIEW_LISTBAR:
        check(true, c.listBarVisible);
        break;
    case ID_VIEW_STATUS_BAR:
        check(true, c.statusBarVisible);
        break;
    case ID_VIEW_IMAGEBAR:
        check(c.image, c.imageBarVisible);
        break;
    case ID_VIEW_VIDEOBAR:
        check(c.video, c.videoBarVisible);
        break;
    case ID_VIEW_FLAGBAR: {
        const bool generate = settings.frame.generate != 0;
        // With key-frame generation off, the flag bar is disabled and shown unchecked even while
        // it is visible.
        check(c.video && generate, c.flagBarVisible && generate);
        break;
    }
    case ID_VIEW_INFORMATION:
        check(true, c.informationVisible);
        break;
    case ID_VIEW_ZOOMIN:
    case ID_VIEW_ZOOMOUT:
    case ID_VIEW_ZOOMFIT:
    case ID_VIEW_ZOOMACTUAL:
    case ID_IMAGE_RESIZETO:
        state.enabled = c.image;
        break;
    case ID_FILE_FIRST:
    case ID_FILE_LAST:
        if (!c.fileListExists) {
            state.touched = false;
            break;
        }
        state.enabled = id == ID_FILE_FIRST ? c.canStepBack : c.canStepForward;
        break;
    case ID_VIEW_FULLSCREEN:
        check(true, c.frameFullScreen);
        break;
    case ID_VIEW_LEAVEFULLSCREEN:
        // Never beside the video's Esc.
        state.enabled = c.frameFullScreen && !c.video;
        break;
    case ID_VIDEO_FULLSCREEN:
    case ID_VIDEO_PLAYPAUSE:
    case ID_VIDEO_PREVIOUSFRAME:
    case ID_VIDEO_NEXTFRAME:
    case ID_VIDEO_PREVIOUSKEYFRAME:
    case ID_VIDEO_NEXTKEYFRAME:
    case ID_KEYFRAME_ADD:
    case ID_VIDEO_BEGIN:
    case ID_VIDEO_END:
    case ID_VIDEO_PREVIOUSKEYFRAME_BAR:
    case ID_VIDEO_NEXTKEYFRAME_BAR:
    case ID_VIDEO_VOLUME:
    case ID_VIDEO_RATE:
    case ID_KEYFRAME_COVER:
        state.enabled = c.video;
        break;
    case ID_VIDEO_LOOP:
        // A check box: it shows whether the video loops.
        check(c.video, c.loop);
        break;
    case ID_KEYFRAME_COUNT:
        state.enabled = c.video && settings.frame.generate != 0;
        break;
    case ID_IMAGE_FULLWINDOW:
        check(c.image, c.fullWindow);
        break;
    case ID_IMAGE_ROTATEACW:
    case ID_IMAGE_ROTATE180:
    case ID_IMAGE_ROTATECW:
    case ID_IMAGE_SHARPEN:
    case ID_IMAGE_BLUR:
    case ID_IMAGE_BRIGHTER:
    case ID_IMAGE_DARKER:
    case ID_IMAGE_MORECONTRAST:
    case ID_IMAGE_LESSCONTRAST:
    case ID_IMAGE_GREYSCALE:
    case ID_FILE_SAVE:
        state.enabled = c.image;
        break;
    case ID_IMAGE_CROP:
        state.enabled = c.image && c.hasCropRect;
        break;
    case ID_IMAGE_RESIZE:
        // Resize also needs automatic resizing switched on in the player settings.
        state.enabled = c.image && c.displayWidthDiffers && settings.player.autoResize != 0;
        break;
    // The file list's order; the work on the selected files.
    case ID_SORT_BYNAME:
    case ID_SORT_BYSIZE:
    case ID_SORT_BYMODIFIED:
    case ID_SORT_BYTYPE:
    case ID_SORT_BYDATETAKEN:
        // The criterion is the id's offset from ID_SORT_BYNAME, so the five sort ids must stay
        // consecutive in criterion order. For example, ID_SORT_BYNAME + 2 is checked when
        // sortCriterion is 2.
        check(c.fileListExists, settings.environment.sortCriterion == id - ID_SORT_BYNAME);
        break;
    case ID_SORT_DESCENDING:
        check(c.fileListExists, settings.environment.sortDescending != 0);
        break;
    case ID_FILES_ROTATEACW:
    case ID_FILES_ROTATECW:
    case ID_FILES_SAVEAS:
    case ID_FILES_DELETE:
        // Only files are counted, so a selection of folders alone leaves these disabled.
        state.enabled = c.fileSelection > 0;
        break;
    case ID_SLIDESHOW: {
        state.checkable = true;
        // Only the removal of the mark is a rule; a running show keeps what the button shows.
        state.checked = c.slideShowRunning || c.slideShowSuspended;
        // Nowhere to go means the show runs forward with no next file, or in reverse with no
        // previous one. With a file list this disables the button and asks for the suspended flag
        // to be cleared. Otherwise the button stays enabled.
        const bool nowhere = (settings.player.slideShowForward != 0 && !c.canStepForward)
            || (settings.player.slideShowReverse != 0 && !c.canStepBack);
        if (c.fileListExists && nowhere) {
            state.enabled = false;
            state.clearSuspended = true;
        }
        break;
    }
    // Any other id stays enabled and not checkable.
    default:
        break;
    }
    return state;
}
