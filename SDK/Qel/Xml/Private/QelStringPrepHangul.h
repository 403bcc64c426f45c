// Hangul syllables decompose into leading consonant, vowel and optional
// trailing consonant jamo, and compose back, by arithmetic.
#pragma once

#include "Xml/Private/QelStringPrepTables.h"

namespace qel::stringprep {

inline constexpr QelUint kSyllableBase = 0xAC00;
inline constexpr QelUint kLeadingBase = 0x1100;
inline constexpr QelUint kVowelBase = 0x1161;
inline constexpr QelUint kTrailingBase = 0x11A7;  // one before the first trailing jamo: "no trailing"
inline constexpr QelUint kLeadingCount = 19;
inline constexpr QelUint kVowelCount = 21;
inline constexpr QelUint kTrailingCount = 28;
inline constexpr QelUint kSyllableCount = kLeadingCount * kVowelCount * kTrailingCount;

// Writes the jamo of a syllable; returns their number, 0 for any other code point.
inline int DecomposeHangul(QelInt c, QelInt jamo[3]) {
  const QelUint index = Unit(c) - kSyllableBase;
  if (index >= kSyllableCount) return 0;
  jamo[0] = static_cast<QelInt>(kLeadingBase + index / (kVowelCount * kTrailingCount));
  jamo[1] = static_cast<QelInt>(kVowelBase + index % (kVowelCount * kTrailingCount) / kTrailingCount);
  if (index % kTrailingCount == 0) return 2;
  jamo[2] = static_cast<QelInt>(kTrailingBase + index % kTrailingCount);
  return 3;
}

// The syllable of a leading consonant and a vowel, or of a syllable without
// trailing consonant and a trailing consonant; 0 otherwise.
inline QelInt ComposeHangul(QelInt first, QelInt second) {
  const QelUint leading = Unit(first) - kLeadingBase;
  const QelUint vowel = Unit(second) - kVowelBase;
  if (leading < kLeadingCount && vowel < kVowelCount) {
    return static_cast<QelInt>(kSyllableBase + (leading * kVowelCount + vowel) * kTrailingCount);
  }
  const QelUint syllable = Unit(first) - kSyllableBase;
  const QelUint trailing = Unit(second) - kTrailingBase;
  if (syllable < kSyllableCount && syllable % kTrailingCount == 0 && trailing - 1 < kTrailingCount - 1) {
    return static_cast<QelInt>(Unit(first) + trailing);
  }
  return 0;
}

}  // namespace qel::stringprep
