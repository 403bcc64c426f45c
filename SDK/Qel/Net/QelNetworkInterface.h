// The machine's network interfaces as the system lists them: enabled
// interfaces once per unicast address, disabled ones once without address.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Os/QelString.h"
#include "Os/QelTypes.h"
#include "Os/QelVector.h"

enum QelNetworkInterfaceType : QelUint {
  QEL_NETWORKINTERFACETYPE_Unknown = 0,
  QEL_NETWORKINTERFACETYPE_Wired = 1,
  QEL_NETWORKINTERFACETYPE_WiFi = 2,
  QEL_NETWORKINTERFACETYPE_Cellular = 3,
  QEL_NETWORKINTERFACETYPE_Loopback = 4,
  QEL_NETWORKINTERFACETYPE_Tunneled = 5,
  QEL_NETWORKINTERFACETYPE_NotApplicable = 6,
};

constexpr QelUint8 QEL_NETWORKINTERFACE_ENABLED = 0x1;

struct QelNetworkInterface {
  QelString name;
  QelUint8 flags;            // QEL_NETWORKINTERFACE_ENABLED
  QelUint type;              // a QelNetworkInterfaceType
  QelSocketAddress address;  // family 0 when the entry has none
};

QEL_VECTOR_DECLARE(QelNetworkInterface)
QEL_VECTOR_DECLARE_EQUAL(QelNetworkInterface)

QelNetworkInterface* QelNetworkInterfaceConstructCopy(QelNetworkInterface* entry, const QelNetworkInterface* source);
void QelNetworkInterfaceDestruct(QelNetworkInterface* entry);
QelBool QelNetworkInterfaceEqual(const QelNetworkInterface* a, const QelNetworkInterface* b);
// "unknown interface type", "wired ethernet", "WiFi", "cellular", "loopback",
// "tunneled", "not applicable".
const char* QelNetworkInterfaceTypeToString(QelUint type);
// Replaces the vector's content with the system's list. Up means IFF_UP and
// IFF_RUNNING; the type comes from sysfs; IPv6 addresses still tentative or
// whose duplicate-address detection failed are left out.
QelBool QelNetworkInterfaceGetInterfaces(QelVector_QelNetworkInterface* interfaces, QelAllocator* allocator);
