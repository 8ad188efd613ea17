// The save dialog's filter: its entries in the file dialog's numbering, the pattern each
// remembered entry opens on, and the extension the writers get.

#include "panes/viewer/savefilter.h"

#include <gtest/gtest.h>

TEST(SaveFilter, EntriesAreNumberedFromOneWithTheirPatterns)
{
    const QStringList entries = SaveFilterEntries();
    ASSERT_EQ(entries.size(), 14);
    EXPECT_EQ(SaveFilterCount(), 14);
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
    };
    for (const auto &c : cases) {
        EXPECT_EQ(entries.at(c.index - 1), QString::fromLatin1(c.entry)) << c.index;
        EXPECT_EQ(SavePatternForEntry(c.index), QString::fromLatin1(c.pattern)) << c.index;
    }
    // The list as offered, pairs closed by an empty pair.
    EXPECT_TRUE(SaveFilterText().startsWith(QStringLiteral("24-bit BMP (*.BMP)|*.BMP|8-bit BMP")));
    EXPECT_TRUE(SaveFilterText().endsWith(QStringLiteral("|WMF File (*.WMF)|*.WMF||")));
    EXPECT_EQ(SaveFilterText().count(QLatin1Char('|')), 2 * 14 + 1);
}

TEST(SaveFilter, PatternFollowsTheRememberedEntryOnlyWhenItIsOne)
{
    const QString kept = QStringLiteral("/photos/last.png");
    EXPECT_EQ(SaveAsPattern(10, kept), QStringLiteral("*.PNG"));
    EXPECT_EQ(SaveAsPattern(1, kept), QStringLiteral("*.BMP"));
    EXPECT_EQ(SaveAsPattern(14, kept), QStringLiteral("*.WMF"));
    for (int outside : {0, 15, -1, 1000})
        EXPECT_EQ(SaveAsPattern(outside, kept), kept) << outside;
}

TEST(SaveFilter, ExtensionIsTheLastFourCharacters)
{
    EXPECT_EQ(SaveAsExtension(QStringLiteral("/a/b/picture.PNG")), QStringLiteral(".PNG"));
    EXPECT_EQ(SaveAsExtension(QStringLiteral("/a/b/picture.jpeg")), QStringLiteral("jpeg"));
    EXPECT_EQ(SaveAsExtension(QStringLiteral("ab")), QStringLiteral("ab"));
}
