#include "panes/viewer/savefilter.h"

#include "imaging/codecs/imglib.h"
#include "imaging/imagefile.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const char kSaveFilter[] = "24-bit BMP (*.BMP)|*.BMP|8-bit BMP (*.BMP)|*.BMP|4-bit BMP (*.BMP)|*.BMP|"
                           "EMF File (*.EMF)|*.EMF|GIF (non-LZW) (*.GIF)|*.GIF|"
                           "JPG File (*.JPG)|*.JPG|PCX File (*.PCX)|*.PCX|PGM File (*.PGM)|*.PGM|"
                           "24-Bit PNG File (*.PNG)|*.PNG|8-bit PNG File (*.PNG)|*.PNG|"
                           "PPM File (*.PPM)|*.PPM|TGA File (*.TGA)|*.TGA|"
                           "TIFF File (*.TIF)|*.TIF|WMF File (*.WMF)|*.WMF|";
// Added after the first fourteen, so that a remembered entry keeps its number.
const char kWebpEntries[] = "WebP File (*.WEBP)|*.WEBP|WebP lossless File (*.WEBP)|*.WEBP|";
const char kAvifEntry[] = "AVIF File (*.AVIF)|*.AVIF|";
constexpr int kLosslessWebpEntry = 16;

// The filter's (description, pattern) pairs; the empty pair at the end closes the list.
QStringList filterParts()
{
    QStringList parts = SaveFilterText().split(QLatin1Char('|'));
    while (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

QString SaveFilterText()
{
    // AVIF only where this system's libheif can encode it.
    static const bool avif = ImgCanSaveAvif();
    return QString::fromLatin1(kSaveFilter) + QString::fromLatin1(kWebpEntries)
        + (avif ? QString::fromLatin1(kAvifEntry) : QString()) + QLatin1Char('|');
}

bool SaveEntryIsLossless(int index)
{
    return index == kLosslessWebpEntry;
}

QStringList SaveFilterEntries()
{
    const QStringList parts = filterParts();
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        const QString &pattern = parts.at(i + 1);
        // The file dialog takes its pattern from the parentheses at the end of an entry.
        const QString tail = QLatin1Char('(') + pattern + QLatin1Char(')');
        entries.append(description.endsWith(tail)
                ? description
                : description + QLatin1Char(' ') + tail);
    }
    return entries;
}

int SaveFilterCount()
{
    return int(filterParts().size() / 2);
}

QString SavePatternForEntry(int index)
{
    const QStringList parts = filterParts();
    if (index < 1 || index > parts.size() / 2)
        return QString();
    return parts.at(2 * (index - 1) + 1);
}

QString SaveAsPattern(int savedFilterIndex, const QString &previousPattern)
{
    const QString pattern = SavePatternForEntry(savedFilterIndex);
    return pattern.isEmpty() ? previousPattern : pattern;
}

QString SaveAsExtension(const QString &path)
{
    // Phones and downloads write .jpeg and .tiff: the whole suffix names the format.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? path.right(4) : QLatin1Char('.') + suffix;
}

int JpegQualityToSave(int preference, const QString &sourcePath)
{
    if (preference > 0)
        return std::min(preference, 100);
    const int estimated = sourcePath.isEmpty() ? 0 : ImgJpegQuality(sourcePath);
    return estimated > 0 ? estimated : kJpegSaveQuality;
}
