#include "panes/strip/framecommands.h"

#include "app/tovimeraapp.h"
#include "base/resource.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/strip/frameview.h"
#include "platform/dialogs.h"

bool RouteKeyFrameCommand(int id)
{
    CTovimeraApp *app = theApp();
    CFrameView *strip = app ? app->m_pFrameView : nullptr;
    if (!strip)
        return false;
    switch (id) {
    case ID_KEYFRAME_ADD:
        strip->InsertCurrentFrame();
        return true;
    case ID_KEYFRAME_COVER:
        strip->SetCoverToCurrentFrame();
        return true;
    case ID_REMOVE_ITEM:
    case ID_KEYFRAME_REMOVE:
        // Delete acts on the active pane; only the strip's is taken here. The strip's own
        // button and menu item act on its selection wherever the focus is.
        if (id == ID_REMOVE_ITEM
            && (!app->m_pMainFrame || app->m_pMainFrame->GetActiveView() != strip))
            return false;
        if (strip->GetSelectedCount() == 0) {
            strip->UpdateKeyFrameCount();
            return true;
        }
        if (AfxMessageBox(QStringLiteral("Remove key frame(s)?"), MessageButtons::YesNo,
                MessageIcon::Question)
            == IDYES)
            strip->RemoveSelectedKeyFrames();
        return true;
    default:
        return false;
    }
}
