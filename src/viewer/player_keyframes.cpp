// The viewer's key-frame command: the selected key frames of the video written as pictures.

#include "viewer/player.h"

void CPlayer::SaveKeyFramesAs() { }
