/*
 * Turns picture files in place and converts them to another format. Rotation first tries a
 * lossless JPEG turn. If that is not possible, or the file is not a JPEG, it decodes with
 * LoadImageFile, rotates with QTransform and re-encodes through WritePicture. Conversion decodes
 * the source and passes it to WritePicture with a separate target path. Every outcome is reported
 * as one BatchResult.
 */
#include "imaging/batchfiles.h"

#include "base/mediakind.h"
#include "imaging/imagefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTransform>

namespace {

// A quality that keeps a photograph's detail where a JPEG has to be encoded again.
constexpr int kRewriteJpegQuality = 95;

// Shared tail of rotation and conversion. The QImage becomes packed RGB and is written in the
// format of extension, with metadata taken from source and given the output's own width and
// height, so a turned picture records its turned size. A failed RGB conversion counts as Damaged;
// any error text from WriteImageFile counts as NotWritten.
BatchResult WritePicture(
    const QImage &picture, const QString &source, const QString &target, const QString &extension)
{
    int width = 0, height = 0;
    const RgbImage pixels = ImgBitmapToRgb(picture, &width, &height);
    if (pixels.isNull())
        return BatchResult::Damaged;
    const QString failure = WriteImageFile(target, extension, pixels.data(), pixels.width,
        pixels.height, KeepMetadataFrom(source, pixels.width, pixels.height), kRewriteJpegQuality);
    return failure.isEmpty() ? BatchResult::Done : BatchResult::NotWritten;
}

} // namespace

bool IsMarkedReadOnly(const QString &path)
{
    const QFileInfo info(path);
    // A path that does not exist is not read-only, so it goes on and is reported by the load step.
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

BatchResult RotatePictureFile(const QString &path, int quarterTurns)
{
    if (IsMarkedReadOnly(path))
        return BatchResult::ReadOnly;
    const QString extension = FindExtension(path);
    if (SavesAsJpeg(extension)) {
        switch (SaveRotatedJpegLossless(path, path, quarterTurns)) {
        case LosslessRotation::Done:
            return BatchResult::Done;
        case LosslessRotation::NotWhole:
        case LosslessRotation::Failed:
            break; // decoded below, which also tells a damaged file from an unwritable one
        }
    }
    int width = 0, height = 0;
    const QImage picture = LoadImageFile(path, extension, &width, &height);
    if (picture.isNull())
        return BatchResult::Damaged;
    // Brings any count into 0–3, negative ones too: −1 gives ((−1 % 4) + 4) % 4 = 3, three
    // clockwise quarter turns, which equals one anticlockwise; 5 gives 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const QImage turned
        = turns == 0 ? picture : picture.transformed(QTransform().rotate(90 * turns));
    return WritePicture(turned, path, path, extension);
}

BatchResult ConvertPictureFile(const QString &path, const QString &target, const QString &extension)
{
    const QFileInfo existing(target);
    // exists() follows links, so a dangling link reports false; isSymLink stops the write from
    // going through such a link.
    if (existing.exists() || existing.isSymLink())
        return BatchResult::Exists;
    int width = 0, height = 0;
    const QImage picture = LoadImageFile(path, FindExtension(path), &width, &height);
    if (picture.isNull())
        return BatchResult::Damaged;
    return WritePicture(picture, path, target, extension);
}

QString ConvertedName(const QString &path, const QString &folder, const QString &extension)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = FindExtensionIndex(name);
    // Only an extension index past the first character cuts the name; otherwise the whole file
    // name is the base. For example, "photo.jpeg" with ".png" in folder "out" becomes
    // "out/photo.png".
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(folder).filePath(base + extension);
}
