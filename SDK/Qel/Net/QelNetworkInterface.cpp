#include "Net/QelNetworkInterface.h"

#include "Net/QelIpAddress.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

template <>
struct qel::ElementTraits<QelNetworkInterface> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelNetworkInterface* destination, const QelNetworkInterface* source) {
    return QelNetworkInterfaceConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelNetworkInterface* destination, const QelNetworkInterface* source) {
    return QelNetworkInterfaceAssign(destination, source) != nullptr;
  }
  static void Destruct(QelNetworkInterface* entry) { QelNetworkInterfaceDestruct(entry); }
  static bool Equal(const QelNetworkInterface* a, const QelNetworkInterface* b) {
    return QelNetworkInterfaceEqual(a, b);
  }
};

QEL_VECTOR_DEFINE(QelNetworkInterface)
QEL_VECTOR_DEFINE_EQUAL(QelNetworkInterface)

namespace {

const char* const kTypeNames[] = {
    "unknown interface type", "wired ethernet", "WiFi", "cellular", "loopback", "tunneled", "not applicable"};

// Everything but the name.
void CopyFields(QelNetworkInterface* entry, const QelNetworkInterface* source) {
  entry->up = source->up;
  entry->type = source->type;
  entry->address = source->address;
  std::memcpy(entry->hardwareAddress, source->hardwareAddress, sizeof entry->hardwareAddress);
  entry->hardwareAddressLength = source->hardwareAddressLength;
}

void SetHardwareAddress(QelNetworkInterface* entry, const QelUint8* bytes, QelUint length) {
  const QelUint kept =
      length < QEL_NETWORKINTERFACE_HARDWARE_ADDRESS_SIZE ? length : QEL_NETWORKINTERFACE_HARDWARE_ADDRESS_SIZE;
  std::memset(entry->hardwareAddress, 0, sizeof entry->hardwareAddress);
  if (kept != 0) std::memcpy(entry->hardwareAddress, bytes, kept);
  entry->hardwareAddressLength = kept;
}

}  // namespace

QelNetworkInterface* QelNetworkInterfaceConstruct(QelNetworkInterface* entry, const char* name, QelBool up,
                                                  QelUint type, const QelSocketAddress* address,
                                                  const QelUint8* hardwareAddress, QelUint hardwareAddressLength,
                                                  QelAllocator* allocator) {
  if (QelIpAddressIsUnspecified(&address->address)) {
    return QelNetworkInterfaceConstructWithoutAddress(entry, name, type, hardwareAddress, hardwareAddressLength,
                                                      allocator);
  }
  if (address->port != 0 || QelStringConstructCStr(&entry->name, name, allocator) == nullptr) return nullptr;
  entry->up = up;
  entry->type = type;
  entry->address = *address;
  SetHardwareAddress(entry, hardwareAddress, hardwareAddressLength);
  return entry;
}

QelNetworkInterface* QelNetworkInterfaceConstructWithoutAddress(QelNetworkInterface* entry, const char* name,
                                                                QelUint type, const QelUint8* hardwareAddress,
                                                                QelUint hardwareAddressLength,
                                                                QelAllocator* allocator) {
  if (QelStringConstructCStr(&entry->name, name, allocator) == nullptr) return nullptr;
  entry->up = false;
  entry->type = type;
  entry->address = QelSocketAddress{};
  entry->address.address.family = QEL_ADDRESSFAMILY_IPv4;
  SetHardwareAddress(entry, hardwareAddress, hardwareAddressLength);
  return entry;
}

QelNetworkInterface* QelNetworkInterfaceConstructCopy(QelNetworkInterface* entry, const QelNetworkInterface* source) {
  if (QelStringConstructCopy(&entry->name, &source->name) == nullptr) return nullptr;
  CopyFields(entry, source);
  return entry;
}

QelNetworkInterface* QelNetworkInterfaceAssign(QelNetworkInterface* entry, const QelNetworkInterface* source) {
  if (QelStringAssign(&entry->name, &source->name) == nullptr) return nullptr;
  CopyFields(entry, source);
  return entry;
}

void QelNetworkInterfaceDestruct(QelNetworkInterface* entry) { QelStringDestruct(&entry->name); }

QelBool QelNetworkInterfaceEqual(const QelNetworkInterface* a, const QelNetworkInterface* b) {
  return QelStringEqual(&a->name, &b->name) && a->up == b->up && a->type == b->type &&
         a->address.port == b->address.port && QelIpAddressEqual(&a->address.address, &b->address.address) &&
         a->hardwareAddressLength == b->hardwareAddressLength &&
         std::memcmp(a->hardwareAddress, b->hardwareAddress, a->hardwareAddressLength) == 0;
}

const char* QelNetworkInterfaceTypeToString(QelUint type) {
  return type <= QEL_NETWORKINTERFACETYPE_NotApplicable ? kTypeNames[type] : "invalid type";
}
