#include "WebProxy/QelWebProxyAddress.h"

#include "Os/QelElementTraits.h"
#include "Os/QelSecretString.h"
#include "Os/QelVectorDefine.h"

namespace {

void FreeText(QelAllocator* allocator, QelString* text, void (*destruct)(QelString*)) {
  if (text == nullptr) return;
  destruct(text);
  QelAllocatorDeallocate(allocator, text, sizeof *text);
}

// A separate copy of `source` from the allocator, or null (also when there is
// no source); `failed` tells the two nulls apart.
QelString* CopyText(QelAllocator* allocator, const QelString* source, bool* failed) {
  if (source == nullptr) return nullptr;
  auto* text = static_cast<QelString*>(QelAllocatorAllocate(allocator, sizeof(QelString)));
  if (text != nullptr &&
      QelStringConstructCStrLen(text, QelStringCStr(source), QelStringLength(source), allocator) != nullptr)
    return text;
  if (text != nullptr) QelAllocatorDeallocate(allocator, text, sizeof *text);
  *failed = true;
  return nullptr;
}

// Makes `*slot` hold a copy of `source`, or nothing when source is null.
bool AssignText(QelAllocator* allocator, QelString** slot, const QelString* source,
                QelString* (*assign)(QelString*, const QelString*), void (*destruct)(QelString*)) {
  if (source == nullptr) {
    FreeText(allocator, *slot, destruct);
    *slot = nullptr;
    return true;
  }
  if (*slot != nullptr) return assign(*slot, source) != nullptr;
  bool failed = false;
  *slot = CopyText(allocator, source, &failed);
  return !failed;
}

}  // namespace

QelWebProxyAddress* QelWebProxyAddressConstruct(QelWebProxyAddress* entry, const QelString* address, QelUint16 port,
                                                const QelString* userName, const QelString* password,
                                                QelAllocator* allocator) {
  if (QelStringConstructCStrLen(&entry->address, QelStringCStr(address), QelStringLength(address), allocator) ==
      nullptr)
    return nullptr;
  bool failed = false;
  entry->userName = CopyText(allocator, userName, &failed);
  entry->password = failed ? nullptr : CopyText(allocator, password, &failed);
  if (failed) {
    FreeText(allocator, entry->userName, &QelStringDestruct);
    QelStringDestruct(&entry->address);
    return nullptr;
  }
  entry->allocator = allocator;
  entry->port = port;
  return entry;
}

QelWebProxyAddress* QelWebProxyAddressConstructCopy(QelWebProxyAddress* entry, const QelWebProxyAddress* source) {
  return QelWebProxyAddressConstruct(entry, &source->address, source->port, source->userName, source->password,
                                     source->allocator);
}

QelWebProxyAddress* QelWebProxyAddressAssign(QelWebProxyAddress* entry, const QelWebProxyAddress* source) {
  if (entry == source) return entry;
  if (QelStringAssign(&entry->address, &source->address) == nullptr ||
      !AssignText(entry->allocator, &entry->userName, source->userName, &QelStringAssign, &QelStringDestruct) ||
      !AssignText(entry->allocator, &entry->password, source->password, &QelSecretStringAssign,
                  &QelSecretStringDestruct))
    return nullptr;
  entry->port = source->port;
  return entry;
}

void QelWebProxyAddressDestruct(QelWebProxyAddress* entry) {
  FreeText(entry->allocator, entry->password, &QelSecretStringDestruct);
  FreeText(entry->allocator, entry->userName, &QelStringDestruct);
  QelStringDestruct(&entry->address);
}

const QelString* QelWebProxyAddressGetAddress(const QelWebProxyAddress* entry) { return &entry->address; }
QelUint16 QelWebProxyAddressGetPort(const QelWebProxyAddress* entry) { return entry->port; }
const QelString* QelWebProxyAddressGetUserName(const QelWebProxyAddress* entry) { return entry->userName; }
const QelString* QelWebProxyAddressGetPassword(const QelWebProxyAddress* entry) { return entry->password; }

template <>
struct qel::ElementTraits<QelWebProxyAddress> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelWebProxyAddress* destination, const QelWebProxyAddress* source) {
    return QelWebProxyAddressConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelWebProxyAddress* destination, const QelWebProxyAddress* source) {
    return QelWebProxyAddressAssign(destination, source) != nullptr;
  }
  static void Destruct(QelWebProxyAddress* entry) { QelWebProxyAddressDestruct(entry); }
};

QEL_VECTOR_DEFINE(QelWebProxyAddress)
