#pragma once

#include <QByteArray>

// The colour profile the desktop publishes for the screen: the X root window's _ICC_PROFILE
// property, read only when the program runs on X (xcb). Empty elsewhere or when none is set.
QByteArray ReadDisplayProfile();

// Hands that profile to the imaging library, which converts what is shown into it (sRGB when
// there is none).
void UseDisplayProfile();
