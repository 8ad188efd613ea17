/*
 * Moves a WindowPlacement to and from six integer keys in the profile section, and pulls a stored
 * top-left corner back onto the screen.
 */
#include "panes/mainwnd/placement.h"

#include "platform/profile.h"

#include <algorithm>

WindowPlacement ClampPlacement(WindowPlacement placement, QSize screen, QSize icon)
{
    // For example, with a screen 1920 wide and an icon 32 wide, a stored x1 of 2000 becomes 1888,
    // and x2 is left as it was.
    placement.x1 = std::min(placement.x1, screen.width() - icon.width());
    placement.y1 = std::min(placement.y1, screen.height() - icon.height());
    return placement;
}

bool ReadPlacement(const ProfileStore &profile, WindowPlacement &placement)
{
    const QString section = QString::fromLatin1(kProfileSection);
    int *fields[] = {&placement.flags, &placement.showCmd, &placement.x1, &placement.y1,
        &placement.x2, &placement.y2};
    const char *keys[] = {"flags", "showCmd", "x1", "y1", "x2", "y2"};
    // Values go into a scratch placement first, so a read that stops early leaves the caller's
    // placement unchanged.
    WindowPlacement read;
    int *readFields[] = {&read.flags, &read.showCmd, &read.x1, &read.y1, &read.x2, &read.y2};
    for (int i = 0; i < 6; ++i) {
        *readFields[i] = profile.GetProfileInt(section, QString::fromLatin1(keys[i]), -1);
        // -1 is the default returned for a missing key, so a key whose stored value is -1 also
        // counts as missing.
        if (*readFields[i] == -1)
            return false;
    }
    for (int i = 0; i < 6; ++i)
        *fields[i] = *readFields[i];
    return true;
}

void WritePlacement(ProfileStore &profile, const WindowPlacement &placement)
{
    const QString section = QString::fromLatin1(kProfileSection);
    profile.WriteProfileInt(section, QStringLiteral("flags"), placement.flags);
    profile.WriteProfileInt(section, QStringLiteral("showCmd"), placement.showCmd);
    profile.WriteProfileInt(section, QStringLiteral("x1"), placement.x1);
    profile.WriteProfileInt(section, QStringLiteral("y1"), placement.y1);
    profile.WriteProfileInt(section, QStringLiteral("x2"), placement.x2);
    profile.WriteProfileInt(section, QStringLiteral("y2"), placement.y2);
    profile.Sync();
}
