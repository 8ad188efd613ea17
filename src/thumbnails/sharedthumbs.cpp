#include "thumbnails/sharedthumbs.h"

#include "imaging/codecs/imglib.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstdint>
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
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

qint64 ModifiedSeconds(const QFileInfo &info)
{
    return info.lastModified().toSecsSinceEpoch();
}

std::uint32_t PngCrc(const char *data, qsizetype size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Puts the keys in plain tEXt chunks right after the header: Qt compresses a long value into
// zTXt, where the desktop's readers (GIO among them) look for tEXt only and reject the entry.
bool InsertPngTexts(QByteArray &png, const QList<QPair<QByteArray, QByteArray>> &texts)
{
    constexpr qsizetype kAfterHeader = 8 + 8 + 13 + 4; // signature, IHDR chunk
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR")
        return false;
    QByteArray chunks;
    for (const auto &[key, value] : texts) {
        QByteArray chunk("tEXt");
        chunk += key;
        chunk += '\0';
        chunk += value;
        char length[4];
        qToBigEndian<quint32>(quint32(chunk.size() - 4), length);
        char crc[4];
        qToBigEndian<quint32>(PngCrc(chunk.constData(), chunk.size()), crc);
        chunks += QByteArray(length, 4) + chunk + QByteArray(crc, 4);
    }
    png.insert(kAfterHeader, chunks);
    return true;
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
        const auto ownerOnly
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(root, ownerOnly);
        QFile::setPermissions(folder, ownerOnly);
    }
    const QImage entry = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    static const QMimeDatabase mimes;
    const QList<QPair<QByteArray, QByteArray>> texts {
        {kUriKey, SharedThumbnailUri(path)},
        {kMTimeKey, QByteArray::number(ModifiedSeconds(original))},
        {kSizeKey, QByteArray::number(original.size())},
        {kWidthKey, QByteArray::number(width)},
        {kHeightKey, QByteArray::number(height)},
        {kMimeKey,
            mimes.mimeTypeForFile(absolute, QMimeDatabase::MatchExtension).name().toLatin1()},
        {"Software", "Tovimera"},
    };
    // Qt's PNG quality 80 is zlib's fastest level: a third of the default's time for a fifth
    // more bytes, and every picture a run decodes is written here.
    constexpr int kFastestDeflate = 80;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !entry.save(&buffer, "PNG", kFastestDeflate))
            return false;
    }
    if (!InsertPngTexts(bytes, texts))
        return false;
    // Written whole under a temporary name (created with mode 0600), then renamed over the entry:
    // a reader never sees half a picture.
    QTemporaryFile file(folder + QStringLiteral("/tovimera-XXXXXX.png"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
            QFile::encodeName(SharedThumbnailPath(path, size)).constData())
        != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}
