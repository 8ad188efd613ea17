// The save dialog's filter: its entries in the file dialog's numbering, the pattern each
// remembered entry opens on, and the extension the writers get.

#include "panes/viewer/savefilter.h"

#include "imaging/codecs/imglib.h"

#include <gtest/gtest.h>

#include <utility>

TEST(SaveFilter, EntriesAreNumberedFromOneWithTheirPatterns)
{
    const QStringList entries = SaveFilterEntries();
    // Entry 17, when AVIF saving is available, is AVIF; the table checks only the first 16, which
    // are the same in both cases.
    const int count = ImgCanSaveAvif() ? 17 : 16;
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(SaveFilterCount(), count);
    const struct
    {
        int index;
        const char *entry;
        const char *pattern;
    } cases[] = {
        {1, "24-bit BMP (*.BMP)", "*.BMP"},
        {2, "8-bit BMP (*.BMP)", "*.BMP"},
        {3, "4-bit BMP (*.BMP)", "*.BMP"},
        {4, "EMF File (*.EMF)", "*.EMF"},
        {5, "GIF (non-LZW) (*.GIF)", "*.GIF"},
        {6, "JPG File (*.JPG)", "*.JPG"},
        {7, "PCX File (*.PCX)", "*.PCX"},
        {8, "PGM File (*.PGM)", "*.PGM"},
        {9, "24-Bit PNG File (*.PNG)", "*.PNG"},
        {10, "8-bit PNG File (*.PNG)", "*.PNG"},
        {11, "PPM File (*.PPM)", "*.PPM"},
        {12, "TGA File (*.TGA)", "*.TGA"},
        {13, "TIFF File (*.TIF)", "*.TIF"},
        {14, "WMF File (*.WMF)", "*.WMF"},
        {15, "WebP File (*.WEBP)", "*.WEBP"},
        {16, "WebP lossless File (*.WEBP)", "*.WEBP"},
    };
    // Entry numbers start at one, as the file dialog numbers them, so the list is read at index -
    // 1 while SavePatternForEntry takes the number itself.
    for (const auto &c : cases) {
        EXPECT_EQ(entries.at(c.index - 1), QString::fromLatin1(c.entry)) << c.index;
        EXPECT_EQ(SavePatternForEntry(c.index), QString::fromLatin1(c.pattern)) << c.index;
    }
    // The list as offered, pairs closed by an empty pair.
    EXPECT_TRUE(SaveFilterText().startsWith(QStringLiteral("24-bit BMP (*.BMP)|*.BMP|8-bit BMP")));
    EXPECT_TRUE(SaveFilterText().contains(QStringLiteral("|WMF File (*.WMF)|*.WMF|WebP File")));
    EXPECT_TRUE(SaveFilterText().endsWith(ImgCanSaveAvif()
            ? QStringLiteral("|AVIF File (*.AVIF)|*.AVIF||")
            : QStringLiteral("|WebP lossless File (*.WEBP)|*.WEBP||")));
    // Each entry adds two bars, after its label and after its pattern, and the closing empty pair
    // adds one more: 16 entries give 33 bars, 17 give 35.
    EXPECT_EQ(SaveFilterText().count(QLatin1Char('|')), 2 * count + 1);
    // Only entry 16, WebP lossless, reports lossless; the PNG entries 9 and 10 and, when present,
    // AVIF at 17 do not.
    for (int index = 1; index <= count; ++index)
        EXPECT_EQ(SaveEntryIsLossless(index), index == 16) << index;
}

TEST(SaveFilter, PatternFollowsTheRememberedEntryOnlyWhenItIsOne)
{
    // This path comes back unchanged whenever the number given is not one of the list's entries.
    const QString kept = QStringLiteral("/photos/last.png");
    EXPECT_EQ(SaveAsPattern(10, kept), QStringLiteral("*.PNG"));
    EXPECT_EQ(SaveAsPattern(1, kept), QStringLiteral("*.BMP"));
    EXPECT_EQ(SaveAsPattern(14, kept), QStringLiteral("*.WMF"));
    EXPECT_EQ(SaveAsPattern(15, kept), QStringLiteral("*.WEBP"));
    // 0 and negative numbers fall below the one-based list, and 18 lies past it even when AVIF
    // makes 17 entries.
    for (int outside : {0, 18, -1, 1000})
        EXPECT_EQ(SaveAsPattern(outside, kept), kept) << outside;
}

TEST(SaveFilter, ExtensionIsTheWholeSuffix)
{
    const std::pair<const char *, const char *> rows[] = {
        {"/a/b/picture.PNG", ".PNG"},
        {"/a/b/picture.jpeg", ".jpeg"},
        {"/a/b.c/x.tar.Tiff", ".Tiff"},
        {"/a/b.c/picture", "ture"},
        {"ab", "ab"},
    };
    // With a dot in the file name the expected extension runs from its last dot, dot kept; without
    // one, the rows expect the last four characters, or the whole name when it is shorter.
    for (const auto &[path, extension] : rows)
        EXPECT_EQ(SaveAsExtension(QString::fromLatin1(path)), QString::fromLatin1(extension)) << path;
}
