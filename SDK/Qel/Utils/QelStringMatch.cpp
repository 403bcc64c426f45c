#include "Utils/QelStringMatch.h"

namespace {

constexpr QelSizeT kNone = static_cast<QelSizeT>(-1);

bool CharMatches(char patternChar, char textChar, QelUint flags) {
  if (patternChar == '?' && (flags & QEL_STRING_MATCH_LITERAL_QUESTION) == 0) return true;
  return QelCharEqual(patternChar, textChar, (flags & QEL_STRING_MATCH_IGNORE_CASE) != 0);
}

}  // namespace

QelBool QelStringMatchPattern(const QelString* pattern, QelUint flags, const QelString* text) {
  return QelStringMatchPattern_(pattern, text, flags);
}

// Walks pattern and text once, remembering only the last star: after a
// mismatch the run that star covers grows to the next place where the
// character behind the star matches. An earlier star never needs to grow
// again, because the later star can absorb whatever it would have taken. So
// the match costs at most pattern length times text length steps and
// allocates nothing.
QelBool QelStringMatchPattern_(const QelString* pattern, const QelString* text, QelUint flags) {
  const char* p = QelStringCStr(pattern);
  const char* t = QelStringCStr(text);
  const QelSizeT patternLength = pattern->length;
  const QelSizeT textLength = text->length;
  QelSizeT i = 0, j = 0;
  QelSizeT starNext = kNone;  // pattern index just behind the last star
  QelSizeT starText = 0;      // where the character behind that star matched
  while (true) {
    if (i < patternLength && p[i] == '*') {
      i = QelStringSkipStars_(pattern, i);
      if (i == patternLength) return true;  // a trailing star takes the rest
      starNext = i;
      starText = QelStringFindPatternChar_(p[i], text, j, flags);
      if (starText == kNone) return false;
      i = starNext + 1;
      j = starText + 1;
      continue;
    }
    if (i == patternLength) {
      if (j == textLength) return true;
    } else if (j < textLength && CharMatches(p[i], t[j], flags)) {
      ++i;
      ++j;
      continue;
    }
    // A mismatch, or pattern left over at the end of the text.
    if (starNext == kNone) return false;
    starText = QelStringFindPatternChar_(p[starNext], text, starText + 1, flags);
    if (starText == kNone) return false;
    i = starNext + 1;
    j = starText + 1;
  }
}

QelSizeT QelStringFindPatternChar_(char c, const QelString* text, QelSizeT start, QelUint flags) {
  const char* t = QelStringCStr(text);
  for (QelSizeT j = start; j < text->length; ++j) {
    if (CharMatches(c, t[j], flags)) return j;
  }
  return kNone;
}

QelSizeT QelStringSkipStars_(const QelString* pattern, QelSizeT start) {
  const char* p = QelStringCStr(pattern);
  QelSizeT i = start;
  while (i < pattern->length && p[i] == '*') ++i;
  return i;
}

char QelCharToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

QelBool QelCharEqual(char a, char b, QelBool ignoreCase) {
  return a == b || (ignoreCase && QelCharToLowerAscii(a) == QelCharToLowerAscii(b));
}
