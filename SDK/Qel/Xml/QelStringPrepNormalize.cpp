// Normalization form C: a quick check lets text that is already normalized
// through as a copy; other text is fully decomposed, put in canonical order
// and composed again.
#include "Xml/Private/QelStringPrepHangul.h"
#include "Xml/Private/QelStringPrepOutput.h"
#include "Xml/Private/QelStringPrepTables.h"
#include "Xml/QelStringPrep.h"

namespace {

using namespace qel::stringprep;

const QelInt* UnitsOf(const QelWideString* string) { return string->length != 0 ? string->buffer : nullptr; }

QelUint QuickCheckUnits(const QelInt* units, QelSizeT length) {
  QelUint answer = QEL_STRINGPREPQUICKCHECK_Yes;
  QelUint previousClass = 0;
  for (QelSizeT i = 0; i < length; ++i) {
    const QelUint combiningClass = CombiningClass(units[i]);
    if (combiningClass != 0 && combiningClass < previousClass) return QEL_STRINGPREPQUICKCHECK_No;
    const QelUint value = QuickCheck(units[i]);
    if (value == QEL_STRINGPREPQUICKCHECK_No) return QEL_STRINGPREPQUICKCHECK_No;
    if (value == QEL_STRINGPREPQUICKCHECK_Maybe) answer = QEL_STRINGPREPQUICKCHECK_Maybe;
    previousClass = combiningClass;
  }
  return answer;
}

// Appends the full canonical decomposition of c. The table holds one level;
// the recursion depth is that of the data (at most four).
bool PutDecomposed(Output& out, QelInt c) {
  QelInt jamo[3];
  const int count = DecomposeHangul(c, jamo);
  if (count != 0) {
    for (int i = 0; i < count; ++i) {
      if (!out.Put(jamo[i])) return false;
    }
    return true;
  }
  const QelInt* parts = Decomposition(c);
  if (parts == nullptr) return out.Put(c);
  for (; *parts != 0; ++parts) {
    if (!PutDecomposed(out, *parts)) return false;
  }
  return true;
}

bool PutDecomposition(Output& out, const QelWideString* input) {
  const QelInt* units = UnitsOf(input);
  if (!out.Reserve(input->length)) return false;
  for (QelSizeT i = 0; i < input->length; ++i) {
    if (!PutDecomposed(out, units[i])) return false;
  }
  return true;
}

// Sorts every run of non-starters by combining class, keeping the order of
// equal classes.
void OrderCanonically(QelInt* units, QelSizeT length) {
  for (QelSizeT i = 1; i < length; ++i) {
    const QelInt c = units[i];
    const QelUint combiningClass = CombiningClass(c);
    if (combiningClass == 0) continue;
    QelSizeT j = i;
    for (; j > 0 && CombiningClass(units[j - 1]) > combiningClass; --j) units[j] = units[j - 1];
    units[j] = c;
  }
}

QelInt ComposePair(QelInt first, QelInt second) {
  const QelInt composite = Composite(first, second);
  return composite != 0 ? composite : ComposeHangul(first, second);
}

// Canonical composition of decomposed, ordered text, in place; returns the
// new length. A character combines with the last starter unless a character
// between them has a class of its own or higher (with the text in canonical
// order, the last kept one has the highest).
QelSizeT Compose(QelInt* units, QelSizeT length) {
  constexpr QelSizeT kNoStarter = static_cast<QelSizeT>(-1);
  QelSizeT starter = kNoStarter;
  QelUint lastClass = 0;
  QelSizeT kept = 0;
  for (QelSizeT i = 0; i < length; ++i) {
    const QelInt c = units[i];
    const QelUint combiningClass = CombiningClass(c);
    if (starter != kNoStarter && (starter + 1 == kept || lastClass < combiningClass)) {
      const QelInt composite = ComposePair(units[starter], c);
      if (composite != 0) {
        units[starter] = composite;
        continue;
      }
    }
    if (combiningClass == 0) starter = kept;
    lastClass = combiningClass;
    units[kept++] = c;
  }
  return kept;
}

}  // namespace

QelUint QelStringPrepQuickCheck(const QelWideString* string) {
  return QuickCheckUnits(UnitsOf(string), string->length);
}

QelBool QelStringPrepDecompose(QelWideString* output, const QelWideString* input) {
  Output out(output, input);
  const bool decomposed = PutDecomposition(out, input);
  if (decomposed) OrderCanonically(out.units(), out.length());
  return out.Finish(decomposed);
}

QelBool QelStringPrepNormalize(QelWideString* output, const QelWideString* input) {
  if (QuickCheckUnits(UnitsOf(input), input->length) == QEL_STRINGPREPQUICKCHECK_Yes) {
    if (QelWideStringAssign(output, input) != nullptr) return true;
    QelWideStringSetLength(output, 0);
    return false;
  }
  Output out(output, input);
  const bool decomposed = PutDecomposition(out, input);
  if (decomposed) {
    OrderCanonically(out.units(), out.length());
    out.Truncate(Compose(out.units(), out.length()));
  }
  return out.Finish(decomposed);
}
