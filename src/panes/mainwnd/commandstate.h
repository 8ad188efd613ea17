#pragma once

#include <QtGlobal>

struct Settings;

// What the update rules of the commands look at, gathered by the main frame from the panes.
struct CommandContext
{
    bool image = false; // the viewer shows an image
    bool video = false; // the viewer has a video loaded
    bool modified = false;
    bool docNameEmpty = true;
    bool canUndo = false; // holds a previous image and shows the newer one
    bool canRedo = false;
    bool hasCropRect = false;
    bool fullWindow = false;
    bool loop = false; // the video restarts at its end
    bool displayWidthDiffers = false;
    bool stripSelection = false;
    bool pathBoxFocused = false;
    bool clipboardHasImage = false;
    bool fileListExists = false;
    qsizetype fileSelection = 0; // files (not folders) selected in the file list
    bool canStepBack = false;
    bool canStepForward = false;
    bool slideShowRunning = false; // a "SLIDESHOW" timer exists
    bool slideShowSuspended = false;
    bool mainBarVisible = false;
    bool listBarVisible = false;
    bool imageBarVisible = false;
    bool videoBarVisible = false;
    bool flagBarVisible = false;
    bool statusBarVisible = false;
    bool frameFullScreen = false; // the main window fills the screen
    bool informationVisible = false; // the information panel is open
};

// The outcome of one update rule. `touched` false: the rule leaves the state as it is (the
// step commands while no file list exists). `clearSuspended`: the slide-show rule clears the
// player's suspended flag.
struct CommandState
{
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool touched = true;
    bool clearSuspended = false;
};

// The update rule of a command id; ids without a rule are enabled and unchecked.
CommandState UpdateCommand(int id, const CommandContext &context, const Settings &settings);
