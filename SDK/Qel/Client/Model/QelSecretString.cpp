#include "Model/Private/QelSecretString.h"

#include "Crypto/QelCryptoBytes.h"

void QelSecretStringDestruct(QelString* string) {
  if (string->capacity != 0) qel::crypto::Wipe(string->buffer, string->capacity);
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
