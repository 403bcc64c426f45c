// The character tables of address-part preparation and their look-ups. The
// data (QelStringPrepTables.cpp) is generated from the Unicode Character
// Database by Tools/StringPrepTables; this header fixes its layout.
//
// Every table covers the code points below its limit and answers 0 above it.
// It is two levels: a page number per 128 code points, then the entry inside
// that page; identical pages are stored once and page 0 holds only zeros.
// Small values are packed into 64-bit words; code-point strings live in a
// pool of NUL-terminated texts addressed by 16-bit offsets, 0 meaning none.
#pragma once

#include "Types/QelTypes.h"

namespace qel::stringprep {

inline constexpr QelUint kPageBits = 7;
inline constexpr QelUint kPageSize = 1u << kPageBits;

inline constexpr QelUint kMappingLimit = 0x11900;
inline constexpr QelUint kSpaceLimit = 0x3080;
inline constexpr QelUint kCombiningClassLimit = 0x1E900;
inline constexpr QelUint kQuickCheckLimit = 0x2FA80;
inline constexpr QelUint kDecompositionLimit = 0x2FA80;
inline constexpr QelUint kCompositionIndexLimit = 0x11600;
inline constexpr QelUint kClassLimit = 0x2FA80;
inline constexpr QelUint kJoiningTypeLimit = 0x10C00;
inline constexpr QelUint kScriptLimit = 0xE0200;

// The composites of one starter, by the column of the second character.
struct CompositionRow {
  QelUint16 first;  // index into kComposites
  QelUint16 count;
};

extern const QelUint16 kMappingPages[];
extern const QelUint16 kMappingEntries[];
extern const QelInt kMappingText[];
extern const QelUint16 kSpacePages[];
extern const QelUint64 kSpaceWords[];
extern const QelUint16 kCombiningClassPages[];
extern const QelUint8 kCombiningClassEntries[];
extern const QelUint16 kQuickCheckPages[];
extern const QelUint64 kQuickCheckWords[];
extern const QelUint16 kDecompositionPages[];
extern const QelUint16 kDecompositionEntries[];
extern const QelInt kDecompositionText[];
extern const QelUint16 kCompositionIndexPages[];
extern const QelInt16 kCompositionIndexEntries[];
extern const CompositionRow kCompositionRows[];
extern const QelInt kComposites[];
extern const QelUint16 kClassPages[];
extern const QelUint64 kClassWords[];
extern const QelUint16 kJoiningTypePages[];
extern const QelUint64 kJoiningTypeWords[];
extern const QelUint16 kScriptPages[];
extern const QelUint8 kScriptEntries[];

template <QelUint kLimit, class Entry>
inline Entry PagedLookup(const QelUint16* pages, const Entry* entries, QelUint c) {
  if (c >= kLimit) return Entry{};
  return entries[(static_cast<QelUint>(pages[c >> kPageBits]) << kPageBits) | (c & (kPageSize - 1))];
}

// Values of kBits each, as many to a word as fit whole, each page starting a
// new word.
template <QelUint kLimit, QelUint kBits>
inline QelUint PackedLookup(const QelUint16* pages, const QelUint64* words, QelUint c) {
  constexpr QelUint kPerWord = 64 / kBits;
  constexpr QelUint kWordsPerPage = (kPageSize + kPerWord - 1) / kPerWord;
  if (c >= kLimit) return 0;
  const QelUint offset = c & (kPageSize - 1);
  const QelUint64 word = words[pages[c >> kPageBits] * kWordsPerPage + offset / kPerWord];
  return static_cast<QelUint>(word >> (offset % kPerWord * kBits)) & ((1u << kBits) - 1);
}

// Code points arrive as signed units; negative ones and those beyond the
// code space fall above every limit and take the defaults.
inline QelUint Unit(QelInt c) { return static_cast<QelUint>(c); }

inline const QelInt* Mapping(QelInt c) {
  const QelUint16 offset = PagedLookup<kMappingLimit>(kMappingPages, kMappingEntries, Unit(c));
  return offset != 0 ? kMappingText + offset : nullptr;
}

inline bool IsSpace(QelInt c) { return PackedLookup<kSpaceLimit, 1>(kSpacePages, kSpaceWords, Unit(c)) != 0; }

inline QelUint CombiningClass(QelInt c) {
  return PagedLookup<kCombiningClassLimit>(kCombiningClassPages, kCombiningClassEntries, Unit(c));
}

inline QelUint QuickCheck(QelInt c) {
  return PackedLookup<kQuickCheckLimit, 2>(kQuickCheckPages, kQuickCheckWords, Unit(c));
}

inline const QelInt* Decomposition(QelInt c) {
  const QelUint16 offset = PagedLookup<kDecompositionLimit>(kDecompositionPages, kDecompositionEntries, Unit(c));
  return offset != 0 ? kDecompositionText + offset : nullptr;
}

inline QelInt16 CompositionIndex(QelInt c) {
  return PagedLookup<kCompositionIndexLimit>(kCompositionIndexPages, kCompositionIndexEntries, Unit(c));
}

// The primary composite of the pair from the table, 0 when there is none.
inline QelInt Composite(QelInt first, QelInt second) {
  const QelInt16 row = CompositionIndex(first);
  const QelInt16 column = CompositionIndex(second);
  if (row <= 0 || column >= 0) return 0;
  const CompositionRow& entries = kCompositionRows[row - 1];
  const QelUint index = static_cast<QelUint>(~column);
  return index < entries.count ? kComposites[entries.first + index] : 0;
}

inline QelUint Class(QelInt c) { return PackedLookup<kClassLimit, 2>(kClassPages, kClassWords, Unit(c)); }

inline QelUint JoiningType(QelInt c) {
  return PackedLookup<kJoiningTypeLimit, 3>(kJoiningTypePages, kJoiningTypeWords, Unit(c));
}

inline QelUint Script(QelInt c) { return PagedLookup<kScriptLimit>(kScriptPages, kScriptEntries, Unit(c)); }

}  // namespace qel::stringprep
