// The mappings that come before normalization: a localpart is width-mapped
// and case-folded, a resourcepart has its non-ASCII spaces made plain.
#include "Xml/Private/QelStringPrepOutput.h"
#include "Xml/Private/QelStringPrepTables.h"
#include "Xml/QelStringPrep.h"

using namespace qel::stringprep;

QelBool QelStringPrepNodeMap(QelWideString* output, const QelWideString* input) {
  Output out(output, input);
  bool mapped = out.Reserve(input->length);
  for (QelSizeT i = 0; mapped && i < input->length; ++i) {
    const QelInt c = input->buffer[i];
    const QelInt* replacement = Mapping(c);
    if (replacement == nullptr) {
      mapped = out.Put(c);
      continue;
    }
    for (; mapped && *replacement != 0; ++replacement) mapped = out.Put(*replacement);
  }
  return out.Finish(mapped);
}

QelBool QelStringPrepResourceMap(QelWideString* output, const QelWideString* input) {
  if (QelWideStringAssign(output, input) == nullptr) {
    QelWideStringSetLength(output, 0);
    return false;
  }
  for (QelSizeT i = 0; i < output->length; ++i) {
    if (IsSpace(output->buffer[i])) output->buffer[i] = 0x20;
  }
  return true;
}
