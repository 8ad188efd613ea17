// Taking the picture out of the viewer: saving, the clipboard, the wallpaper, printing.

#include "panes/viewer/player.h"

#include "app/tovimeraapp.h"
#include "app/tovimeradoc.h"
#include "base/mediakind.h"
#include "base/resource.h"
#include "base/settings.h"
#include "base/strings.h"
#include "imaging/imagefile.h"
#include "listing/filelisting.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/viewer/savefilter.h"
#include "panes/viewer/wallpaper.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Pauses a playing video for the length of a command and resumes it afterwards, whatever
// became of the command.
class PauseWhile
{
public:
    explicit PauseWhile(CPlayer &player)
        : m_player(player)
    {
        if (m_player.IsVideo() && m_player.m_bPlaying) {
            m_player.PlayPause();
            m_paused = true;
        }
    }
    ~PauseWhile()
    {
        if (m_paused && m_player.IsVideo() && !m_player.m_bPlaying)
            m_player.PlayPause();
    }
    PauseWhile(const PauseWhile &) = delete;
    PauseWhile &operator=(const PauseWhile &) = delete;

private:
    CPlayer &m_player;
    bool m_paused = false;
};

// Folders compared without a trailing separator.
QString cleanFolder(const QString &folder)
{
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

// The list shows the folder, or (after a scan) a tree the folder lies in.
bool folderIsListed(const QString &folder, const QString &listed)
{
    const QString a = cleanFolder(folder);
    const QString b = cleanFolder(listed);
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

// How Save Image wrote the picture over its file.
enum class SavedWay { Failed, Encoded, Turned, TurnedEncoded };

struct Saved
{
    SavedWay way = SavedWay::Failed;
    int quality = 0; // of a turned JPEG encoded again
    QString failure; // the message of a failed save
};

// Runs `work` on a thread of its own while the window goes on painting and its timers run:
// encoding a large picture and copying its metadata take seconds. The user's input waits
// until the work is done, so nothing can change the picture or start another save meanwhile.
// Timers still run meanwhile (a slide show may ask to save before it moves on): a save asked for
// while one runs does nothing.
bool g_saving = false;

template<typename Result>
Result runBesideTheWindow(const std::function<Result()> &work)
{
    g_saving = true;
    Result result {};
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&result, &work] { result = work(); }));
    QObject::connect(
        thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    g_saving = false;
    return result;
}

// A JPEG that was only turned since it was opened is turned block for block, so no generation
// of quality is lost. Where its size does not allow that without cutting off the partial edge
// blocks, the turned picture is encoded at the file's own quality; every other picture is
// encoded again as any save does. The file's metadata is kept either way.
// Runs on a thread of its own: no window is touched here.
Saved saveOver(const QString &path, const QString &extension, bool onlyTurned, int quarterTurns,
    const RgbImage &pixels, int jpegPreference)
{
    const FileWriteStep keep = KeepMetadataFrom(path, pixels.width, pixels.height);
    if (SavesAsJpeg(extension) && onlyTurned) {
        switch (SaveRotatedJpegLossless(path, path, quarterTurns)) {
        case LosslessRotation::Done:
            return {SavedWay::Turned};
        case LosslessRotation::NotWhole: {
            const int estimated = ImgJpegQuality(path);
            const int quality = estimated > 0 ? estimated : kJpegSaveQuality;
            const QString failure = WriteImageFile(
                path, extension, pixels.data(), pixels.width, pixels.height, keep, quality);
            if (!failure.isEmpty())
                return {SavedWay::Failed, 0, failure};
            return {SavedWay::TurnedEncoded, quality};
        }
        case LosslessRotation::Failed:
            break; // not a JPEG inside, or damaged: encoded as any picture
        }
    }
    // A WebP goes back stored as it was: a lossless one must not lose detail to an edit.
    const bool lossless = ImgFileType(path) == IMG_TYPE_WEBP && ImgWebpIsLossless(path) != 0;
    const QString failure = WriteImageFile(path, extension, pixels.data(), pixels.width,
        pixels.height, keep, JpegQualityToSave(jpegPreference, path), lossless);
    return {failure.isEmpty() ? SavedWay::Encoded : SavedWay::Failed, 0, failure};
}

QString savedText(const Saved &saved)
{
    switch (saved.way) {
    case SavedWay::Turned:
        return QStringLiteral("Saved without recompression");
    case SavedWay::TurnedEncoded:
        // Short enough for the message pane of a small window.
        return QStringLiteral("Saved with recompression at quality %1").arg(saved.quality);
    case SavedWay::Encoded:
    case SavedWay::Failed:
        break;
    }
    return QString();
}

} // namespace

bool CPlayer::TakePicture(QImage &picture)
{
    if (IsImage()) {
        picture = m_bitmap;
        return !picture.isNull();
    }
    if (IsVideo())
        return CaptureCurrentFrame(picture) && !picture.isNull();
    return false;
}

bool CPlayer::SaveImage()
{
    CTovimeraApp *app = theApp();
    if (!app || g_saving)
        return false;
    const QString path = app->GetDocPath();
    const QString extension = FindExtension(app->m_strDocName);
    // A raw or HEIF file cannot be written: the picture goes to a new file, never over it.
    if (IsImage() && !CanSaveImageExtension(extension)) {
        SaveImageAs();
        return !m_bModified && app->GetDocPath() != path;
    }
    Saved saved {SavedWay::Encoded};
    if (IsImage()) {
        int width = 0, height = 0;
        const RgbImage pixels = ImgBitmapToRgb(m_bitmap, &width, &height);
        if (pixels.isNull())
            return false;
        const bool onlyTurned = m_edit.OnlyRotatedSinceLoad();
        const int quarterTurns = m_edit.QuarterTurnsSinceLoad();
        const int jpegPreference = AppSettings().player.jpegQuality;
        {
            CWaitCursor wait;
            saved = runBesideTheWindow<Saved>(
                [&] { return saveOver(path, extension, onlyTurned, quarterTurns, pixels, jpegPreference);
                });
        }
        // A failed save keeps the edits marked as unsaved.
        if (saved.way == SavedWay::Failed) {
            AfxMessageBox(saved.failure);
            return false;
        }
        m_edit.ShownWasSaved();
    }
    m_bModified = false;
    if (CFileView *files = app->m_pFileView;
        files && folderIsListed(app->m_strDocDir, app->m_strCurrentDir)) {
        const int index = files->FindItemByName(app->m_strDocName);
        // The cell is made again on the workers: a large photo's decode would hold the window.
        if (index >= 0)
            files->RefreshSavedImage(path, index);
    }
    if (app->m_pMainFrame)
        app->m_pMainFrame->SetStatusMessage(savedText(saved));
    return true;
}

void CPlayer::SaveImageAs()
{
    CTovimeraApp *app = theApp();
    if (!app || IsEmpty() || g_saving)
        return;
    Settings &settings = AppSettings();
    m_strSavePattern = SaveAsPattern(settings.environment.saveFilterIndex, m_strSavePattern);

    FileDialogRequest request;
    request.caption = QStringLiteral("Save image as");
    // The remembered folder is the dialog's; the process's current folder stays as it is.
    request.directory = settings.environment.saveDir;
    request.fileName = m_strSavePattern;
    request.filters = SaveFilterEntries();
    request.filterIndex = settings.environment.saveFilterIndex;
    const FileDialogAnswer answer = Dialogs().saveFile(request);
    if (answer.path.isEmpty())
        return;
    const QString path = QFileInfo(answer.path).absoluteFilePath();
    settings.environment.saveFilterIndex = answer.filterIndex;
    settings.environment.saveDir = QFileInfo(path).absolutePath();

    PauseWhile pause(*this);
    // The new file gets the developed raw picture, not the camera's preview.
    if (m_bPreviewShown && !ShowFullPicture())
        return;
    std::optional<CWaitCursor> wait;
    wait.emplace();
    m_strSavePattern = path;
    const QString extension = SaveAsExtension(path);

    // A video frame is taken as it is on screen; no file is needed on the way.
    const bool image = IsImage();
    QImage picture;
    if (!TakePicture(picture))
        return;
    int width = 0, height = 0;
    const RgbImage pixels = ImgBitmapToRgb(picture, &width, &height);
    if (pixels.isNull())
        return;
    // A picture of a file keeps that file's camera data; a video frame has none to keep.
    const FileWriteStep keep = image && !app->m_strDocName.isEmpty()
        ? KeepMetadataFrom(app->GetDocPath(), pixels.width, pixels.height)
        : FileWriteStep();
    const bool lossless = SaveEntryIsLossless(answer.filterIndex);
    const QString source = image && !app->m_strDocName.isEmpty() ? app->GetDocPath() : QString();
    const int jpegPreference = AppSettings().player.jpegQuality;
    const QString failure = runBesideTheWindow<QString>([&] {
        return WriteImageFile(path, extension, pixels.data(), pixels.width, pixels.height, keep,
            JpegQualityToSave(jpegPreference, source), lossless);
    });
    if (!failure.isEmpty()) {
        wait.reset();
        AfxMessageBox(failure);
        return;
    }
    // Only a file the viewer opens becomes the open file; after any other the name stays the
    // shown picture's, and so do its unsaved edits, which that file does not hold.
    if (image && app->Document() && GetMediaKind(path) == MediaKindImage) {
        m_bModified = false;
        app->Document()->OnOpenDocument(path);
    } else if (!image) {
        m_bModified = false;
    }
    wait.reset();

    CFileView *files = app->m_pFileView;
    if (!files || cleanFolder(settings.environment.saveDir) != cleanFolder(app->m_strCurrentDir))
        return;
    // A file the list already shows is refreshed, not listed twice.
    const QString savedName = QFileInfo(path).fileName();
    const int listed = files->FindItemByName(savedName);
    if (listed >= 0) {
        files->RefreshSavedImage(path, listed);
    } else if (DirEntry entry; ReadDirectoryEntry(path, entry)) {
        files->AddSavedImage(files->GetItemCount(), path, entry);
    }
    const int index = files->FindItemByName(app->m_strDocName);
    if (index >= 0) {
        files->SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        files->EnsureVisible(index);
    }
    if (files->m_thumbnailMode) {
        files->m_thumbnailMode = 0;
        files->OnViewThumbnails();
    }
}

void CPlayer::CopyImage()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard || IsEmpty())
        return;
    PauseWhile pause(*this);
    QImage picture;
    if (!TakePicture(picture))
        return;
    CWaitCursor wait;
    clipboard->setImage(picture);
}

void CPlayer::PasteImage()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return;
    // Whatever the other program put there: only a picture Qt could read becomes one.
    QImage bitmap = clipboard->image();
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    if (bitmap.isNull())
        return;

    if (AskSaveChanges() == IDCANCEL)
        return;
    CWaitCursor wait;
    if (IsImage())
        CloseImage();
    else if (IsVideo())
        CloseVideo(false);
    if (CApplicationState *state = AppState())
        state->m_strDocName.clear();
    TakeImage(bitmap, bitmap.width(), bitmap.height());
    UpdateCursor();
    ShowImageBars();
    Draw();
    wait.Restore();
    if (CTovimeraApp *app = theApp(); app && app->m_pFileView)
        app->m_pFileView->DeselectCurrent();
}

void CPlayer::SetWallpaper()
{
    if (IsEmpty())
        return;
    const QString path = WallpaperPath(AppSettings().thumbnail.pathName);
    PauseWhile pause(*this);
    QImage picture;
    // A frame that cannot be captured ends the command silently.
    if (!TakePicture(picture))
        return;
    // The desktop is never pointed at a file that was not written.
    if (!WriteWallpaperFile(path, picture)) {
        AfxMessageBox(IDS_CANNOT_CREATE_WALLPAPER);
        return;
    }
    ApplyDesktopWallpaper(path);
}

bool CPlayer::OnPreparePrinting(QPrinter &printer)
{
    return Dialogs().printDialog(printer);
}

void CPlayer::FilePrint()
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (!OnPreparePrinting(printer))
        return;
    PrintPage(printer);
}

void CPlayer::FilePrintDirect()
{
    QPrinter printer(QPrinter::ScreenResolution);
    // Without a default printer the dialog offers the ones there are (a PDF file always).
    if (QPrinterInfo::defaultPrinter().isNull() && !OnPreparePrinting(printer))
        return;
    PrintPage(printer);
}

void CPlayer::FilePrintPreview()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
        [this](QPrinter *target) { PrintPage(*target); });
    preview.exec();
}

void CPlayer::PrintPage(QPrinter &printer)
{
    // A PDF file that cannot be written fails here, before Qt's printer complains of it.
    const bool pdfWritable = printer.outputFormat() != QPrinter::PdfFormat
        || printer.outputFileName().isEmpty()
        || QFile(printer.outputFileName()).open(QIODevice::WriteOnly | QIODevice::Append);
    QPainter painter;
    if (!pdfWritable || !painter.begin(&printer)) {
        AfxMessageBox(QStringLiteral("Cannot Print"));
        return;
    }
    // The page is drawn with the pane's own geometry, in printer pixels at screen resolution.
    m_bPrinting = true;
    OnDraw(painter);
    m_bPrinting = false;
    const DisplayLayout display = m_geometry.Display();
    const bool stretched = IsImage() && AppSettings().player.autoResize != 0
        && (display.width != ImageWidth() || display.height != ImageHeight());
    const bool reduced = display.width < m_bitmap.width() || display.height < m_bitmap.height();
    const bool drawn
        = painter.isActive() && !m_bitmap.isNull() && (!reduced || !m_displayCopy.isNull());
    painter.end();
    if (stretched)
        AfxMessageBox(drawn ? QStringLiteral("Stretch OK") : QStringLiteral("Stretch Pb"));
}
