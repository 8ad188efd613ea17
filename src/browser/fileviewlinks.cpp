#include "browser/fileviewlinks.h"

#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"

namespace FileViewLinks {

void SetStatusMessage(const QString &) { }
void SetCountPaneText(const QString &) { }
void ShowProgress(int) { }
void SetProgressPosition(int) { }
void HideProgress() { }

bool FileToolTipActive()
{
    return false;
}
void HideFileToolTip() { }
void StartFileToolTip(const QString &) { }

bool SelectFolderInTree(const QString &)
{
    return false;
}
void UpdatePathView(const QString &) { }

bool OpenDocument(const QString &path)
{
    CTovimeraApp *app = theApp();
    if (!app || !app->Document())
        return false;
    return app->Document()->OnOpenDocument(path);
}

bool ViewerHasFocus()
{
    return false;
}
bool ViewerShowsImage()
{
    return false;
}
bool ViewerHoldsVideo()
{
    return false;
}
void ViewerDoubleClick() { }
void ToggleVideoFullScreen() { }
void CloseVideoIfOpen(const QString &) { }
bool SlideShowSuspended()
{
    return false;
}
void SetSlideShowSuspended(bool) { }

void CheckModeButton(int) { }
QString SearchBoxText()
{
    return QString();
}

int FileColumnWidth()
{
    return -1;
}
int BrowseAreaHeight()
{
    return -1;
}

} // namespace FileViewLinks
