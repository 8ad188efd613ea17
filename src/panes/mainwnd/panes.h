#pragma once

// The panes the main frame builds its splitters from, in one include: the file list, the
// key-frame strip, the viewer and the video position strip.

#include "browser/fileview.h"
#include "keyframes/frameview.h"
#include "timeline/dummy.h"
#include "viewer/player.h"
