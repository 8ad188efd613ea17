#pragma once

// The key-frame strip's commands: insert the frame on screen, choose the cover, and Delete
// while the strip is the active pane (after the question). True when the command was taken.
bool RouteKeyFrameCommand(int id);
