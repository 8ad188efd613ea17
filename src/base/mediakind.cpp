#include "base/mediakind.h"

#include "base/application.h"
#include "imaging/codecs/regularfile.h"

#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::array<const char *, 8> kVideoExtensions4
    = {".mov", ".MOV", ".avi", ".AVI", ".mpg", ".MPG", ".dat", ".DAT"};
constexpr std::array<const char *, 20> kImageExtensions
    = {".jpg", ".JPG", ".pmp", ".PMP", ".gif", ".GIF", ".tif", ".TIF", ".pgm", ".PGM", ".ppm",
        ".PPM", ".png", ".PNG", ".tga", ".TGA", ".emf", ".EMF", ".bmp", ".BMP"};
constexpr std::array<const char *, 12> kKnownImageExtensions = {
    ".tga", ".TGA", ".jpg", ".JPG", ".emf", ".EMF", ".pmp", ".PMP", ".ppm", ".PPM", ".pgm", ".PGM"};

template<size_t N>
bool isOneOf(const QString &text, const std::array<const char *, N> &table)
{
    for (const char *entry : table) {
        if (text == QLatin1String(entry))
            return true;
    }
    return false;
}

void stripAt(QString &path, QChar mark)
{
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

MediaKind GetMediaKind(const QString &name)
{
    const QString last3 = name.right(3);
    if (last3 == QLatin1String(".qt") || last3 == QLatin1String(".QT"))
        return MediaKindVideo;
    const QString last4 = name.right(4);
    if (isOneOf(last4, kVideoExtensions4))
        return MediaKindVideo;
    if (isOneOf(last4, kImageExtensions))
        return MediaKindImage;
    // The web's pictures, in any case.
    const QString suffix = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (name.contains(QLatin1Char('.'))
        && (suffix == QLatin1String("webp") || suffix == QLatin1String("jxl")
            || suffix == QLatin1String("svg") || suffix == QLatin1String("svgz")))
        return MediaKindImage;
    return MediaKindOther;
}

bool IsKnownImageExtension(const QString &extension)
{
    return isOneOf(extension, kKnownImageExtensions);
}

qsizetype FindExtensionIndex(const QString &path)
{
    const QChar separator = QDir::separator();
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
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        while (length-- > 0 && *p)
            ++p;
    }
    return dot;
}

void StripFileName(QString &path)
{
    stripAt(path, QDir::separator());
}

void StripExtension(QString &path)
{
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
    return Dialogs().chooseFolder(title, state ? state->m_strCurrentDir : QString());
}
