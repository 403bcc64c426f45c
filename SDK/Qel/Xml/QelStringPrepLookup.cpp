// The table look-ups and Hangul helpers as public functions.
#include "Xml/Private/QelStringPrepHangul.h"
#include "Xml/Private/QelStringPrepTables.h"
#include "Xml/QelStringPrep.h"

using namespace qel::stringprep;

namespace {

constexpr QelUint64 Bit(QelUint c) { return QelUint64{1} << (c % 64); }

}  // namespace

const QelUint64 QelStringPrepLocalpartForbidden[2] = {
    Bit('"') | Bit('&') | Bit('\'') | Bit('/') | Bit(':') | Bit('<') | Bit('>'),
    Bit('@'),
};

const QelInt* QelStringPrepGetMapping(QelInt codePoint) { return Mapping(codePoint); }

QelUint QelStringPrepGetCombiningClass(QelInt codePoint) { return CombiningClass(codePoint); }

QelUint QelStringPrepGetQuickCheck(QelInt codePoint) { return QuickCheck(codePoint); }

const QelInt* QelStringPrepGetDecomposition(QelInt codePoint) { return Decomposition(codePoint); }

QelInt16 QelStringPrepGetCompositionIndex(QelInt codePoint) { return CompositionIndex(codePoint); }

QelInt QelStringPrepGetComposite(QelInt first, QelInt second) { return Composite(first, second); }

QelBool QelStringPrepIsSpace(QelInt codePoint) { return IsSpace(codePoint); }

QelUint QelStringPrepGetClass(QelInt codePoint) { return Class(codePoint); }

QelUint QelStringPrepGetJoiningType(QelInt codePoint) { return JoiningType(codePoint); }

QelUint QelStringPrepGetScript(QelInt codePoint) { return Script(codePoint); }

QelInt* QelStringPrepDecomposeHangul(QelInt codePoint, QelInt output[4]) {
  const int count = DecomposeHangul(codePoint, output);
  if (count == 0) return nullptr;
  output[count] = 0;
  return output;
}

QelInt QelStringPrepComposeHangul(QelInt first, QelInt second) { return ComposeHangul(first, second); }
