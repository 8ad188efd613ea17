#pragma once

#include <QString>

// True when the pattern matches the whole text: "*" any run of characters (the empty one
// too), "%" exactly one character, anything else itself, case-sensitive.
bool MatchWildcard(const QString &pattern, const QString &text);

// The scan's test of a file name: the wildcard match without regard to case.
bool MatchNamePattern(const QString &pattern, const QString &name);
