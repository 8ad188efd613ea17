#pragma once

// Sends a command to the pane that owns its action. True when a pane took it.
// The main frame handles its own commands (bar toggles, status bar, path-box editing) first.
bool RouteCommand(int id);
