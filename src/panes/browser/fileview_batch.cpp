// The file list's work on several selected files at once.

#include "panes/browser/fileview.h"

#include "base/application.h"
#include "base/settings.h"
#include "base/strings.h"
#include "imaging/imagefile.h"
#include "panes/browser/fileviewlinks.h"
#include "panes/viewer/savefilter.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace {

int IndexOfPath(const CFileView &view, const QString &path)
{
    const QFileInfo file(path);
    for (int i = 0; i < view.GetItemCount(); ++i) {
        const FileItem *item = view.GetFileItem(i);
        if (item && !item->isDir && item->label == file.fileName()
            && QDir::cleanPath(item->folder) == file.absolutePath())
            return i;
    }
    return -1;
}

} // namespace

void CFileView::RotateSelectedFiles(int quarterTurns)
{
    const QStringList paths = SelectedFilePaths();
    if (paths.isEmpty() || m_batch->Running())
        return;
    m_batch->Start(
        paths,
        [quarterTurns](const QString &path) { return RotatePictureFile(path, quarterTurns); },
        [this](const QString &path) {
            const int index = IndexOfPath(*this, path);
            // New facts: the cell, the sizes and the time the sort and the tool-tip show.
            if (GetFileItem(index) && RefreshThumbnail(path, index, MediaKindImage))
                Update(index);
            // The picture on screen shows the file as it is now.
            FileViewLinks::ReloadDocumentIfOpen(path);
        });
}

void CFileView::SaveSelectedFilesAs()
{
    const QStringList paths = SelectedFilePaths();
    if (paths.isEmpty() || m_batch->Running())
        return;
    Settings &settings = AppSettings();
    FileDialogRequest request;
    request.caption = LoadString(IDS_BATCH_SAVE_CAPTION);
    request.directory = QFileInfo(paths.first()).absolutePath();
    request.filters = SaveFilterEntries();
    request.filterIndex = settings.environment.saveFilterIndex;
    request.fileName = SaveAsPattern(request.filterIndex, QString());
    const FileDialogAnswer answer = Dialogs().saveFile(request);
    if (answer.path.isEmpty())
        return;
    settings.environment.saveFilterIndex = answer.filterIndex;
    // The folder of the answer takes the files; the format is the name's when it names one,
    // else the chosen entry's.
    const QFileInfo chosen(answer.path);
    const QString folder = chosen.absolutePath();
    QString extension = SaveAsExtension(answer.path);
    if (!SavesAsImage(extension))
        extension = SavePatternForEntry(answer.filterIndex).mid(1).toLower();
    if (!SavesAsImage(extension)) {
        AfxMessageBox(IDS_CANNOT_SAVE_FORMAT);
        return;
    }
    m_batch->Start(
        paths,
        [folder, extension](const QString &path) {
            return ConvertPictureFile(path, ConvertedName(path, folder, extension), extension);
        },
        [this, folder, extension](const QString &path) {
            // A new file in the folder shown joins the list.
            const QString target = ConvertedName(path, folder, extension);
            const QString shown = AppState() ? AppState()->m_strCurrentDir : QString();
            if (m_scanMode == 0 && !shown.isEmpty() && QDir::cleanPath(shown) == folder)
                AddSavedImage(GetItemCount(), target);
        });
}
