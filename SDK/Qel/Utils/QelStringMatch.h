// Anchored wildcard matching of a text against a pattern: "*" stands for any
// run of characters (also none) and, unless switched off, "?" for exactly one.
// There is no escape character. The web proxy's bypass list compares hosts
// with it.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Flag bits.
constexpr QelUint QEL_STRING_MATCH_IGNORE_CASE = 1;       // "A"-"Z" equal "a"-"z"; nothing else is folded
constexpr QelUint QEL_STRING_MATCH_LITERAL_QUESTION = 2;  // "?" is an ordinary character

// True when the whole text matches the whole pattern.
QelBool QelStringMatchPattern(const QelString* pattern, QelUint flags, const QelString* text);
// The worker, with the arguments in its own order.
QelBool QelStringMatchPattern_(const QelString* pattern, const QelString* text, QelUint flags);
// The first index at or after `start` whose text character matches the
// pattern character (a wildcard "?" matches any), or all bits set when there
// is none or `start` is not below the text's length.
QelSizeT QelStringFindPatternChar_(char c, const QelString* text, QelSizeT start, QelUint flags);
// The first index at or after `start` that is not "*": the pattern's length
// when only stars follow, `start` itself when it is not below the length.
QelSizeT QelStringSkipStars_(const QelString* pattern, QelSizeT start);

char QelCharToLowerAscii(char c);
QelBool QelCharEqual(char a, char b, QelBool ignoreCase);
