// The viewer's key-frame command: the pictures of the selected key frames saved as images.
#include "panes/viewer/player.h"

#include "app/tovimeraapp.h"
#include "base/resource.h"
#include "imaging/codecs/imglib.h"
#include "imaging/imagefile.h"
#include "keyframes/keyframecell.h"
#include "panes/browser/fileview.h"
#include "panes/strip/frameview.h"
#include "panes/viewer/savefilter.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QDir>
#include <QFileInfo>

// Asks for one name, then writes one file per selected strip item, each named by KeyFrameImageName
// from that name and the item's frame number. The loop stops at the first frame that cannot be
// captured or converted; files already written stay.
void CPlayer::SaveKeyFramesAs()
{
    CTovimeraApp *app = theApp();
    if (!app || !IsVideo() || !app->m_pFrameView)
        return;
    Settings &settings = *app->m_pSettings;
    QString initial = app->m_strDocName;
    // The suggested name drops only the last extension: "holiday.mp4" becomes "holiday.jpg".
    const qsizetype dot = initial.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        initial.truncate(dot);
    FileDialogRequest request;
    request.caption = QStringLiteral("Save selected image(s) as");
    request.directory = settings.environment.saveDir;
    request.fileName = initial + QStringLiteral(".jpg");
    request.filters = SaveFilterEntries();
    request.filterIndex = settings.environment.saveFilterIndex;
    const FileDialogAnswer answer = Dialogs().saveFile(request);
    if (answer.path.isEmpty())
        return;
    const QString chosen = QDir::cleanPath(answer.path);
    settings.environment.saveFilterIndex = answer.filterIndex;
    // The remembered folder is cut to 260 characters.
    settings.environment.saveDir = QFileInfo(chosen).absolutePath().left(260);
    CWaitCursor wait;
    const QString extension = SaveAsExtension(chosen);

    // Playback is paused before the seeks and is not resumed afterwards.
    if (m_bPlaying)
        PlayPause();
    CFrameView *strip = app->m_pFrameView;
    // Starting from -1 gives the first selected item; -1 ends the loop.
    for (int i = strip->GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = strip->GetNextItem(i, LVNI_SELECTED)) {
        const KeyFrameItem *item = strip->GetKeyFrameItem(i);
        if (!item)
            continue;
        // The seek is asynchronous; CaptureCurrentFrame calls FinishSeeking, so the frame captured
        // is the one asked for.
        SeekToFrame(item->m_nFrame);
        QImage frame;
        if (!CaptureCurrentFrame(frame))
            break;
        int width = 0;
        int height = 0;
        const RgbImage pixels = ImgBitmapToRgb(frame, &width, &height);
        if (pixels.isNull())
            break;
        SaveImageFile(KeyFrameImageName(chosen, item->m_nFrame), extension, pixels);
    }

    CFileView *files = app->m_pFileView;
    // The list is read again only when the files went into the folder it shows; a list in
    // thumbnail mode 1 is set to 0 and the thumbnails command is applied again.
    if (files && QFileInfo(chosen).absolutePath() == QDir::cleanPath(app->m_strCurrentDir)) {
        files->ClearItems();
        files->DeleteAllItems();
        files->ListFolder(app->m_strCurrentDir);
        if (files->m_thumbnailMode == 1) {
            files->m_thumbnailMode = 0;
            files->SetDisplayMode(ID_VIEW_THUMBNAILS);
        }
    }
}
