/*
 * Checks the two wildcard matchers against tables of pattern, text and expected result, plus a
 * time bound. In MatchWildcard, "*" matches any run of characters including none, "%" matches
 * exactly one, and every other character must match with its case. MatchNamePattern keeps these
 * rules but ignores case on both sides.
 */
#include "listing/wildcard.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

struct WildcardCase
{
    const char *pattern;
    const char *text;
    bool match;
};

} // namespace

TEST(MatchWildcard, Table)
{
    // An empty pattern matches only empty text, and "*%.jpg" rejects ".jpg" because nothing is
    // left for "%".
    const WildcardCase cases[] = {
        {"*", "holiday.jpg", true},
        {"*", "", true},
        {"*.jpg", "holiday.jpg", true},
        {"*.jpg", "holiday.jpg.txt", false},
        {"*.JPG", "holiday.jpg", false}, // case-sensitive by itself
        {"%", "a", true},
        {"%", "", false},
        {"%", "ab", false},
        {"%%%.avi", "abc.avi", true},
        {"%%%.avi", "ab.avi", false},
        {"a*", "a", true},
        {"a*b", "ab", true},
        {"a*b", "axxb", true},
        {"a*b", "axxbc", false},
        {"a*b*c", "abxbc", true},
        {"*%", "", false}, // "%" after a star still needs a character
        {"*%", "x", true},
        {"*%.jpg", ".jpg", false},
        {"*%.jpg", "a.jpg", true},
        {"**a", "ba", true},
        {"*a*", "bab", true},
        {"*a*", "bbb", false},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"", "", true},
        {"", "a", false},
        {"*.mp%", "clip.mpg", true},
        {"*x*y", "axbxcy", true},
    };
    for (const WildcardCase &c : cases)
        EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " / " << c.text;
}

TEST(MatchWildcard, ManyStarsStayFast)
{
    // A pattern that backtracks exponentially without remembering positions.
    const QString pattern = QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*b");
    // The text has no "b", so the match must fail, within 2000 ms for 250 characters.
    const QString text(250, QLatin1Char('a'));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(MatchWildcard(pattern, text));
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(MatchNamePattern, CaseIsIgnoredOnBothSides)
{
    // Folding covers accented letters ("été*" matches "ÉTÉ.JPG"). "%" still takes one character,
    // so "DSC_%.jpg" rejects "dsc_22.jpg".
    const WildcardCase cases[] = {
        {"*.JPG", "DSC_1.JPG", true},
        {"*.JPG", "dsc_2.jpg", true},
        {"*.jpg", "DSC_1.JPG", true},
        {"*.Jpg", "dsc_3.jPG", true},
        {"dsc_%.*", "DSC_1.JPG", true},
        {"DSC_%.jpg", "dsc_22.jpg", false},
        {"été*", "ÉTÉ.JPG", true},
        {"*.jpg", "dsc.jpeg", false},
    };
    for (const WildcardCase &c : cases)
        EXPECT_EQ(MatchNamePattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " / " << c.text;
}
