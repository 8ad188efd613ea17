#pragma once

#include <QString>

// True when the pattern matches the whole text: "*" any run of characters (the empty one
// too), "%" exactly one character, anything else itself, case-sensitive.
bool MatchWildcard(const QString &pattern, const QString &text);

// The scan's name folding: ASCII A to Z to lower case, nothing else.
QString LowerAscii(const QString &text);
