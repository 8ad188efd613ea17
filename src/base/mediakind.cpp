/*
 * Answers every question the program asks of a file name's extension from one static table,
 * scanning its rows in order: the media kind, whether an image is kept by name, the Open dialog's
 * filters and the MIME types. Matching is on the name's tail, dot included, with only ASCII upper
 * case folded. Beside the table are path helpers that find or cut extensions and file names, a
 * regular-file check and the folder picker.
 */
#include "base/mediakind.h"

#include "base/application.h"
#include "imaging/codecs/regularfile.h"

#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// One table decides: the file list, the scan, the document, the Open dialog, the slide show and
// the desktop entry all read it.
constexpr MediaExtension kMediaTable[] = {
    {".jpg", MediaKindImage, "JPEG Files", "image/jpeg", true},
    {".jpeg", MediaKindImage, "JPEG Files", "image/jpeg", true},
    {".jpe", MediaKindImage, "JPEG Files", "image/jpeg", true},
    {".jfif", MediaKindImage, "JPEG Files", "image/jpeg", true},
    {".png", MediaKindImage, "PNG Files", "image/png", false},
    {".gif", MediaKindImage, "GIF (non-LZW)", "image/gif", false},
    {".tif", MediaKindImage, "TIFF Files", "image/tiff", false},
    {".tiff", MediaKindImage, "TIFF Files", "image/tiff", false},
    {".bmp", MediaKindImage, "BMP", "image/bmp", false},
    {".pmp", MediaKindImage, "BMP", "", true},
    {".heic", MediaKindImage, "HEIF Files", "image/heif;image/heic", true},
    {".heif", MediaKindImage, "HEIF Files", "image/heif", true},
    {".avif", MediaKindImage, "AVIF Files", "image/avif", true},
    {".dng", MediaKindImage, "Camera raw", "image/x-adobe-dng", true},
    {".cr2", MediaKindImage, "Camera raw", "image/x-canon-cr2", true},
    {".cr3", MediaKindImage, "Camera raw", "image/x-canon-cr3", true},
    {".nef", MediaKindImage, "Camera raw", "image/x-nikon-nef", true},
    {".arw", MediaKindImage, "Camera raw", "image/x-sony-arw", true},
    {".orf", MediaKindImage, "Camera raw", "image/x-olympus-orf", true},
    {".rw2", MediaKindImage, "Camera raw", "image/x-panasonic-rw2", true},
    {".raf", MediaKindImage, "Camera raw", "image/x-fuji-raf", true},
    {".pef", MediaKindImage, "Camera raw", "image/x-pentax-pef", true},
    {".srw", MediaKindImage, "Camera raw", "image/x-samsung-srw", true},
    {".pgm", MediaKindImage, "PGM Files", "image/x-portable-graymap", true},
    {".ppm", MediaKindImage, "PPM Files", "image/x-portable-pixmap", true},
    {".tga", MediaKindImage, "TGA Files", "image/x-tga", true},
    {".emf", MediaKindImage, "EMF Files", "image/emf;image/x-emf", true},
    {".webp", MediaKindImage, "WebP Files", "image/webp", false},
    {".jxl", MediaKindImage, "JPEG XL Files", "image/jxl", false},
    {".svg", MediaKindImage, "SVG Files", "image/svg+xml", false},
    {".svgz", MediaKindImage, "SVG Files", "image/svg+xml-compressed", false},
    {".mp4", MediaKindVideo, "MPEG-4 Files", "video/mp4", false},
    {".m4v", MediaKindVideo, "MPEG-4 Files", "video/x-m4v", false},
    {".3gp", MediaKindVideo, "MPEG-4 Files", "video/3gpp", false},
    {".mov", MediaKindVideo, "MOV Files", "video/quicktime", false},
    {".qt", MediaKindVideo, "QT Files", "video/quicktime", false},
    {".avi", MediaKindVideo, "AVI Files", "video/x-msvideo", false},
    {".mpg", MediaKindVideo, "MPEG Files", "video/mpeg", false},
    {".mpeg", MediaKindVideo, "MPEG Files", "video/mpeg", false},
    {".vob", MediaKindVideo, "MPEG Files", "video/mpeg", false},
    {".dat", MediaKindVideo, "DAT Files", "", false},
    {".mts", MediaKindVideo, "MPEG-TS Files", "video/mp2t", false},
    {".m2ts", MediaKindVideo, "MPEG-TS Files", "video/mp2t", false},
    {".ts", MediaKindVideo, "MPEG-TS Files", "video/mp2t", false},
    {".mkv", MediaKindVideo, "Matroska Files", "video/x-matroska", false},
    {".webm", MediaKindVideo, "WebM Files", "video/webm", false},
    {".ogv", MediaKindVideo, "Ogg Video Files", "video/ogg", false},
    {".wmv", MediaKindVideo, "WMV Files", "video/x-ms-wmv", false},
};

// Lowers A–Z only; every other code unit, ASCII or not, stays as it is, so "JPG" matches but no
// accented letter ever does.
constexpr char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// The row whose extension the text ends with, the dot included; only ASCII letters fold, so no
// other character can pass for one of the table's.
const MediaExtension *rowOfTail(QStringView text)
{
    for (const MediaExtension &row : kMediaTable) {
        // Rows are tried in table order and the first whose whole extension, dot included, ends
        // the text wins; the dot keeps "notes.pts" from matching ".ts".
        const auto length = qsizetype(std::char_traits<char>::length(row.extension));
        if (text.size() < length)
            continue;
        const QStringView tail = text.right(length);
        bool same = true;
        // Every table character is lower case, so folding only the text side gives a case-blind
        // compare; the loop stops at the first mismatch.
        for (qsizetype i = 0; i < length && same; ++i)
            same = FoldAscii(tail.at(i).unicode()) == char16_t(row.extension[i]);
        if (same)
            return &row;
    }
    return nullptr;
}

// Joins "*" plus each chosen row's extension with spaces in table order: the JPEG group gives
// "*.jpg *.jpeg *.jpe *.jfif"; no chosen rows give an empty string.
QString patternsOf(const std::function<bool(const MediaExtension &)> &take)
{
    QStringList patterns;
    for (const MediaExtension &row : kMediaTable) {
        if (take(row))
            patterns << QLatin1Char('*') + QLatin1String(row.extension);
    }
    return patterns.join(QLatin1Char(' '));
}

void stripAt(QString &path, QChar mark)
{
    // Starting the cut at 1 and scanning down to index 1 ignores a mark at index 0 and keeps at
    // least the first character: "/a/b" becomes "/a", "/file" becomes "/", "abc" becomes "a";
    // strings of length 0 or 1 stay unchanged.
    qsizetype cut = 1;
    for (qsizetype i = path.size() - 1; i >= 1; --i) {
        if (path.at(i) == mark) {
            cut = i;
            break;
        }
    }
    if (cut < path.size())
        path.truncate(cut);
}

} // namespace

std::span<const MediaExtension> MediaExtensions()
{
    // The table has static storage, so the span stays valid for the whole run.
    return kMediaTable;
}

MediaKind GetMediaKind(const QString &name)
{
    const MediaExtension *row = rowOfTail(name);
    // No match, an empty name included, gives MediaKindOther; MediaKindNone never comes from here.
    return row ? row->kind : MediaKindOther;
}

bool IsKnownImageExtension(const QString &extension)
{
    // Case-blind like GetMediaKind: ".JPG" and ".Heic" pass, while ".png" fails because its row is
    // not kept by name.
    const MediaExtension *row = rowOfTail(extension);
    // The whole extension, not a longer one that ends like it.
    return row && row->keptByName && row->kind == MediaKindImage
        && extension.size() == qsizetype(std::char_traits<char>::length(row->extension));
}

QStringList MediaOpenFilters()
{
    QStringList filters;
    // One pattern list covering every image and video row.
    filters << QStringLiteral("All media (%1)").arg(patternsOf([](const MediaExtension &row) {
        return row.kind == MediaKindImage || row.kind == MediaKindVideo;
    }));
    // A divider entry of 34 dashes and an empty pattern list, added before the images, before the
    // videos and before All Files.
    const QString separator = QString(34, QLatin1Char('-')) + QStringLiteral(" ( )");
    for (MediaKind kind : {MediaKindImage, MediaKindVideo}) {
        QStringList groups;
        for (const MediaExtension &row : kMediaTable) {
            // Groups keep the order of their first row, and a group spread over many rows, like
            // Camera raw, appears once.
            if (row.kind == kind && !groups.contains(QLatin1String(row.group)))
                groups << QLatin1String(row.group);
        }
        filters << separator;
        for (const QString &group : groups) {
            filters << QStringLiteral("%1 (%2)").arg(
                group, patternsOf([&](const MediaExtension &row) {
                    return row.kind == kind && group == QLatin1String(row.group);
                }));
        }
    }
    filters << separator << QStringLiteral("All Files (*)");
    return filters;
}

QStringList MediaMimeTypes()
{
    QStringList types;
    for (const MediaExtension &row : kMediaTable) {
        // SkipEmptyParts makes rows with an empty MIME string add nothing; a repeated type such as
        // image/jpeg is kept only at its first place.
        for (const QString &type :
            QString::fromLatin1(row.mimeTypes).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!types.contains(type))
                types << type;
        }
    }
    return types;
}

qsizetype FindExtensionIndex(const QString &path)
{
    const QChar separator = QDir::separator();
    // A later dot replaces an earlier one, and a space or separator after it cancels it: "a.b.c"
    // gives 3, while "my.file name" and "dir.d/file" give the length.
    qsizetype dot = path.size();
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('.'))
            dot = i;
        else if (c == QLatin1Char(' ') || c == separator)
            dot = path.size();
    }
    return dot;
}

QString FindExtension(const QString &path)
{
    return path.mid(FindExtensionIndex(path));
}

const char *FindExtension(const char *path)
{
    const char separator = QDir::separator().toLatin1();
    const char *end = path + std::strlen(path);
    const char *dot = end;
    for (const char *p = path; *p;) {
        if (*p == '.')
            dot = p;
        else if (*p == ' ' || *p == separator)
            dot = end;
        // Step one code point: a lead byte tells how many continuation bytes follow.
        const auto lead = static_cast<unsigned char>(*p);
        // Lead bytes 0xC0–0xDF step 2, 0xE0–0xEF step 3, 0xF0 and up step 4; ASCII and stray
        // continuation bytes step 1.
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Stopping at NUL keeps a sequence cut short by the string's end from stepping past the
        // terminator.
        while (length-- > 0 && *p)
            ++p;
    }
    return dot;
}

void StripFileName(QString &path)
{
    // For example "/pics/a.jpg" becomes "/pics".
    stripAt(path, QDir::separator());
}

void StripExtension(QString &path)
{
    // The walk ignores separators: "x.d/file" becomes "x", and "a/b.jpg" becomes "a/b".
    stripAt(path, QLatin1Char('.'));
}

int FileCanBeOpened(const QString &path)
{
    // Only regular files: opening a FIFO for reading waits for a writer, a folder holds no picture.
    return CheckRegularFile(path) == RegularFileCheck::Opened ? 0 : 1;
}

QString BrowseForFolder(const QString &title)
{
    // It opens on the browsed folder, not on the program's working folder.
    const CApplicationState *state = AppState();
    // Without an application state the picker gets an empty start folder.
    return Dialogs().chooseFolder(title, state ? state->m_strCurrentDir : QString());
}
