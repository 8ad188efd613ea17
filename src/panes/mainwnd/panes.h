#pragma once

// The panes the main frame builds its splitters from, in one include: the file list, the
// key-frame strip, the viewer and the video position strip.

#include "panes/browser/fileview.h"
#include "panes/position/positionstrip.h"
#include "panes/strip/frameview.h"
#include "panes/viewer/player.h"
