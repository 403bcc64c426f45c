// ICE components: their kind, their SRTP parameters and their candidates.
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruTransportTranslation.h"
#include "Veru/QelVeru.h"

#include <iterator>

using qel::session::MemberOf;

namespace {

// Indexed by QelMediaComponentKind; read back case-sensitively.
constexpr const char* kKindNames[] = {"RTP", "RTCP/AVPF"};

bool KindFromName(const QelString* name, QelMediaComponentKind* kind) {
  if (name == nullptr) return false;
  for (QelInt i = 0; i < static_cast<QelInt>(std::size(kKindNames)); ++i) {
    if (QelStringEqualCStr(name, kKindNames[i])) {
      *kind = static_cast<QelMediaComponentKind>(i);
      return true;
    }
  }
  return false;
}

// A protection record allocated for the component, which frees it with its
// own allocator.
template <class Record, class Veru>
Record* NewRecord(const Veru* veru, QelAllocator* allocator,
                  Record* (*construct)(Record*, const Veru*, QelAllocator*)) {
  auto* record = static_cast<Record*>(QelAllocatorAllocate(allocator, sizeof(Record)));
  if (record == nullptr) return nullptr;
  if (construct(record, veru, allocator) != nullptr) return record;
  QelAllocatorDeallocate(allocator, record, sizeof(Record));
  return nullptr;
}

}  // namespace

QelMediaComponent* QelMediaComponentConstructFromVeru(QelMediaComponent* component, const QelVeruComponent* veru,
                                                      QelTransportManager* transports, QelAllocator* allocator) {
  QelMediaComponentKind kind;
  if (!KindFromName(MemberOf(QelVeruComponentGetAttributes(veru), QelVeruComponentAttrsGetType), &kind)) return nullptr;
  if (QelMediaComponentConstruct(component, kind, nullptr, allocator) == nullptr) return nullptr;
  const QelVeruComponentContent* content = QelVeruComponentGetContent(veru);
  if (const QelVeruAuthentication* authentication = MemberOf(content, QelVeruComponentContentGetAuthentication)) {
    component->authentication = NewRecord(authentication, allocator, QelMediaAuthenticationConstructFromVeru);
    if (component->authentication == nullptr) {
      QelMediaComponentDestruct(component);
      return nullptr;
    }
  }
  if (const QelVeruEncryption* encryption = MemberOf(content, QelVeruComponentContentGetEncryption)) {
    component->encryption = NewRecord(encryption, allocator, QelMediaEncryptionConstructFromVeru);
    if (component->encryption == nullptr) {
      QelMediaComponentDestruct(component);
      return nullptr;
    }
  }
  if (const QelVector_QelVeruAddress* addresses = MemberOf(content, QelVeruComponentContentGetAddress)) {
    for (const QelVeruAddress* entry = addresses->begin; entry != addresses->end; ++entry) {
      QelTransportAddress address;
      if (!QelTransportAddressConstructFromVeru(&address, entry, transports, allocator)) continue;
      QelVector_QelTransportAddressPushBack(&component->addresses, &address);
      QelTransportAddressDestruct(&address);
    }
  }
  return component;
}

namespace {

bool SetProtection(QelVeruComponent* veru, const QelMediaComponent* component, QelAllocator* allocator) {
  if (component->authentication != nullptr) {
    QelVeruAuthentication authentication;
    if (QelVeruAuthenticationConstructFromGeneric(&authentication, component->authentication, allocator) == nullptr)
      return false;
    const bool stored = QelVeruComponentSetAuthentication(veru, &authentication) != nullptr;
    QelVeruAuthenticationDestruct(&authentication);
    if (!stored) return false;
  }
  if (component->encryption != nullptr) {
    QelVeruEncryption encryption;
    if (QelVeruEncryptionConstructFromGeneric(&encryption, component->encryption, allocator) == nullptr) return false;
    const bool stored = QelVeruComponentSetEncryption(veru, &encryption) != nullptr;
    QelVeruEncryptionDestruct(&encryption);
    if (!stored) return false;
  }
  return true;
}

bool SetAddresses(QelVeruComponent* veru, const QelMediaComponent* component, QelAllocator* allocator) {
  QelVector_QelVeruAddress addresses;
  QelVector_QelVeruAddressConstructDefault(&addresses, allocator);
  bool stored = true;
  for (const QelTransportAddress* address = component->addresses.begin; stored && address != component->addresses.end;
       ++address) {
    QelVeruAddress entry;
    if (!QelVeruAddressConstructFromGeneric(&entry, address, allocator)) continue;
    stored = QelVector_QelVeruAddressPushBack(&addresses, &entry);
    QelVeruAddressDestruct(&entry);
  }
  stored = stored && QelVeruComponentSetAddress(veru, &addresses) != nullptr;
  QelVector_QelVeruAddressDestruct(&addresses);
  return stored;
}

}  // namespace

QelVeruComponent* QelVeruComponentConstructFromGeneric(QelVeruComponent* veru, const QelMediaComponent* component,
                                                       QelAllocator* allocator) {
  if (component->kind < 0 || component->kind >= static_cast<QelInt>(std::size(kKindNames))) return nullptr;
  if (QelVeruComponentConstructCStr(veru, kKindNames[component->kind], allocator) == nullptr) return nullptr;
  if (SetProtection(veru, component, allocator) && SetAddresses(veru, component, allocator)) return veru;
  QelVeruComponentDestruct(veru);
  return nullptr;
}
