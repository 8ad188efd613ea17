// Taking the picture out of the viewer: saving, the clipboard, the wallpaper, printing.

#include "viewer/player.h"

#include <QPrinter>

void CPlayer::SaveImage() { }

void CPlayer::SaveImageAs() { }

void CPlayer::CopyImage() { }

void CPlayer::PasteImage() { }

void CPlayer::SetWallpaper() { }

void CPlayer::FilePrint() { }

void CPlayer::FilePrintDirect() { }

void CPlayer::FilePrintPreview() { }

bool CPlayer::OnPreparePrinting(QPrinter &)
{
    return false;
}
