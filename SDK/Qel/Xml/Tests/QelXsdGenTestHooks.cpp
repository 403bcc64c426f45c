#include "Xml/Tests/QelXsdGenTestHooks.h"

#include "Xml/QelXsdWriter.h"

QelBool QelXsdGenTestWriteShout(const void* value, const char* name, const char* namespaceUri,
                                const char* namespaceInForce, QelUint flags, QelString* output) {
  const auto* text = static_cast<const QelString*>(value);
  QelString upper;
  if (QelStringConstructCopy(&upper, text) == nullptr) return false;
  for (QelSizeT i = 0; i < upper.length; ++i) {
    if (upper.buffer[i] >= 'a' && upper.buffer[i] <= 'z') upper.buffer[i] = static_cast<char>(upper.buffer[i] - 32);
  }
  const QelBool written = QelXsdWriteString(&upper, name, "", namespaceUri, namespaceInForce, flags, output);
  QelStringDestruct(&upper);
  return written;
}
