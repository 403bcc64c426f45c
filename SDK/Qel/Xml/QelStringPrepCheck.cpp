// The class checks of prepared address parts: every code point must be of a
// class the part allows, and characters of the contextual class must meet
// their rule in the string around them.
#include "Xml/Private/QelStringPrepTables.h"
#include "Xml/QelStringPrep.h"

namespace {

using namespace qel::stringprep;

// Stands in for a neighbour beyond either end of the string; it meets no rule.
constexpr QelInt kNoNeighbour = 0xFFFF;
constexpr QelUint kVirama = 9;

bool InRange(QelInt c, QelInt first, QelInt last) { return c >= first && c <= last; }

// What some rules ask of the whole string, found on first need.
class StringFacts {
 public:
  StringFacts(const QelInt* units, QelSizeT length) : units_(units), length_(length) {}

  bool HasJapanese() { return Facts().japanese; }
  bool HasArabicIndicDigit() { return Facts().arabicIndic; }
  bool HasExtendedArabicIndicDigit() { return Facts().extendedArabicIndic; }

 private:
  struct Found {
    bool japanese = false;
    bool arabicIndic = false;
    bool extendedArabicIndic = false;
  };

  const Found& Facts() {
    if (scanned_) return found_;
    for (QelSizeT i = 0; i < length_; ++i) {
      const QelInt c = units_[i];
      const QelUint script = Script(c);
      found_.japanese |= script == QEL_STRINGPREPSCRIPT_Hiragana || script == QEL_STRINGPREPSCRIPT_Katakana ||
                         script == QEL_STRINGPREPSCRIPT_Han;
      found_.arabicIndic |= InRange(c, 0x0660, 0x0669);
      found_.extendedArabicIndic |= InRange(c, 0x06F0, 0x06F9);
    }
    scanned_ = true;
    return found_;
  }

  const QelInt* units_;
  QelSizeT length_;
  bool scanned_ = false;
  Found found_;
};

bool IsJoiningType(QelUint type, QelUint a, QelUint b) { return type == a || type == b; }

// A zero width non-joiner sits between a character joining to the left and
// one joining to the right, with only transparent characters in between.
bool NonJoinerHolds(const QelInt* units, QelSizeT length, QelSizeT at) {
  QelSizeT i = at;
  QelUint type = QEL_STRINGPREPJOINING_T;
  while (i > 0 && (type = JoiningType(units[--i])) == QEL_STRINGPREPJOINING_T) {
  }
  if (!IsJoiningType(type, QEL_STRINGPREPJOINING_L, QEL_STRINGPREPJOINING_D)) return false;
  type = QEL_STRINGPREPJOINING_T;
  for (i = at + 1; i < length && (type = JoiningType(units[i])) == QEL_STRINGPREPJOINING_T; ++i) {
  }
  return IsJoiningType(type, QEL_STRINGPREPJOINING_R, QEL_STRINGPREPJOINING_D);
}

bool ContextualRuleHolds(const QelInt* units, QelSizeT length, QelSizeT at, StringFacts& facts) {
  const QelInt c = units[at];
  const QelInt before = at > 0 ? units[at - 1] : kNoNeighbour;
  const QelInt after = at + 1 < length ? units[at + 1] : kNoNeighbour;
  switch (c) {
    case 0x200C: return CombiningClass(before) == kVirama || NonJoinerHolds(units, length, at);
    case 0x200D: return CombiningClass(before) == kVirama;
    case 0x00B7: return before == 0x006C && after == 0x006C;
    case 0x0375: return Script(after) == QEL_STRINGPREPSCRIPT_Greek;
    case 0x05F3:
    case 0x05F4: return Script(before) == QEL_STRINGPREPSCRIPT_Hebrew;
    case 0x30FB: return facts.HasJapanese();
    default:
      if (InRange(c, 0x0660, 0x0669)) return !facts.HasExtendedArabicIndicDigit();
      if (InRange(c, 0x06F0, 0x06F9)) return !facts.HasArabicIndicDigit();
      return false;
  }
}

bool IsForbidden(QelInt c, const QelUint64* forbidden) {
  const QelUint unit = Unit(c);
  return forbidden != nullptr && unit < 128 && (forbidden[unit / 64] >> (unit % 64) & 1) != 0;
}

bool Check(const QelWideString* string, const QelUint64* forbidden, bool freeForm) {
  const QelInt* units = string->buffer;
  const QelSizeT length = string->length;
  StringFacts facts(units, length);
  for (QelSizeT i = 0; i < length; ++i) {
    if (IsForbidden(units[i], forbidden)) return false;
    switch (Class(units[i])) {
      case QEL_STRINGPREPCLASS_Valid: break;
      case QEL_STRINGPREPCLASS_FreeForm:
        if (!freeForm) return false;
        break;
      case QEL_STRINGPREPCLASS_Contextual:
        if (!ContextualRuleHolds(units, length, i, facts)) return false;
        break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

QelBool QelStringPrepNodeCheck(const QelWideString* string, const QelUint64* forbidden) {
  return Check(string, forbidden, false);
}

QelBool QelStringPrepResourceCheck(const QelWideString* string, const QelUint64* forbidden) {
  return Check(string, forbidden, true);
}
