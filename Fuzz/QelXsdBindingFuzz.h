// One fuzz body for the entry points of generated bindings: any input is
// read under the document element of a binding, or refused, without a
// crash, a leak or a block given back with a wrong size; what is read is
// written, and writing what that text reads back gives the same text.
#pragma once

#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelXml.h"
#include "Xml/QelXsdGen.h"

#include <cstdint>
#include <cstdlib>
#include <string>

inline void QelXsdBindingFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// The text the object writes as a document in the long or the short form.
inline std::string QelXsdBindingFuzzEncode(const QelXsdHandle* object, const QelXsdGenElement* element, QelUint flags) {
  QelString output;
  QelStringConstructDefault(&output, QelFuzzCheckedHeap());
  QelXsdBindingFuzzCheck(QelXsdGenEncodeRoot(object, element, flags, &output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

// The first byte picks the reader flags and the writing form.
inline int QelXsdBindingFuzzRun(const QelXsdGenElement* element, const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize();
  QelXsdBindingFuzzCheck(started);
  if (size == 0) return 0;
  const QelUint parserFlags = data[0] & 0x0E;
  const QelUint flags = data[0] & 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelXsdHandle* object = QelXsdGenConstructFromXml(element, text, size - 1, parserFlags, heap);
  if (object == nullptr) return 0;
  const std::string written = QelXsdBindingFuzzEncode(object, element, flags);
  QelXsdGenDelete(object, element->type);
  QelXsdHandle* again = QelXsdGenConstructFromXml(element, written.data(), written.size(), 0, heap);
  QelXsdBindingFuzzCheck(again != nullptr);
  QelXsdBindingFuzzCheck(QelXsdBindingFuzzEncode(again, element, flags) == written);
  QelXsdGenDelete(again, element->type);
  return 0;
}
