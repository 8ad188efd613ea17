/*
 * Tests UpdateCommand, which turns a command id, a CommandContext snapshot and the Settings into a
 * CommandState with enabled, checked, checkable, touched and clearSuspended. No window is created.
 * Each test sets only the context flags it needs on a default-constructed context and settings, so
 * the defaults are checked too. For example, a default Settings has auto-resize and key frame
 * generation on.
 */
#include "panes/mainwnd/commandstate.h"

#include "base/resource.h"
#include "base/settings.h"

#include <gtest/gtest.h>

TEST(UpdateCommand, BarTogglesFollowVisibilityAndMedia)
{
    Settings settings;
    CommandContext c;
    c.mainBarVisible = true;
    c.imageBarVisible = true;
    c.flagBarVisible = true;

    // checked mirrors mainBarVisible. The List bar's own flag was left at its default, so that bar
    // is enabled but unchecked.
    CommandState state = UpdateCommand(ID_VIEW_MAINBAR, c, settings);
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    state = UpdateCommand(ID_VIEW_LISTBAR, c, settings);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.checked);
    // Image bar: enabled only for an image.
    EXPECT_FALSE(UpdateCommand(ID_VIEW_IMAGEBAR, c, settings).enabled);
    c.image = true;
    EXPECT_TRUE(UpdateCommand(ID_VIEW_IMAGEBAR, c, settings).enabled);
    // With an image open, the video bar stays disabled, the counterpart of the image bar rule.
    EXPECT_FALSE(UpdateCommand(ID_VIEW_VIDEOBAR, c, settings).enabled);

    // Flag bar: never checked nor enabled while key frames are off, even if visible.
    c.image = false;
    c.video = true;
    // With a video open and flagBarVisible true, the flag bar is both enabled and checked.
    state = UpdateCommand(ID_VIEW_FLAGBAR, c, settings);
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    // Turning key frame generation off overrides visibility. The flag bar becomes disabled and
    // unchecked, and the key frame count field is disabled too.
    settings.frame.generate = 0;
    state = UpdateCommand(ID_VIEW_FLAGBAR, c, settings);
    EXPECT_FALSE(state.enabled);
    EXPECT_FALSE(state.checked);
    EXPECT_FALSE(UpdateCommand(ID_KEYFRAME_COUNT, c, settings).enabled);
}

TEST(UpdateCommand, MediaRulesTable)
{
    Settings settings;
    // A default context stands for nothing open. The others copy a base and change one or two
    // flags, so each row varies a single input.
    CommandContext empty;
    CommandContext image;
    image.image = true;
    // Reload and Save need a modified image with a document name. docNameEmpty is set to false
    // here, so the test does not rely on its default.
    CommandContext modifiedImage = image;
    modifiedImage.modified = true;
    modifiedImage.docNameEmpty = false;
    CommandContext video;
    video.video = true;
    CommandContext strip = video;
    strip.stripSelection = true;
    CommandContext clipboard;
    clipboard.clipboardHasImage = true;

    const struct
    {
        int id;
        // Held by reference; the contexts declared above live for the whole loop.
        const CommandContext &context;
        bool enabled;
    } cases[] = {
        {ID_FILE_CLOSEMEDIA, empty, false},
        {ID_FILE_SAVEIMAGEAS, empty, false},
        {ID_EDIT_COPYIMAGE, empty, false},
        {ID_WALLPAPER, empty, false},
        {ID_FILE_CLOSEMEDIA, video, true},
        {ID_IMAGE_RELOAD, image, false},
        {ID_FILE_SAVEIMAGE, image, false},
        {ID_IMAGE_RELOAD, modifiedImage, true},
        {ID_FILE_SAVEIMAGE, modifiedImage, true},
        {ID_IMAGE_SHARPEN, image, true},
        {ID_IMAGE_SHARPEN, video, false},
        {ID_VIDEO_PLAYPAUSE, video, true},
        {ID_VIDEO_PLAYPAUSE, image, false},
        {ID_VIDEO_VOLUME, video, true},
        {ID_VIDEO_RATE, empty, false},
        {ID_VIEW_INFORMATION, video, true},
        {ID_EDIT_CUT, video, false},
        {ID_EDIT_COPY, video, false},
        {ID_FILE_OPENMEDIA, empty, true},
        {ID_FILE_SAVEKEYFRAMESAS, video, false},
        {ID_FILE_SAVEKEYFRAMESAS, strip, true},
        {ID_KEYFRAME_REMOVE, video, false},
        {ID_KEYFRAME_REMOVE, strip, true},
        {ID_EDIT_PASTEIMAGE, empty, false},
        {ID_EDIT_PASTEIMAGE, clipboard, true},
        {ID_EDIT_COPYIMAGE, clipboard, false},
        {ID_FILE_PREFERENCES, empty, true},
        {ID_HELP_FINDER, empty, true},
        {ID_APP_ABOUT, empty, true},
        {ID_UP_ONE_LEVEL, empty, true},
    };
    // Streaming c.id into the failure message names the row that failed.
    for (const auto &c : cases)
        EXPECT_EQ(UpdateCommand(c.id, c.context, settings).enabled, c.enabled) << c.id;
}

TEST(UpdateCommand, VideoCommandsOnlyWithAVideoAndLoopShowsItsState)
{
    Settings settings;
    CommandContext video;
    video.video = true;
    CommandContext image;
    image.image = true;
    // Every id in this list must be enabled for a video and disabled for an image.
    for (int id : {ID_VIDEO_PLAYPAUSE, ID_VIDEO_BEGIN, ID_VIDEO_END, ID_VIDEO_NEXTFRAME,
             ID_VIDEO_PREVIOUSFRAME, ID_VIDEO_NEXTKEYFRAME, ID_VIDEO_PREVIOUSKEYFRAME,
             ID_VIDEO_NEXTKEYFRAME_BAR, ID_VIDEO_PREVIOUSKEYFRAME_BAR, ID_VIDEO_LOOP,
             ID_VIDEO_FULLSCREEN}) {
        EXPECT_TRUE(UpdateCommand(id, video, settings).enabled) << id;
        EXPECT_FALSE(UpdateCommand(id, image, settings).enabled) << id;
    }
    // Loop is not checked until context.loop is set; then it is checkable and checked.
    EXPECT_FALSE(UpdateCommand(ID_VIDEO_LOOP, video, settings).checked);
    video.loop = true;
    CommandState loop = UpdateCommand(ID_VIDEO_LOOP, video, settings);
    EXPECT_TRUE(loop.checkable);
    EXPECT_TRUE(loop.checked);
    // Loop lives on between videos; the button shows it again once a video is loaded.
    image.loop = true;
    // With an image open, Loop is disabled but still shows checked, because its checked state
    // comes from the flag alone.
    loop = UpdateCommand(ID_VIDEO_LOOP, image, settings);
    EXPECT_FALSE(loop.enabled);
    EXPECT_TRUE(loop.checked);
}

TEST(UpdateCommand, EditCommandsOnlyWhileThePathBoxHasTheFocus)
{
    Settings settings;
    CommandContext c;
    c.pathBoxFocused = true;
    // Only the focus flag is set. Cut and Copy depend on it, not on any open media; the video rows
    // of the table show them disabled without it.
    EXPECT_TRUE(UpdateCommand(ID_EDIT_CUT, c, settings).enabled);
    EXPECT_TRUE(UpdateCommand(ID_EDIT_COPY, c, settings).enabled);
}

TEST(UpdateCommand, StepCommandsUntouchedWithoutFileList)
{
    Settings settings;
    CommandContext c;
    // touched is false: this rule does not set ID_FILE_NEXT's state at all until a file list
    // exists.
    EXPECT_FALSE(UpdateCommand(ID_FILE_NEXT, c, settings).touched);
    c.fileListExists = true;
    c.canStepForward = true;
    EXPECT_TRUE(UpdateCommand(ID_FILE_NEXT, c, settings).enabled);
    // Only forward stepping was allowed, so Previous is disabled while Next is enabled.
    EXPECT_FALSE(UpdateCommand(ID_FILE_PREVIOUS, c, settings).enabled);
}

TEST(UpdateCommand, SlideShowDisabledWhenItHasNowhereToGo)
{
    Settings settings; // forward
    CommandContext c;
    c.fileListExists = true;
    c.slideShowSuspended = true;
    // Suspended with nowhere to go forward: the slide show is disabled, and clearSuspended asks
    // for the suspended state to be dropped.
    CommandState state = UpdateCommand(ID_SLIDESHOW, c, settings);
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(state.clearSuspended);
    c.canStepForward = true;
    // Once a forward step is possible, the slide show is enabled and clearSuspended is false.
    state = UpdateCommand(ID_SLIDESHOW, c, settings);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.clearSuspended);
    c.slideShowSuspended = false;
    // With suspension cleared, the command is not checked.
    EXPECT_FALSE(UpdateCommand(ID_SLIDESHOW, c, settings).checked);
}

TEST(UpdateCommand, FitCheckedFromAutoResizeAndThumbnailsFromGenerate)
{
    Settings settings;
    CommandContext c;
    // Fit starts checked because default settings have auto-resize on. Clearing auto-resize
    // unchecks Fit, but Fit stays enabled.
    EXPECT_TRUE(UpdateCommand(ID_VIEW_FIT, c, settings).checked);
    settings.player.autoResize = 0;
    EXPECT_FALSE(UpdateCommand(ID_VIEW_FIT, c, settings).checked);
    EXPECT_TRUE(UpdateCommand(ID_VIEW_FIT, c, settings).enabled);
    settings.thumbnail.generate = 0;
    // The Thumbnails mode is offered only while thumbnail generation is on.
    EXPECT_FALSE(UpdateCommand(ID_VIEW_THUMBNAILS, c, settings).enabled);
}

TEST(UpdateCommand, SavingClipboardWallpaperAndPrintRules)
{
    Settings settings;
    CommandContext empty;
    CommandContext image;
    image.image = true;
    CommandContext video;
    video.video = true;
    // A pasted, edited image has no file name: only Save As saves it.
    CommandContext pasted = image;
    pasted.modified = true;
    pasted.docNameEmpty = true;
    // A copy of the empty context in which only the clipboard holds an image.
    CommandContext clipboard = empty;
    clipboard.clipboardHasImage = true;

    // Copy Image and Wallpaper work for either media kind. Paste Image needs the clipboard flag,
    // not an open image. The three print commands are enabled even with nothing open.
    const struct
    {
        int id;
        const CommandContext &context;
        bool enabled;
    } cases[] = {
        {ID_FILE_SAVEIMAGE, pasted, false},
        {ID_FILE_SAVEIMAGE, video, false},
        {ID_FILE_SAVEIMAGEAS, pasted, true},
        {ID_FILE_SAVEIMAGEAS, video, true},
        {ID_EDIT_COPYIMAGE, image, true},
        {ID_EDIT_COPYIMAGE, video, true},
        {ID_WALLPAPER, image, true},
        {ID_WALLPAPER, video, true},
        {ID_EDIT_PASTEIMAGE, image, false},
        {ID_EDIT_PASTEIMAGE, clipboard, true},
        {ID_FILE_PRINT, empty, true},
        {ID_FILE_PRINT_DIRECT, empty, true},
        {ID_FILE_PRINT_PREVIEW, empty, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateCommand(c.id, c.context, settings).enabled, c.enabled) << c.id;
}
