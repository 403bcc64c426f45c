#include "Support/QelTestAllocators.h"
#include "Xml/QelStringPrep.h"
#include "Xml/Tests/QelStringPrepTestText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::WideText;

using Operation = QelBool (*)(QelWideString*, const QelWideString*);

std::u32string Applied(Operation operation, const std::u32string& input) {
  CountingAllocator allocator;
  WideText in(allocator, input);
  WideText out(allocator, U"left over");
  EXPECT_TRUE(operation(&out.s, &in.s));
  return out.text();
}

struct MapCase {
  std::u32string input;
  std::u32string expected;
};

TEST(QelStringPrep, NodeMapWidthMapsAndCaseFolds) {
  const MapCase cases[] = {
      {U"Ｊｕｌｉｅｔ", U"juliet"},
      {U"Straße", U"strasse"},
      {U"\u0130", U"i\u0307"},
      {U"\uFB01", U"fi"},
      {U"\u3000", U" "},
      {U"\u2160", U"\u2170"},
      {U"\uFF21", U"a"},
      {U"\uFF76", U"\u30AB"},  // halfwidth katakana
      {U"\u0390", U"\u03B9\u0308\u0301"},
      {U"juliet@example", U"juliet@example"},
      {U"", U""},
      // Assigned after Unicode 7.0: read as unassigned, so not folded.
      {U"\u13F8\uAB70", U"\u13F8\uAB70"},
      {std::u32string{char32_t(0x110000), char32_t(-1)}, std::u32string{char32_t(0x110000), char32_t(-1)}},
  };
  for (const MapCase& c : cases) {
    EXPECT_EQ(Applied(QelStringPrepNodeMap, c.input), c.expected) << qel::test::Hex(c.input);
  }
}

TEST(QelStringPrep, ResourceMapMakesTheSpaceTablesSpacesPlain) {
  const MapCase cases[] = {
      {U"\u00A0x", U" x"},
      {U"\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A", U"         "},
      {U"a\u202Fb\u205Fc\u3000", U"a b c "},
      {U"\u1680", U"\u1680"},              // a space without compatibility decomposition
      {U"\u2000\u2001", U"\u2000\u2001"},  // canonically equal to U+2002 and U+2003, not in the table
      {U"Ｘ\u200B", U"Ｘ\u200B"},
  };
  for (const MapCase& c : cases) {
    EXPECT_EQ(Applied(QelStringPrepResourceMap, c.input), c.expected) << qel::test::Hex(c.input);
  }
}

TEST(QelStringPrep, NormalizeComposesCanonically) {
  const MapCase cases[] = {
      {U"e\u0301", U"\u00E9"},
      {U"\u212B", U"\u00C5"},
      {U"\u1E0A\u0323", U"\u1E0C\u0307"},  // reordering, then composition
      {U"\u1100\u1161\u11A8", U"\uAC01"},
      {U"\uAC00\u11A8", U"\uAC01"},
      {U"\uAC00\u11C3\u0301", U"\uAC00\u11C3\u0301"},  // U+11C3 is no trailing jamo of the algorithm
      {U"\uAC01\u11A8", U"\uAC01\u11A8"},              // a syllable with trailing jamo takes no other
      {U"a\u0302\u0301", U"\u1EA5"},                   // the composite composes further
      {U"A\u0301\u0301", U"\u00C1\u0301"},             // the second acute is blocked by the first
      {U"a\u0316\u0301", U"\u00E1\u0316"},             // a lower class between does not block
      {U"\u0301a\u0301", U"\u0301\u00E1"},             // text may start with a non-starter
      {U"\u0958", U"\u0915\u093C"},                    // excluded from composition
      {U"\u2126", U"\u03A9"},                          // singleton
      {U"\u1F82", U"\u1F82"},
      {U"\u03B1\u0345\u0313\u0300", U"\u1F82"},
      {U"\U00011099\U000110BA", U"\U0001109A"},
      {U"juliet", U"juliet"},
      {U"", U""},
  };
  for (const MapCase& c : cases) {
    EXPECT_EQ(Applied(QelStringPrepNormalize, c.input), c.expected) << qel::test::Hex(c.input);
  }
}

TEST(QelStringPrep, DecomposeIsFullAndCanonicallyOrdered) {
  const MapCase cases[] = {
      {U"\u00C5", U"A\u030A"},
      {U"\uAC01", U"\u1100\u1161\u11A8"},
      {U"\u1E0A\u0323", U"D\u0323\u0307"},
      {U"\u1F82", U"\u03B1\u0313\u0300\u0345"},
      {U"\u0301\u0316", U"\u0316\u0301"},
      {U"q", U"q"},
  };
  for (const MapCase& c : cases) {
    EXPECT_EQ(Applied(QelStringPrepDecompose, c.input), c.expected) << qel::test::Hex(c.input);
  }
}

TEST(QelStringPrep, QuickCheckAnswersYesMaybeOrNo) {
  struct Case {
    std::u32string text;
    QelUint expected;
  };
  const Case cases[] = {
      {U"juliet", QEL_STRINGPREPQUICKCHECK_Yes},         {U"", QEL_STRINGPREPQUICKCHECK_Yes},
      {U"\u00E9\u0316", QEL_STRINGPREPQUICKCHECK_Yes},   {U"e\u0301", QEL_STRINGPREPQUICKCHECK_Maybe},
      {U"\u1100\u1161", QEL_STRINGPREPQUICKCHECK_Maybe}, {U"\u212B", QEL_STRINGPREPQUICKCHECK_No},
      {U"e\u0301\u0316", QEL_STRINGPREPQUICKCHECK_No},  // out of canonical order
  };
  for (const Case& c : cases) {
    CountingAllocator allocator;
    WideText text(allocator, c.text);
    EXPECT_EQ(QelStringPrepQuickCheck(&text.s), c.expected) << qel::test::Hex(c.text);
  }
}

TEST(QelStringPrep, OutputMayBeTheInput) {
  const std::u32string input = U"Ｊｕｌｉｅｔ\u00A0e\u0301\u1E0A\u0323\uAC01";
  for (Operation operation :
       {QelStringPrepNodeMap, QelStringPrepResourceMap, QelStringPrepNormalize, QelStringPrepDecompose}) {
    CountingAllocator allocator;
    WideText text(allocator, input);
    EXPECT_TRUE(operation(&text.s, &text.s));
    EXPECT_EQ(text.text(), Applied(operation, input));
  }
}

TEST(QelStringPrep, RefusedMemoryFailsAndEmptiesTheOutput) {
  const std::u32string input = U"Ｊｕｌｉｅｔ\u00A0e\u0301\u1E0A\u0323\uAC01\uFB03";
  CountingAllocator inputAllocator;
  WideText separateInput(inputAllocator, input);
  for (Operation operation :
       {QelStringPrepNodeMap, QelStringPrepResourceMap, QelStringPrepNormalize, QelStringPrepDecompose}) {
    const std::u32string expected = Applied(operation, input);
    for (bool inPlace : {false, true}) {
      const std::size_t refusals = ForEachRefusal([&](auto& allocator) {
        WideText out(allocator, inPlace ? input : U"left over");
        if (!out.constructed) return;
        const bool done = operation(&out.s, inPlace ? &out.s : &separateInput.s);
        EXPECT_EQ(out.text(), done ? expected : U"");
      });
      EXPECT_GE(refusals, 1u);
    }
  }
}

TEST(QelStringPrep, ClassChecksApplyTheContextualRules) {
  struct Case {
    std::u32string text;
    bool node;
    bool resource;
  };
  const Case cases[] = {
      {U"juliet", true, true},
      {U"jul:iet", false, false},  // forbidden in a localpart
      {U"o'hara", false, false},
      {U"a\"b&c/d<e>f@g", false, false},
      {U"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", true, true},
      {U"", true, true},
      {U" ", false, true},
      {U"\u007F", false, false},
      {U"\u00BC", false, true},  // compatibility characters are free-form only
      {U"\u03A3", true, true},
      {U"l\u00B7l", true, true},
      {U"a\u00B7l", false, false},
      {U"l\u00B7", false, false},  // a missing neighbour meets no rule
      {U"\u0628\u200C\u0628", true, true},
      {U"\u0628\u064B\u200C\u0628", true, true},  // the mark is transparent
      {U"\u0628\u200C\u064B", false, false},
      {U"\u0627\u200C\u0628", false, false},  // alef joins on the right only
      {U"\u200C\u0628", false, false},
      {U"\u0915\u094D\u200C", true, true},  // after a virama
      {U"\u0915\u094D\u200D", true, true},
      {U"a\u200D", false, false},
      {U"\u0660\u0661", true, true},
      {U"\u0660\u06F1", false, false},
      {U"\u06F1\u06F2", true, true},
      {U"\u0375\u03B1", true, true},
      {U"\u0375a", false, false},
      {U"\u05D0\u05F3", true, true},
      {U"a\u05F4", false, false},
      {U"\u30FB\u30A2", true, true},
      {U"a\u30FB\u6F22", true, true},
      {U"\u30FB", false, false},
      {U"\u13F8", false, false},  // assigned after Unicode 7.0
      {U"\U0002FA80", false, false},
      {U"\U000E0001", false, false},
      {std::u32string(1, char32_t(-5)), false, false},
  };
  for (const Case& c : cases) {
    CountingAllocator allocator;
    WideText text(allocator, c.text);
    EXPECT_EQ(QelStringPrepNodeCheck(&text.s, QelStringPrepLocalpartForbidden), c.node) << qel::test::Hex(c.text);
    EXPECT_EQ(QelStringPrepResourceCheck(&text.s, QelStringPrepLocalpartForbidden), c.resource)
        << qel::test::Hex(c.text);
  }
}

TEST(QelStringPrep, ForbiddenSetIsOptionalAndCoversOnlyAscii) {
  CountingAllocator allocator;
  WideText text(allocator, U"jul:iet@example");
  EXPECT_TRUE(QelStringPrepNodeCheck(&text.s, nullptr));
  EXPECT_FALSE(QelStringPrepNodeCheck(&text.s, QelStringPrepLocalpartForbidden));
  const QelUint64 allBits[2] = {~QelUint64{0}, ~QelUint64{0}};
  WideText greek(allocator, U"\u03C3\u03C4");
  EXPECT_TRUE(QelStringPrepResourceCheck(&greek.s, allBits));
}

TEST(QelStringPrep, LookupsAnswerTheirTables) {
  EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(QelStringPrepGetMapping(0xDF))), U"ss");
  EXPECT_EQ(QelStringPrepGetMapping('a'), nullptr);
  EXPECT_EQ(QelStringPrepGetCombiningClass(0x0301), 230u);
  EXPECT_EQ(QelStringPrepGetCombiningClass(0x094D), 9u);
  EXPECT_EQ(QelStringPrepGetQuickCheck(0x0301), QEL_STRINGPREPQUICKCHECK_Maybe);
  EXPECT_EQ(QelStringPrepGetQuickCheck(0x0340), QEL_STRINGPREPQUICKCHECK_No);
  EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(QelStringPrepGetDecomposition(0x1E0C))), U"D\u0323");
  EXPECT_EQ(QelStringPrepGetDecomposition(0xAC00), nullptr);
  EXPECT_GT(QelStringPrepGetCompositionIndex('A'), 0);
  EXPECT_LT(QelStringPrepGetCompositionIndex(0x0301), 0);
  EXPECT_EQ(QelStringPrepGetCompositionIndex('q'), 0);
  EXPECT_EQ(QelStringPrepGetComposite('A', 0x0301), 0xC1);
  EXPECT_EQ(QelStringPrepGetComposite(0x0301, 'A'), 0);
  EXPECT_EQ(QelStringPrepGetComposite(0x0915, 0x093C), 0);  // excluded
  EXPECT_EQ(QelStringPrepGetComposite(0x1100, 0x1161), 0);  // Hangul is not in the table
  EXPECT_TRUE(QelStringPrepIsSpace(0x3000));
  EXPECT_FALSE(QelStringPrepIsSpace(' '));
  EXPECT_EQ(QelStringPrepGetClass('a'), QEL_STRINGPREPCLASS_Valid);
  EXPECT_EQ(QelStringPrepGetClass(' '), QEL_STRINGPREPCLASS_FreeForm);
  EXPECT_EQ(QelStringPrepGetClass(0x00DF), QEL_STRINGPREPCLASS_Valid);
  EXPECT_EQ(QelStringPrepGetClass(0x0640), QEL_STRINGPREPCLASS_Disallowed);
  EXPECT_EQ(QelStringPrepGetClass(0x200D), QEL_STRINGPREPCLASS_Contextual);
  EXPECT_EQ(QelStringPrepGetClass(0x1100), QEL_STRINGPREPCLASS_Disallowed);  // old Hangul jamo
  EXPECT_EQ(QelStringPrepGetJoiningType(0x0628), QEL_STRINGPREPJOINING_D);
  EXPECT_EQ(QelStringPrepGetJoiningType(0x0627), QEL_STRINGPREPJOINING_R);
  EXPECT_EQ(QelStringPrepGetJoiningType(0x064B), QEL_STRINGPREPJOINING_T);
  EXPECT_EQ(QelStringPrepGetJoiningType(0x200D), QEL_STRINGPREPJOINING_C);
  EXPECT_EQ(QelStringPrepGetJoiningType(0x0301), QEL_STRINGPREPJOINING_T);  // unlisted mark
  EXPECT_EQ(QelStringPrepGetScript(0x03B1), QEL_STRINGPREPSCRIPT_Greek);
  EXPECT_EQ(QelStringPrepGetScript(0x05D0), QEL_STRINGPREPSCRIPT_Hebrew);
  EXPECT_EQ(QelStringPrepGetScript(0x3042), QEL_STRINGPREPSCRIPT_Hiragana);
  EXPECT_EQ(QelStringPrepGetScript(0x30A2), QEL_STRINGPREPSCRIPT_Katakana);
  EXPECT_EQ(QelStringPrepGetScript(0x2A6D6), QEL_STRINGPREPSCRIPT_Han);
  EXPECT_EQ(QelStringPrepGetScript(0x30FB), QEL_STRINGPREPSCRIPT_Common);
}

TEST(QelStringPrep, LookupsOutsideTheTablesGiveDefaults) {
  for (QelInt c : {-1, INT_MIN, 0x110000, INT_MAX, 0xE0200, 0x2FA80}) {
    EXPECT_EQ(QelStringPrepGetMapping(c), nullptr) << c;
    EXPECT_EQ(QelStringPrepGetCombiningClass(c), 0u) << c;
    EXPECT_EQ(QelStringPrepGetQuickCheck(c), QEL_STRINGPREPQUICKCHECK_Yes) << c;
    EXPECT_EQ(QelStringPrepGetDecomposition(c), nullptr) << c;
    EXPECT_EQ(QelStringPrepGetCompositionIndex(c), 0) << c;
    EXPECT_FALSE(QelStringPrepIsSpace(c)) << c;
    EXPECT_EQ(QelStringPrepGetClass(c), QEL_STRINGPREPCLASS_Disallowed) << c;
    EXPECT_EQ(QelStringPrepGetJoiningType(c), QEL_STRINGPREPJOINING_U) << c;
    EXPECT_EQ(QelStringPrepGetScript(c), QEL_STRINGPREPSCRIPT_Unknown) << c;
    QelInt jamo[4];
    EXPECT_EQ(QelStringPrepDecomposeHangul(c, jamo), nullptr) << c;
    EXPECT_EQ(QelStringPrepComposeHangul(c, 0x1161), 0) << c;
  }
  // The joining table ends before U+10C00: marks beyond it read as U.
  EXPECT_EQ(QelStringPrepGetJoiningType(0x11001), QEL_STRINGPREPJOINING_U);
}

TEST(QelStringPrep, HangulHelpersWorkByArithmetic) {
  struct Case {
    QelInt syllable;
    std::u32string jamo;
  };
  const Case cases[] = {
      {0xAC00, U"\u1100\u1161"},
      {0xAC01, U"\u1100\u1161\u11A8"},
      {0xD7A3, U"\u1112\u1175\u11C2"},
  };
  for (const Case& c : cases) {
    QelInt jamo[4] = {-1, -1, -1, -1};
    ASSERT_EQ(QelStringPrepDecomposeHangul(c.syllable, jamo), jamo);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(jamo)), c.jamo);
  }
  QelInt jamo[4];
  EXPECT_EQ(QelStringPrepDecomposeHangul(0xABFF, jamo), nullptr);
  EXPECT_EQ(QelStringPrepDecomposeHangul(0xD7A4, jamo), nullptr);

  EXPECT_EQ(QelStringPrepComposeHangul(0x1100, 0x1161), 0xAC00);
  EXPECT_EQ(QelStringPrepComposeHangul(0x1112, 0x1175), 0xD788);
  EXPECT_EQ(QelStringPrepComposeHangul(0xAC00, 0x11A8), 0xAC01);
  EXPECT_EQ(QelStringPrepComposeHangul(0xD788, 0x11C2), 0xD7A3);
  EXPECT_EQ(QelStringPrepComposeHangul(0xAC00, 0x11A7), 0);  // the trailing base itself
  EXPECT_EQ(QelStringPrepComposeHangul(0xAC00, 0x11C3), 0);
  EXPECT_EQ(QelStringPrepComposeHangul(0xAC01, 0x11A8), 0);
  EXPECT_EQ(QelStringPrepComposeHangul(0x1113, 0x1161), 0);
  EXPECT_EQ(QelStringPrepComposeHangul(0x1100, 0x1176), 0);
}

}  // namespace
