// Preparation of XMPP address parts for comparison and checking: the mapping
// of a localpart (width mapping and case folding), the mapping of a
// resourcepart (non-ASCII spaces to U+0020), normalization form C, and the
// identifier and free-form class checks with their contextual rules. The
// tables hold Unicode 7.0; code points assigned later read as unassigned.
//
// Operations that produce a string take an output and an input, which may be
// the same string. They return false only when the output cannot grow, and
// leave the output empty then.
#pragma once

#include "Types/QelTypes.h"
#include "Utils/QelWideString.h"
#include "Xml/QelStringPrepScripts.h"

// Quick-check answers for normalization form C.
enum : QelUint {
  QEL_STRINGPREPQUICKCHECK_Yes = 0,
  QEL_STRINGPREPQUICKCHECK_Maybe = 1,
  QEL_STRINGPREPQUICKCHECK_No = 2
};

// Character classes: valid everywhere, valid in free-form text only, valid
// where a contextual rule holds.
enum : QelUint {
  QEL_STRINGPREPCLASS_Disallowed = 0,
  QEL_STRINGPREPCLASS_Valid = 1,
  QEL_STRINGPREPCLASS_FreeForm = 2,
  QEL_STRINGPREPCLASS_Contextual = 3
};

// Joining types of cursive scripts: non-joining, join-causing, dual, left,
// right, transparent.
enum : QelUint {
  QEL_STRINGPREPJOINING_U = 0,
  QEL_STRINGPREPJOINING_C = 1,
  QEL_STRINGPREPJOINING_D = 2,
  QEL_STRINGPREPJOINING_L = 3,
  QEL_STRINGPREPJOINING_R = 4,
  QEL_STRINGPREPJOINING_T = 5
};

// The characters a localpart may not hold beside the class rules, as a bit
// set over code points 0 to 127 for the checks: " & ' / : < > @.
extern const QelUint64 QelStringPrepLocalpartForbidden[2];

// Localpart mapping: each code point replaced by its width-mapped case
// folding ("Ｊｕｌｉｅｔ" -> "juliet", "ß" -> "ss").
QelBool QelStringPrepNodeMap(QelWideString* output, const QelWideString* input);
// Resourcepart mapping: the non-ASCII spaces of the space table to U+0020.
QelBool QelStringPrepResourceMap(QelWideString* output, const QelWideString* input);
// Normalization form C.
QelBool QelStringPrepNormalize(QelWideString* output, const QelWideString* input);
// Whether the string is in normalization form C: Yes, Maybe or No.
QelUint QelStringPrepQuickCheck(const QelWideString* string);
// The full canonical decomposition, in canonical order.
QelBool QelStringPrepDecompose(QelWideString* output, const QelWideString* input);

// Class checks of every code point, with the contextual rules. `forbidden`
// (two words, bit c of word c / 64) refuses further ASCII characters; null
// refuses none. The identifier check takes valid characters only, the
// free-form check free-form ones too.
QelBool QelStringPrepNodeCheck(const QelWideString* string, const QelUint64* forbidden);
QelBool QelStringPrepResourceCheck(const QelWideString* string, const QelUint64* forbidden);

// Table look-ups. Code points outside a table (negative ones included) get
// the defaults: no mapping, class 0, quick check Yes, no decomposition, no
// composition, not a space, disallowed, joining type U, script Unknown.
const QelInt* QelStringPrepGetMapping(QelInt codePoint);
QelUint QelStringPrepGetCombiningClass(QelInt codePoint);
QelUint QelStringPrepGetQuickCheck(QelInt codePoint);
// One level of canonical decomposition; Hangul syllables have none here.
const QelInt* QelStringPrepGetDecomposition(QelInt codePoint);
// n > 0: the character starts primary composites of row n - 1; n < 0: it
// ends primary composites in column ~n; 0: neither.
QelInt16 QelStringPrepGetCompositionIndex(QelInt codePoint);
// The primary composite of the pair from the composition table (Hangul
// aside), 0 when there is none.
QelInt QelStringPrepGetComposite(QelInt first, QelInt second);
QelBool QelStringPrepIsSpace(QelInt codePoint);
QelUint QelStringPrepGetClass(QelInt codePoint);
QelUint QelStringPrepGetJoiningType(QelInt codePoint);
QelUint QelStringPrepGetScript(QelInt codePoint);

// Hangul syllables by arithmetic. Decompose writes L, V and, when present,
// T, then 0, and returns output; null for a code point that is no syllable.
QelInt* QelStringPrepDecomposeHangul(QelInt codePoint, QelInt output[4]);
// The syllable of L + V or LV + T, 0 for any other pair.
QelInt QelStringPrepComposeHangul(QelInt first, QelInt second);
