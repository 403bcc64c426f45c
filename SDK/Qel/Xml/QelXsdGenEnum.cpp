// Enumerations: 32-bit indices into a table of names.
#include "Xml/Private/QelXsdGenPrivate.h"
#include "Xml/QelXsdGen.h"
#include "Xml/QelXsdWriter.h"

#include <cstring>

namespace {

const char* NameOf(const QelXsdGenEnum* model, QelUint value) {
  return value < model->count ? model->names[value] : nullptr;
}

}  // namespace

const char* QelXsdGenEnumToCStr(const QelXsdGenEnum* model, QelUint value) {
  const char* name = NameOf(model, value);
  return name != nullptr ? name : "ERROR!";
}

QelString* QelXsdGenEnumAppendToString(const QelXsdGenEnum* model, QelUint value, QelString* output) {
  const char* name = NameOf(model, value);
  return name != nullptr ? QelStringAppendCStr(output, name) : nullptr;
}

QelUint* QelXsdGenEnumConstructFromString(const QelXsdGenEnum* model, QelUint* value, const QelString* text) {
  for (QelUint i = 0; i < model->count; ++i) {
    const char* name = model->names[i];
    if (std::strlen(name) == text->length && std::memcmp(name, QelStringCStr(text), text->length) == 0) {
      *value = i;
      return value;
    }
  }
  return nullptr;
}

QelBool QelXsdGenEnumFromString(const QelXsdGenEnum* model, QelUint* value, const QelString* text) {
  QelXsdGenEnumConstructFromString(model, value, text);
  return true;
}

QelBool QelXsdGenEnumSerialize(const QelXsdGenEnum* model, QelUint value, const char* name, const char* prefix,
                               const char* namespaceUri, QelString* output) {
  // A value outside the table has no text to stand for it: writing it as
  // empty would send what no peer reads back as the value, unless the
  // protocol says that is what such a value looks like.
  const char* text = model->fixed ? model->names[0] : NameOf(model, value);
  if (text == nullptr && !model->emptyOutside) return false;
  if (text == nullptr) text = "";
  if (!QelXsdWriteStartTag(name, prefix, namespaceUri, output)) return false;
  if (QelStringAppendCStr(output, text) == nullptr) return false;
  return QelXsdWriteEndTag(name, prefix, output);
}

QelUint* QelXsdGenEnumCreate(const QelXsdGenEnum* model, QelAllocator* allocator) {
  void* room = qel::xsdgen::TakeOfferedRoom();
  auto* value = static_cast<QelUint*>(room != nullptr ? room : QelAllocatorAllocate(allocator, sizeof(QelUint)));
  if (value != nullptr) *value = model->unsetValue;
  return value;
}

void QelXsdGenEnumDestroy(void* value, QelAllocator* allocator) {
  QelAllocatorDeallocate(allocator, value, sizeof(QelUint));
}
