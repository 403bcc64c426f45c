// Components own their protection records, allocated from the component's
// allocator the first time they are set.
#include "Media/QelMediaComponent.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelMediaComponent> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaComponent* destination, const QelMediaComponent* source) {
    return QelMediaComponentConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaComponent* destination, const QelMediaComponent* source) {
    return QelMediaComponentAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaComponent* component) { QelMediaComponentDestruct(component); }
};

QEL_VECTOR_DEFINE(QelMediaComponent)

namespace {

// The operations of one protection record kind, for the owned-record helpers.
struct AuthenticationOps {
  using Record = QelMediaAuthentication;
  static Record* Copy(Record* r, const Record* s) { return QelMediaAuthenticationConstructCopy(r, s); }
  static Record* Assign(Record* r, const Record* s) { return QelMediaAuthenticationAssign(r, s); }
  static void Destruct(Record* r) { QelMediaAuthenticationDestruct(r); }
  static Record* Construct(Record* r, const char* method, QelAllocator* a) {
    return QelMediaAuthenticationConstruct(r, method, a);
  }
};

struct EncryptionOps {
  using Record = QelMediaEncryption;
  static Record* Copy(Record* r, const Record* s) { return QelMediaEncryptionConstructCopy(r, s); }
  static Record* Assign(Record* r, const Record* s) { return QelMediaEncryptionAssign(r, s); }
  static void Destruct(Record* r) { QelMediaEncryptionDestruct(r); }
  static Record* Construct(Record* r, const char* method, QelAllocator* a) {
    return QelMediaEncryptionConstruct(r, method, a);
  }
};

template <class Ops>
void Free(typename Ops::Record** slot, QelAllocator* allocator) {
  if (*slot == nullptr) return;
  Ops::Destruct(*slot);
  QelAllocatorDeallocate(allocator, *slot, sizeof **slot);
  *slot = nullptr;
}

template <class Ops>
bool CopyInto(typename Ops::Record** slot, const typename Ops::Record* source, QelAllocator* allocator) {
  if (source == nullptr) return true;
  auto* record = static_cast<typename Ops::Record*>(QelAllocatorAllocate(allocator, sizeof(typename Ops::Record)));
  if (record == nullptr) return false;
  if (Ops::Copy(record, source) == nullptr) {
    QelAllocatorDeallocate(allocator, record, sizeof *record);
    return false;
  }
  *slot = record;
  return true;
}

// Makes the target's record match the source's: assigned, created or freed.
template <class Ops>
bool Match(typename Ops::Record** slot, const typename Ops::Record* source, QelAllocator* allocator) {
  if (source == nullptr) {
    Free<Ops>(slot, allocator);
    return true;
  }
  if (*slot != nullptr) return Ops::Assign(*slot, source) != nullptr;
  return CopyInto<Ops>(slot, source, allocator);
}

// The record of the slot, created with the method when missing, else given the method.
template <class Ops>
typename Ops::Record* Prepare(typename Ops::Record** slot, const char* method, QelAllocator* allocator) {
  if (*slot != nullptr) {
    return QelStringAssignCStr(&(*slot)->method, method) != nullptr ? *slot : nullptr;
  }
  auto* record = static_cast<typename Ops::Record*>(QelAllocatorAllocate(allocator, sizeof(typename Ops::Record)));
  if (record == nullptr) return nullptr;
  if (Ops::Construct(record, method, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, record, sizeof *record);
    return nullptr;
  }
  *slot = record;
  return record;
}

}  // namespace

QelMediaComponent* QelMediaComponentConstruct(QelMediaComponent* component, QelMediaComponentKind kind,
                                              const QelVector_QelTransportAddress* addresses, QelAllocator* allocator) {
  if (addresses != nullptr) {
    if (QelVector_QelTransportAddressConstructRange(&component->addresses, addresses->begin, addresses->end,
                                                    allocator) == nullptr) {
      return nullptr;
    }
  } else {
    QelVector_QelTransportAddressConstructDefault(&component->addresses, allocator);
  }
  component->kind = kind;
  component->authentication = nullptr;
  component->encryption = nullptr;
  component->allocator = allocator;
  return component;
}

QelMediaComponent* QelMediaComponentConstructCopy(QelMediaComponent* component, const QelMediaComponent* source) {
  if (QelMediaComponentConstruct(component, source->kind, &source->addresses, source->allocator) == nullptr) {
    return nullptr;
  }
  if (!CopyInto<AuthenticationOps>(&component->authentication, source->authentication, component->allocator) ||
      !CopyInto<EncryptionOps>(&component->encryption, source->encryption, component->allocator)) {
    QelMediaComponentDestruct(component);
    return nullptr;
  }
  return component;
}

QelMediaComponent* QelMediaComponentAssign(QelMediaComponent* component, const QelMediaComponent* source) {
  if (component == source) return component;
  component->kind = source->kind;
  if (QelVector_QelTransportAddressAssign(&component->addresses, &source->addresses) == nullptr ||
      !Match<AuthenticationOps>(&component->authentication, source->authentication, component->allocator) ||
      !Match<EncryptionOps>(&component->encryption, source->encryption, component->allocator)) {
    return nullptr;
  }
  return component;
}

void QelMediaComponentDestruct(QelMediaComponent* component) {
  Free<AuthenticationOps>(&component->authentication, component->allocator);
  Free<EncryptionOps>(&component->encryption, component->allocator);
  QelVector_QelTransportAddressDestruct(&component->addresses);
}

QelBool QelMediaComponentSetAuthentication(QelMediaComponent* component, const char* method, const char* mode,
                                           QelUint keyLength, QelUint tagLength) {
  QelMediaAuthentication* record = Prepare<AuthenticationOps>(&component->authentication, method, component->allocator);
  if (record == nullptr) return false;
  record->keyLength = keyLength;
  record->tagLength = tagLength;
  return mode == nullptr || QelMediaAuthenticationSetMode(record, mode);
}

QelBool QelMediaComponentSetAuthenticationString(QelMediaComponent* component, const QelString* method,
                                                 const QelString* mode, QelUint keyLength, QelUint tagLength) {
  return QelMediaComponentSetAuthentication(component, QelStringCStr(method),
                                            mode != nullptr ? QelStringCStr(mode) : nullptr, keyLength, tagLength);
}

QelBool QelMediaComponentSetEncryption(QelMediaComponent* component, const char* method, const char* mode,
                                       QelUint keyLength) {
  QelMediaEncryption* record = Prepare<EncryptionOps>(&component->encryption, method, component->allocator);
  if (record == nullptr) return false;
  record->keyLength = keyLength;
  return mode == nullptr || QelMediaEncryptionSetMode(record, mode);
}

QelBool QelMediaComponentSetEncryptionString(QelMediaComponent* component, const QelString* method,
                                             const QelString* mode, QelUint keyLength) {
  return QelMediaComponentSetEncryption(component, QelStringCStr(method),
                                        mode != nullptr ? QelStringCStr(mode) : nullptr, keyLength);
}

QelUint QelMediaComponentGetEncryptionKeyLength(const QelMediaComponent* component) {
  return component->encryption != nullptr ? component->encryption->keyLength : 0;
}
