#include "thumbnails/sharedthumbs.h"

#include "imaging/codecs/imglib.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

namespace {

const char kUriKey[] = "Thumb::URI";
const char kMTimeKey[] = "Thumb::MTime";
const char kSizeKey[] = "Thumb::Size";
const char kWidthKey[] = "Thumb::Image::Width";
const char kHeightKey[] = "Thumb::Image::Height";
const char kMimeKey[] = "Thumb::Mimetype";

QString ThumbnailsRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/thumbnails");
}

// Bytes a file URI keeps as they are; every other byte of the UTF-8 path is escaped (the form
// GLib gives, which the desktop's entries are named by).
bool KeptInUri(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case '=': case '@': case '_': case '~':
        return true;
    default:
        return false;
    }
}

qint64 ModifiedSeconds(const QFileInfo &info)
{
    return info.lastModified().toSecsSinceEpoch();
}

} // namespace

int SharedThumbnailSize(int thumbWidth, int thumbHeight)
{
    const int longer = std::max(thumbWidth, thumbHeight);
    if (longer <= 0)
        return 0;
    if (longer <= 128)
        return 128;
    if (longer <= 256)
        return 256;
    return 0;
}

namespace {

// The picture's size from its header: Qt's readers, then ours for the formats Qt may not know.
QSize OwnSize(const QString &path)
{
    const QSize header = QImageReader(path).size();
    if (header.isValid())
        return header;
    int width = 0, height = 0;
    switch (ImgFileType(path)) {
    case IMG_TYPE_WEBP:
        ImgWebpSize(path, &width, &height);
        break;
    case IMG_TYPE_JXL:
        ImgJxlSize(path, &width, &height);
        break;
    case IMG_TYPE_SVG:
        ImgSvgSize(path, &width, &height);
        break;
    default:
        break;
    }
    return QSize(width, height);
}

} // namespace

QString SharedThumbnailFolder(int size)
{
    return ThumbnailsRoot() + (size > 128 ? QStringLiteral("/large") : QStringLiteral("/normal"));
}

QByteArray SharedThumbnailUri(const QString &path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    for (const char c : QFile::encodeName(QFileInfo(path).absoluteFilePath())) {
        if (KeptInUri(c)) {
            uri += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        }
    }
    return uri;
}

QString SharedThumbnailPath(const QString &path, int size)
{
    const QByteArray digest
        = QCryptographicHash::hash(SharedThumbnailUri(path), QCryptographicHash::Md5).toHex();
    return SharedThumbnailFolder(size) + QLatin1Char('/') + QString::fromLatin1(digest)
        + QStringLiteral(".png");
}

bool ReadSharedThumbnail(const QString &path, int size, SharedThumbnail &thumbnail)
{
    if (size <= 0)
        return false;
    const QFileInfo original(path);
    const QFileInfo entry(SharedThumbnailPath(path, size));
    // Only a regular file: a FIFO or device in its place must not block the reader.
    if (!original.isFile() || !entry.isFile())
        return false;
    QImageReader reader(entry.filePath(), "png");
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() > size || stored.height() > size)
        return false;
    QImage picture = reader.read();
    if (picture.isNull())
        return false;
    if (picture.text(QString::fromLatin1(kUriKey)).toLatin1() != SharedThumbnailUri(path))
        return false;
    bool ok = false;
    const double mtime = picture.text(QString::fromLatin1(kMTimeKey)).toDouble(&ok);
    if (!ok || static_cast<qint64>(std::floor(mtime)) != ModifiedSeconds(original))
        return false;
    const QString recordedSize = picture.text(QString::fromLatin1(kSizeKey));
    if (!recordedSize.isEmpty() && recordedSize.toLongLong() != original.size())
        return false;
    int width = picture.text(QString::fromLatin1(kWidthKey)).toInt();
    int height = picture.text(QString::fromLatin1(kHeightKey)).toInt();
    if (width <= 0 || height <= 0) {
        const QSize header = OwnSize(path);
        width = header.width();
        height = header.height();
    }
    if (width <= 0 || height <= 0)
        return false;
    // Entries are stored upright; a size recorded before turning follows the picture.
    if (width != height && (width > height) != (picture.width() > picture.height()))
        std::swap(width, height);
    thumbnail.picture = std::move(picture);
    thumbnail.width = width;
    thumbnail.height = height;
    return true;
}

bool WriteSharedThumbnail(
    const QString &path, const QImage &picture, int width, int height, int size)
{
    if (size <= 0 || picture.isNull())
        return false;
    // Small originals need no entry; a picture decoded smaller than the entry would be blurred.
    if (width <= size && height <= size)
        return false;
    if (std::max(picture.width(), picture.height()) < size)
        return false;
    const QString root = ThumbnailsRoot();
    const QFileInfo original(path);
    const QString absolute = original.absoluteFilePath();
    if (!original.isFile() || absolute.startsWith(root + QLatin1Char('/')))
        return false;
    const QString folder = SharedThumbnailFolder(size);
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return false;
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner;
        QFile::setPermissions(root, ownerOnly);
        QFile::setPermissions(folder, ownerOnly);
    }
    QImage entry = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    entry.setText(QString::fromLatin1(kUriKey), QString::fromLatin1(SharedThumbnailUri(path)));
    entry.setText(QString::fromLatin1(kMTimeKey), QString::number(ModifiedSeconds(original)));
    entry.setText(QString::fromLatin1(kSizeKey), QString::number(original.size()));
    entry.setText(QString::fromLatin1(kWidthKey), QString::number(width));
    entry.setText(QString::fromLatin1(kHeightKey), QString::number(height));
    static const QMimeDatabase mimes;
    entry.setText(QString::fromLatin1(kMimeKey),
        mimes.mimeTypeForFile(absolute, QMimeDatabase::MatchExtension).name());
    entry.setText(QStringLiteral("Software"), QStringLiteral("Tovimera"));
    // Written whole under a temporary name (created with mode 0600), then renamed over the entry:
    // a reader never sees half a picture.
    // Qt's PNG quality 80 is zlib's fastest level: a third of the default's time for a fifth
    // more bytes, and every picture a run decodes is written here.
    constexpr int kFastestDeflate = 80;
    QTemporaryFile file(folder + QStringLiteral("/tovimera-XXXXXX.png"));
    if (!file.open() || !entry.save(&file, "PNG", kFastestDeflate) || !file.flush())
        return false;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
            QFile::encodeName(SharedThumbnailPath(path, size)).constData())
        != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}
