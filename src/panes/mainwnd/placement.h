#pragma once

#include <QRect>
#include <QSize>

// The window placement kept in the profile: "flags", "showCmd" and the normal-position
// rectangle "x1", "y1", "x2", "y2".
struct WindowPlacement
{
    int flags = 0;
    int showCmd = 1;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    bool operator==(const WindowPlacement &) const = default;
};

enum ShowCommand { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };
enum PlacementFlags { WPF_RESTORETOMAXIMIZED = 2 };

// A left or top edge beyond the screen is pulled back so that at least an icon's size stays on
// it; the right and bottom edges are kept.
WindowPlacement ClampPlacement(WindowPlacement placement, QSize screen, QSize icon);

class ProfileStore;

// Reads the six keys; false when any is missing (the stored -1 default).
bool ReadPlacement(const ProfileStore &profile, WindowPlacement &placement);
void WritePlacement(ProfileStore &profile, const WindowPlacement &placement);
