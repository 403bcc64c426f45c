// The machine's network interfaces as the system lists them: one entry per
// usable unicast address of an operational interface, and one entry without
// address for an interface that is down or has none. Each entry carries the
// interface's name, kind and link-layer address.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

enum QelNetworkInterfaceType : QelUint {
  QEL_NETWORKINTERFACETYPE_Unknown = 0,
  QEL_NETWORKINTERFACETYPE_WiredEthernet = 1,
  QEL_NETWORKINTERFACETYPE_WiFi = 2,
  QEL_NETWORKINTERFACETYPE_Cellular = 3,
  QEL_NETWORKINTERFACETYPE_Loopback = 4,
  QEL_NETWORKINTERFACETYPE_Tunneled = 5,
  QEL_NETWORKINTERFACETYPE_NotApplicable = 6,
};

// Link-layer addresses longer than this keep their first bytes.
constexpr QelUint QEL_NETWORKINTERFACE_HARDWARE_ADDRESS_SIZE = 8;

struct QelNetworkInterface {
  QelString name;
  QelUint8 up;               // operational, and this entry carries an address
  QelUint type;              // a QelNetworkInterfaceType
  QelSocketAddress address;  // port 0; IPv4 0.0.0.0 when the entry has none
  QelUint8 hardwareAddress[QEL_NETWORKINTERFACE_HARDWARE_ADDRESS_SIZE];  // the rest 0
  QelUint hardwareAddressLength;
};

QEL_VECTOR_DECLARE(QelNetworkInterface)
QEL_VECTOR_DECLARE_EQUAL(QelNetworkInterface)

// An unspecified address gives the entry without address; an address with a
// port fails. At most 8 hardware bytes are kept.
QelNetworkInterface* QelNetworkInterfaceConstruct(QelNetworkInterface* entry, const char* name, QelBool up,
                                                  QelUint type, const QelSocketAddress* address,
                                                  const QelUint8* hardwareAddress, QelUint hardwareAddressLength,
                                                  QelAllocator* allocator);
// Down, with IPv4 0.0.0.0.
QelNetworkInterface* QelNetworkInterfaceConstructWithoutAddress(QelNetworkInterface* entry, const char* name,
                                                                QelUint type, const QelUint8* hardwareAddress,
                                                                QelUint hardwareAddressLength, QelAllocator* allocator);
QelNetworkInterface* QelNetworkInterfaceConstructCopy(QelNetworkInterface* entry, const QelNetworkInterface* source);
QelNetworkInterface* QelNetworkInterfaceAssign(QelNetworkInterface* entry, const QelNetworkInterface* source);
void QelNetworkInterfaceDestruct(QelNetworkInterface* entry);
// Everything but the IPv6 scope id.
QelBool QelNetworkInterfaceEqual(const QelNetworkInterface* a, const QelNetworkInterface* b);
// "unknown interface type", "wired ethernet", "WiFi", "cellular", "loopback",
// "tunneled", "not applicable"; "invalid type" for any other value.
const char* QelNetworkInterfaceTypeToString(QelUint type);
// Replaces the vector's content with the system's list, in the system's order
// of interfaces; a partial list is never left. Operational means IFF_UP and
// IFF_RUNNING; the kind comes from sysfs; IPv6 addresses still tentative,
// deprecated or whose duplicate-address detection failed are left out.
QelBool QelNetworkInterfaceGetInterfaces(QelVector_QelNetworkInterface* interfaces, QelAllocator* allocator);
