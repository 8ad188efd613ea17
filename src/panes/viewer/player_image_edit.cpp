// The viewer's image edits: each command runs one operation on the shown picture and keeps the
// pictures before it for undo.

#include "panes/viewer/player.h"

#include "app/tovimeraapp.h"
#include "base/settings.h"
#include "imaging/codecs/colour.h"
#include "imaging/imagefile.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/viewer/resizedialog.h"
#include "platform/waitcursor.h"

namespace {

// Gives the label that opens a failed edit's status message, such as "Crop: the selection lies
// outside the picture"; a value not listed gives an empty label, so the message starts with ": ".
QString OperationName(EditOperation operation)
{
    switch (operation) {
    case EditOperation::RotateCw:
        return QStringLiteral("Rotate 90° cw");
    case EditOperation::Rotate180:
        return QStringLiteral("Rotate 180°");
    case EditOperation::RotateAcw:
        return QStringLiteral("Rotate 90° acw");
    case EditOperation::Crop:
        return QStringLiteral("Crop");
    case EditOperation::Resize:
        return QStringLiteral("Set image to displayed size");
    case EditOperation::Sharpen:
        return QStringLiteral("Sharpen");
    case EditOperation::Blur:
        return QStringLiteral("Blur");
    case EditOperation::Brighter:
        return QStringLiteral("Brighter");
    case EditOperation::Darker:
        return QStringLiteral("Darker");
    case EditOperation::MoreContrast:
        return QStringLiteral("More Contrast");
    case EditOperation::LessContrast:
        return QStringLiteral("Less Contrast");
    case EditOperation::GreyScale:
        return QStringLiteral("Grey scale");
    }
    return QString();
}

// Why an edit did not happen, in the status bar's message pane.
void ReportEditFailure(const QString &what, const QString &why)
{
    // With no main frame the failure is not shown anywhere.
    if (CMainFrame *frame = TheMainFrame())
        frame->SetStatusMessage(what + QStringLiteral(": ") + why);
}

} // namespace

// Each menu handler from here through GreyScale only names its operation; RunEdit makes every
// check and reports failures, so none of them returns a result.
void CPlayer::RotateCw()
{
    RunEdit(EditOperation::RotateCw);
}
void CPlayer::Rotate180()
{
    RunEdit(EditOperation::Rotate180);
}
void CPlayer::RotateAcw()
{
    RunEdit(EditOperation::RotateAcw);
}
void CPlayer::CropImage()
{
    RunEdit(EditOperation::Crop);
}
void CPlayer::ResizeToDisplay()
{
    RunEdit(EditOperation::Resize);
}
void CPlayer::SharpenImage()
{
    RunEdit(EditOperation::Sharpen);
}
void CPlayer::BlurImage()
{
    RunEdit(EditOperation::Blur);
}
void CPlayer::Brighter()
{
    RunEdit(EditOperation::Brighter);
}
void CPlayer::Darker()
{
    RunEdit(EditOperation::Darker);
}
void CPlayer::MoreContrast()
{
    RunEdit(EditOperation::MoreContrast);
}
void CPlayer::LessContrast()
{
    RunEdit(EditOperation::LessContrast);
}
void CPlayer::GreyScale()
{
    RunEdit(EditOperation::GreyScale);
}

// The dialog starts from the picture's current size in the geometry; Cancel leaves the picture as
// it is, and the chosen size reaches RunEdit's branch for a valid size instead of the displayed
// size.
void CPlayer::ResizeWithDialog()
{
    if (!IsImage() || m_bitmap.isNull())
        return;
    CResizeDialog dialog(QSize(m_geometry.ImageWidth(), m_geometry.ImageHeight()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RunEdit(EditOperation::Resize, dialog.ChosenSize());
}

// Returns true only when Apply succeeded and the result is shown. The checks run in order: an
// image at all, the full picture in place of the preview, a readable bitmap, then the operation's
// parameters.
bool CPlayer::RunEdit(EditOperation operation, const QSize &size)
{
    const QString what = OperationName(operation);
    // Not an image: false, with no message.
    if (!IsImage())
        return false;
    // Edits work on the developed raw picture, never on the camera's small preview.
    if (m_bPreviewShown && !ShowFullPicture())
        return false;
    if (m_bitmap.isNull()) {
        ReportEditFailure(what, QStringLiteral("the picture could not be read"));
        return false;
    }
    // Only Crop and Resize fill parameters; every other operation runs with the defaults.
    EditParameters parameters;
    if (operation == EditOperation::Crop) {
        // A crop with no selection shown ends silently.
        if (!m_bCropShown)
            return false;
        // Brings the geometry up to date before the selection rectangle is mapped into picture
        // coordinates.
        LayOut();
        parameters.crop = m_geometry.CropToImage(m_cropRect);
        if (parameters.crop.IsEmpty()) {
            ReportEditFailure(what, QStringLiteral("the selection lies outside the picture"));
            return false;
        }
    } else if (operation == EditOperation::Resize && size.isValid()) {
        parameters.size = size;
    } else if (operation == EditOperation::Resize) {
        // The displayed size becomes the picture's size: a 4000x3000 picture shown at 800x600
        // becomes 800x600.
        LayOut();
        const DisplayLayout display = m_geometry.Display();
        parameters.size = QSize(display.width, display.height);
    }

    CWaitCursor wait;
    QImage result;
    int error = 0;
    // Apply takes the current bitmap and writes the new one into result; on failure the error code
    // becomes text through ImageErrorText.
    if (!m_edit.Apply(operation, m_bitmap, parameters, &result, &error)) {
        // The wait cursor ends before the message and the command refresh.
        wait.Restore();
        ReportEditFailure(what, ImageErrorText(error));
        if (CMainFrame *frame = TheMainFrame())
            frame->UpdateCommandUI();
        return false;
    }
    // The selection is dropped after a crop because it refers to the old picture.
    m_bModified = true;
    if (operation == EditOperation::Crop)
        m_bCropShown = false;
    ShowEditResult(result);
    return true;
}

// Shared by edits, Undo and Redo: it swaps in the new bitmap and makes the pane redraw it at its
// new size.
void CPlayer::ShowEditResult(const QImage &bitmap)
{
    // An edit keeps the picture's colour profile.
    const QByteArray profile = ImgTaggedProfile(m_bitmap);
    m_bitmap = bitmap;
    if (ImgTaggedProfile(m_bitmap).isEmpty())
        ImgTagProfile(m_bitmap, profile);
    // Both cached copies were scaled from the old picture; emptied here, they are rebuilt from the
    // new one.
    m_displayCopy = QImage();
    m_zoomCopy = QImage();
    // The geometry gets the new size before Draw: a 90° turn of a 4000x3000 picture makes it
    // 3000x4000.
    m_geometry.ChangeImageSize(bitmap.width(), bitmap.height());
    UpdateCursor();
    Draw();
    if (CMainFrame *frame = TheMainFrame())
        frame->UpdateCommandUI();
    Q_EMIT pictureChanged();
}

// A null picture from Undo means it failed: the message goes to the status bar and the shown
// picture stays. m_bModified is not changed here.
void CPlayer::Undo()
{
    if (!CanUndo())
        return;
    int error = 0;
    const QImage bitmap = m_edit.Undo(&error);
    if (bitmap.isNull()) {
        ReportEditFailure(QStringLiteral("Undo"), ImageErrorText(error));
        return;
    }
    // The selection is hidden because it refers to the picture being replaced.
    m_bCropShown = false;
    ShowEditResult(bitmap);
}

// Works as Undo does, in the other direction.
void CPlayer::Redo()
{
    if (!CanRedo())
        return;
    int error = 0;
    const QImage bitmap = m_edit.Redo(&error);
    if (bitmap.isNull()) {
        ReportEditFailure(QStringLiteral("Redo"), ImageErrorText(error));
        return;
    }
    m_bCropShown = false;
    ShowEditResult(bitmap);
}
