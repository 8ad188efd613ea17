#include "listing/wildcard.h"

#include <cstring>
#include <vector>

namespace {

// The walk of the matcher, with the outcome of every (pattern, text) position remembered so
// that patterns with many stars cannot take exponential time.
class Matcher
{
public:
    Matcher(const QString &pattern, const QString &text)
        : m_pattern(pattern)
        , m_text(text)
    {
        // A file name against a short pattern fits on the stack: a scan matches every name.
        const size_t size
            = static_cast<size_t>(pattern.size() + 1) * static_cast<size_t>(text.size() + 1);
        if (size <= sizeof(m_small)) {
            std::memset(m_small, 0, size);
            m_memo = m_small;
        } else {
            m_large.assign(size, 0);
            m_memo = m_large.data();
        }
    }
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    bool Match(qsizetype p, qsizetype t)
    {
        const size_t slot = static_cast<size_t>(p) * static_cast<size_t>(m_text.size() + 1)
            + static_cast<size_t>(t);
        if (m_memo[slot] != 0)
            return m_memo[slot] == 1;
        const bool result = Walk(p, t);
        m_memo[slot] = result ? 1 : 2;
        return result;
    }

private:
    bool Walk(qsizetype p, qsizetype t)
    {
        const qsizetype patternEnd = m_pattern.size();
        const qsizetype textEnd = m_text.size();
        // Up to the first star, character by character.
        while (p < patternEnd && m_pattern.at(p) != QLatin1Char('*')) {
            if (t >= textEnd)
                return false;
            if (m_pattern.at(p) != QLatin1Char('%') && m_pattern.at(p) != m_text.at(t))
                return false;
            ++p;
            ++t;
        }
        if (p == patternEnd)
            return t == textEnd;
        // Stars and percent signs after a star; each "%" takes one character.
        while (p < patternEnd
            && (m_pattern.at(p) == QLatin1Char('*') || m_pattern.at(p) == QLatin1Char('%'))) {
            if (m_pattern.at(p) == QLatin1Char('%')) {
                if (t >= textEnd)
                    return false;
                ++t;
            }
            ++p;
        }
        if (p == patternEnd)
            return true;
        const QChar next = m_pattern.at(p);
        for (qsizetype k = t; k < textEnd; ++k) {
            if (m_text.at(k) == next && Match(p + 1, k + 1))
                return true;
        }
        return false;
    }

    const QString &m_pattern;
    const QString &m_text;
    char m_small[1024];
    std::vector<char> m_large;
    char *m_memo = nullptr;
};

} // namespace

bool MatchWildcard(const QString &pattern, const QString &text)
{
    Matcher matcher(pattern, text);
    return matcher.Match(0, 0);
}

bool MatchNamePattern(const QString &pattern, const QString &name)
{
    return MatchWildcard(pattern.toCaseFolded(), name.toCaseFolded());
}
