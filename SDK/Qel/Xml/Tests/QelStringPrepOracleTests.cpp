// The character tables and the normalization beside ICU, over every code
// point of Unicode 7.0. ICU carries a later Unicode version; the stability
// policies keep its answers for Unicode 7.0 characters equal to 7.0's.
#include "Support/QelTestAllocators.h"
#include "Xml/QelStringPrep.h"
#include "Xml/Tests/QelStringPrepTestText.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Hex;
using qel::test::WideText;

constexpr UChar32 kCodePoints = 0x110000;

// Unassigned code points count too: they keep the defaults in both.
bool InUnicode7(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return age[0] < 7 || (age[0] == 7 && age[1] == 0);
}

bool IsSurrogate(UChar32 c) { return c >= 0xD800 && c <= 0xDFFF; }

std::u16string ToUtf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      out += static_cast<char16_t>(U16_LEAD(c));
      out += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::u32string ToUtf32(const UChar* units, int32_t length) {
  std::u32string out;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(units, i, length, c);
    out += static_cast<char32_t>(c);
  }
  return out;
}

const UNormalizer2* Instance(const UNormalizer2* (*get)(UErrorCode*)) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = get(&status);
  EXPECT_TRUE(U_SUCCESS(status));
  return normalizer;
}

const UNormalizer2* Nfc() { return Instance(unorm2_getNFCInstance); }
const UNormalizer2* Nfd() { return Instance(unorm2_getNFDInstance); }
const UNormalizer2* Nfkc() { return Instance(unorm2_getNFKCInstance); }

std::u32string IcuNormalized(const UNormalizer2* normalizer, const std::u32string& text) {
  const std::u16string in = ToUtf16(text);
  UChar out[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(in.data()),
                                          static_cast<int32_t>(in.size()), out, 256, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  return ToUtf32(out, length);
}

// One level of decomposition by the normalizer's mapping kind; empty for none.
std::u32string IcuRawDecomposition(const UNormalizer2* normalizer, UChar32 c) {
  UChar out[32];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unorm2_getRawDecomposition(normalizer, c, out, 32, &status);
  return length < 0 ? std::u32string() : ToUtf32(out, length);
}

std::u32string IcuNodeMapping(UChar32 c) {
  const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
  std::u32string widened(1, static_cast<char32_t>(c));
  if (type == U_DT_WIDE || type == U_DT_NARROW) widened = IcuRawDecomposition(Nfkc(), c);
  const std::u16string in = ToUtf16(widened);
  UChar out[32];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strFoldCase(out, 32, reinterpret_cast<const UChar*>(in.data()),
                                       static_cast<int32_t>(in.size()), U_FOLD_CASE_DEFAULT, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  return ToUtf32(out, length);
}

bool IcuIsSpace(UChar32 c) {
  const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
  return type != U_DT_NONE && type != U_DT_CANONICAL && IcuRawDecomposition(Nfkc(), c) == U" ";
}

// The derivation of the character classes, from ICU's properties.
QelUint IcuClass(UChar32 c) {
  struct Exception {
    UChar32 first, last;
    QelUint value;
  };
  static const Exception exceptions[] = {
      {0x00DF, 0x00DF, QEL_STRINGPREPCLASS_Valid},      {0x03C2, 0x03C2, QEL_STRINGPREPCLASS_Valid},
      {0x06FD, 0x06FE, QEL_STRINGPREPCLASS_Valid},      {0x0F0B, 0x0F0B, QEL_STRINGPREPCLASS_Valid},
      {0x3007, 0x3007, QEL_STRINGPREPCLASS_Valid},      {0x00B7, 0x00B7, QEL_STRINGPREPCLASS_Contextual},
      {0x0375, 0x0375, QEL_STRINGPREPCLASS_Contextual}, {0x05F3, 0x05F4, QEL_STRINGPREPCLASS_Contextual},
      {0x30FB, 0x30FB, QEL_STRINGPREPCLASS_Contextual}, {0x0660, 0x0669, QEL_STRINGPREPCLASS_Contextual},
      {0x06F0, 0x06F9, QEL_STRINGPREPCLASS_Contextual}, {0x0640, 0x0640, QEL_STRINGPREPCLASS_Disallowed},
      {0x07FA, 0x07FA, QEL_STRINGPREPCLASS_Disallowed}, {0x302E, 0x302F, QEL_STRINGPREPCLASS_Disallowed},
      {0x3031, 0x3035, QEL_STRINGPREPCLASS_Disallowed}, {0x303B, 0x303B, QEL_STRINGPREPCLASS_Disallowed},
  };
  for (const Exception& e : exceptions) {
    if (c >= e.first && c <= e.last) return e.value;
  }
  const int type = u_charType(c);
  const bool noncharacter = u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT);
  if (type == U_UNASSIGNED && !noncharacter) return QEL_STRINGPREPCLASS_Disallowed;
  if (c >= 0x21 && c <= 0x7E) return QEL_STRINGPREPCLASS_Valid;
  if (u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return QEL_STRINGPREPCLASS_Contextual;
  const int syllableType = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (syllableType == U_HST_LEADING_JAMO || syllableType == U_HST_VOWEL_JAMO || syllableType == U_HST_TRAILING_JAMO ||
      u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || noncharacter || type == U_CONTROL_CHAR) {
    return QEL_STRINGPREPCLASS_Disallowed;
  }
  if (!IsSurrogate(c) && IcuNormalized(Nfkc(), std::u32string(1, static_cast<char32_t>(c))) != std::u32string(1, c)) {
    return QEL_STRINGPREPCLASS_FreeForm;
  }
  switch (type) {
    case U_LOWERCASE_LETTER:
    case U_UPPERCASE_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_MODIFIER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK: return QEL_STRINGPREPCLASS_Valid;
    case U_TITLECASE_LETTER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_ENCLOSING_MARK:
    case U_SPACE_SEPARATOR:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION: return QEL_STRINGPREPCLASS_FreeForm;
    default: return QEL_STRINGPREPCLASS_Disallowed;
  }
}

QelUint IcuJoiningType(UChar32 c) {
  switch (u_getIntPropertyValue(c, UCHAR_JOINING_TYPE)) {
    case U_JT_JOIN_CAUSING: return QEL_STRINGPREPJOINING_C;
    case U_JT_DUAL_JOINING: return QEL_STRINGPREPJOINING_D;
    case U_JT_LEFT_JOINING: return QEL_STRINGPREPJOINING_L;
    case U_JT_RIGHT_JOINING: return QEL_STRINGPREPJOINING_R;
    case U_JT_TRANSPARENT: return QEL_STRINGPREPJOINING_T;
    default: return QEL_STRINGPREPJOINING_U;
  }
}

// The scripts the contextual rules test, in ICU's codes and ours.
struct ScriptPair {
  UScriptCode icu;
  QelUint ours;
};
constexpr ScriptPair kTestedScripts[] = {{USCRIPT_GREEK, QEL_STRINGPREPSCRIPT_Greek},
                                         {USCRIPT_HEBREW, QEL_STRINGPREPSCRIPT_Hebrew},
                                         {USCRIPT_HIRAGANA, QEL_STRINGPREPSCRIPT_Hiragana},
                                         {USCRIPT_KATAKANA, QEL_STRINGPREPSCRIPT_Katakana},
                                         {USCRIPT_HAN, QEL_STRINGPREPSCRIPT_Han}};

std::u32string Mapping(UChar32 c) {
  const QelInt* mapping = QelStringPrepGetMapping(c);
  return mapping != nullptr ? std::u32string(reinterpret_cast<const char32_t*>(mapping))
                            : std::u32string(1, static_cast<char32_t>(c));
}

std::u32string Decomposition(UChar32 c) {
  const QelInt* decomposition = QelStringPrepGetDecomposition(c);
  return decomposition != nullptr ? std::u32string(reinterpret_cast<const char32_t*>(decomposition)) : std::u32string();
}

// Collects disagreements and reports the first few.
class Disagreements {
 public:
  void Add(UChar32 c, const char* what) {
    if (++count_ <= 20) text_ += Hex(std::u32string(1, static_cast<char32_t>(c))) + " " + what + "\n";
  }
  ~Disagreements() { EXPECT_EQ(count_, 0u) << text_; }

 private:
  std::size_t count_ = 0;
  std::string text_;
};

TEST(QelStringPrepOracle, EveryTableAgreesWithIcuOnUnicode7) {
  Disagreements disagreements;
  for (UChar32 c = 0; c < kCodePoints; ++c) {
    if (!InUnicode7(c)) continue;
    const bool syllable = c >= 0xAC00 && c <= 0xD7A3;
    if (QelStringPrepGetCombiningClass(c) != u_getCombiningClass(c)) disagreements.Add(c, "combining class");
    const int icuQuickCheck = u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK);
    const QelUint quickCheck = icuQuickCheck == UNORM_NO      ? QEL_STRINGPREPQUICKCHECK_No
                               : icuQuickCheck == UNORM_MAYBE ? QEL_STRINGPREPQUICKCHECK_Maybe
                                                              : QEL_STRINGPREPQUICKCHECK_Yes;
    if (QelStringPrepGetQuickCheck(c) != quickCheck) disagreements.Add(c, "quick check");
    if (!syllable && Decomposition(c) != IcuRawDecomposition(Nfc(), c)) disagreements.Add(c, "decomposition");
    if (!IsSurrogate(c) && Mapping(c) != IcuNodeMapping(c)) disagreements.Add(c, "localpart mapping");
    if (QelStringPrepIsSpace(c) != IcuIsSpace(c)) disagreements.Add(c, "space");
    if (QelStringPrepGetClass(c) != IcuClass(c)) disagreements.Add(c, "class");
    if (c < 0x10C00 && QelStringPrepGetJoiningType(c) != IcuJoiningType(c)) disagreements.Add(c, "joining type");
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    for (const ScriptPair& pair : kTestedScripts) {
      if ((script == pair.icu) != (QelStringPrepGetScript(c) == pair.ours)) disagreements.Add(c, "script");
    }
  }
}

TEST(QelStringPrepOracle, PrimaryCompositesAreIcus) {
  Disagreements disagreements;
  for (UChar32 c = 0; c < kCodePoints; ++c) {
    if (!InUnicode7(c) || (c >= 0xAC00 && c <= 0xD7A3)) continue;
    const std::u32string parts = Decomposition(c);
    if (parts.size() != 2) continue;
    const UChar32 icu = unorm2_composePair(Nfc(), parts[0], parts[1]);
    const QelInt ours = QelStringPrepGetComposite(parts[0], parts[1]);
    if (ours != (icu < 0 ? 0 : icu)) disagreements.Add(c, "composite");
    if (ours != 0 &&
        (QelStringPrepGetCompositionIndex(parts[0]) <= 0 || QelStringPrepGetCompositionIndex(parts[1]) >= 0)) {
      disagreements.Add(c, "composition index");
    }
  }
}

TEST(QelStringPrepOracle, CodePointsAssignedLaterReadAsUnassigned) {
  Disagreements disagreements;
  for (UChar32 c = 0; c < kCodePoints; ++c) {
    if (InUnicode7(c)) continue;
    if (QelStringPrepGetCombiningClass(c) != 0 || QelStringPrepGetQuickCheck(c) != QEL_STRINGPREPQUICKCHECK_Yes ||
        QelStringPrepGetDecomposition(c) != nullptr || QelStringPrepGetMapping(c) != nullptr ||
        QelStringPrepGetCompositionIndex(c) != 0 || QelStringPrepGetClass(c) != QEL_STRINGPREPCLASS_Disallowed ||
        QelStringPrepGetJoiningType(c) != QEL_STRINGPREPJOINING_U ||
        QelStringPrepGetScript(c) != QEL_STRINGPREPSCRIPT_Unknown) {
      disagreements.Add(c, "not unassigned");
    }
  }
}

std::u32string Ours(QelBool (*operation)(QelWideString*, const QelWideString*), const std::u32string& text) {
  CountingAllocator allocator;
  WideText in(allocator, text);
  WideText out(allocator, U"");
  EXPECT_TRUE(operation(&out.s, &in.s));
  return out.text();
}

TEST(QelStringPrepOracle, EveryCodePointNormalizesAsInIcu) {
  Disagreements disagreements;
  for (UChar32 c = 0; c < kCodePoints; ++c) {
    const int type = u_charType(c);
    if (!InUnicode7(c) || type == U_UNASSIGNED || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR) continue;
    const std::u32string text(1, static_cast<char32_t>(c));
    if (Ours(QelStringPrepNormalize, text) != IcuNormalized(Nfc(), text)) disagreements.Add(c, "NFC");
    if (Ours(QelStringPrepDecompose, text) != IcuNormalized(Nfd(), text)) disagreements.Add(c, "NFD");
  }
}

// Random text from the characters that take part in normalization.
TEST(QelStringPrepOracle, RandomTextNormalizesAsInIcu) {
  std::vector<char32_t> pool = {'a', 'e', 'A', 0x3B1, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01};
  for (UChar32 c = 0; c < 0x30000; ++c) {
    if (!InUnicode7(c) || IsSurrogate(c)) continue;
    if (QelStringPrepGetCombiningClass(c) != 0 || QelStringPrepGetQuickCheck(c) != QEL_STRINGPREPQUICKCHECK_Yes ||
        QelStringPrepGetCompositionIndex(c) != 0 || QelStringPrepGetDecomposition(c) != nullptr) {
      pool.push_back(static_cast<char32_t>(c));
    }
  }
  std::mt19937 random(7105);
  for (int round = 0; round < 20000; ++round) {
    std::u32string text;
    for (std::size_t n = random() % 12; n > 0; --n) text += pool[random() % pool.size()];
    const std::u32string composed = Ours(QelStringPrepNormalize, text);
    ASSERT_EQ(composed, IcuNormalized(Nfc(), text)) << Hex(text);
    ASSERT_EQ(Ours(QelStringPrepDecompose, text), IcuNormalized(Nfd(), text)) << Hex(text);
    ASSERT_EQ(Ours(QelStringPrepNormalize, composed), composed) << Hex(text);
    CountingAllocator allocator;
    WideText in(allocator, text);
    const QelUint answer = QelStringPrepQuickCheck(&in.s);
    if (answer == QEL_STRINGPREPQUICKCHECK_Yes) {
      ASSERT_EQ(composed, text) << Hex(text);
    } else if (answer == QEL_STRINGPREPQUICKCHECK_No) {
      ASSERT_NE(composed, text) << Hex(text);
    }
  }
}

}  // namespace
