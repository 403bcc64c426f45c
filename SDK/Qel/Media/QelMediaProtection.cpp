// The SRTP authentication and encryption records of a component.
#include "Media/QelMediaComponent.h"

namespace {

// Method, mode and the mode's flag are what the two records share.
template <class Record>
Record* ConstructStrings(Record* record, const char* method, QelAllocator* allocator) {
  if (QelStringConstructCStr(&record->method, method, allocator) == nullptr) return nullptr;
  QelStringConstructDefault(&record->mode, allocator);
  record->modePresent = 0;
  record->keyLength = 0;
  record->allocator = allocator;
  return record;
}

template <class Record>
Record* CopyStrings(Record* record, const Record* source) {
  if (QelStringConstructCopy(&record->method, &source->method) == nullptr) return nullptr;
  if (QelStringConstructCopy(&record->mode, &source->mode) == nullptr) {
    QelStringDestruct(&record->method);
    return nullptr;
  }
  record->modePresent = source->modePresent;
  record->keyLength = source->keyLength;
  record->allocator = source->allocator;
  return record;
}

template <class Record>
Record* AssignStrings(Record* record, const Record* source) {
  if (QelStringAssign(&record->method, &source->method) == nullptr ||
      QelStringAssign(&record->mode, &source->mode) == nullptr) {
    return nullptr;
  }
  record->modePresent = source->modePresent;
  record->keyLength = source->keyLength;
  return record;
}

template <class Record>
void DestructStrings(Record* record) {
  QelStringDestruct(&record->method);
  QelStringDestruct(&record->mode);
  record->modePresent = 0;
  record->keyLength = 0;
}

template <class Record>
QelBool SetMode(Record* record, const char* mode) {
  if (QelStringAssignCStr(&record->mode, mode) == nullptr) return false;
  record->modePresent = 1;
  return true;
}

}  // namespace

QelMediaAuthentication* QelMediaAuthenticationConstruct(QelMediaAuthentication* record, const char* method,
                                                        QelAllocator* allocator) {
  if (ConstructStrings(record, method, allocator) == nullptr) return nullptr;
  record->tagLength = 0;
  return record;
}

QelMediaAuthentication* QelMediaAuthenticationConstructCopy(QelMediaAuthentication* record,
                                                            const QelMediaAuthentication* source) {
  if (CopyStrings(record, source) == nullptr) return nullptr;
  record->tagLength = source->tagLength;
  return record;
}

QelMediaAuthentication* QelMediaAuthenticationAssign(QelMediaAuthentication* record,
                                                     const QelMediaAuthentication* source) {
  if (record == source) return record;
  if (AssignStrings(record, source) == nullptr) return nullptr;
  record->tagLength = source->tagLength;
  return record;
}

void QelMediaAuthenticationDestruct(QelMediaAuthentication* record) {
  DestructStrings(record);
  record->tagLength = 0;
}

QelBool QelMediaAuthenticationSetMethod(QelMediaAuthentication* record, const char* method) {
  return QelStringAssignCStr(&record->method, method) != nullptr;
}

QelBool QelMediaAuthenticationSetMode(QelMediaAuthentication* record, const char* mode) {
  return SetMode(record, mode);
}

void QelMediaAuthenticationSetKeyLength(QelMediaAuthentication* record, QelUint bits) { record->keyLength = bits; }

void QelMediaAuthenticationSetTagLength(QelMediaAuthentication* record, QelUint bits) { record->tagLength = bits; }

QelMediaEncryption* QelMediaEncryptionConstruct(QelMediaEncryption* record, const char* method,
                                                QelAllocator* allocator) {
  return ConstructStrings(record, method, allocator);
}

QelMediaEncryption* QelMediaEncryptionConstructCopy(QelMediaEncryption* record, const QelMediaEncryption* source) {
  return CopyStrings(record, source);
}

QelMediaEncryption* QelMediaEncryptionAssign(QelMediaEncryption* record, const QelMediaEncryption* source) {
  return record == source ? record : AssignStrings(record, source);
}

void QelMediaEncryptionDestruct(QelMediaEncryption* record) { DestructStrings(record); }

QelBool QelMediaEncryptionSetMethod(QelMediaEncryption* record, const char* method) {
  return QelStringAssignCStr(&record->method, method) != nullptr;
}

QelBool QelMediaEncryptionSetMode(QelMediaEncryption* record, const char* mode) { return SetMode(record, mode); }

void QelMediaEncryptionSetKeyLength(QelMediaEncryption* record, QelUint bits) { record->keyLength = bits; }
