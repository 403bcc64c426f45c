#include "Os/QelSecretString.h"

#include <string.h>

void QelSecretStringDestruct(QelString* string) {
  if (string->capacity != 0) explicit_bzero(string->buffer, string->capacity);
  QelStringDestruct(string);
}

QelString* QelSecretStringAssign(QelString* string, const QelString* source) {
  if (string == source) return string;
  QelString copy;
  if (QelStringConstructCStrLen(&copy, QelStringCStr(source), QelStringLength(source), string->allocator) == nullptr) {
    return nullptr;
  }
  QelSecretStringDestruct(string);
  *string = copy;
  return string;
}
