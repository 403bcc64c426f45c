// One local candidate per usable interface address.
#include "Net/Private/QelNetLog.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelTransportAddress.h"

QelBool QelTransportAddressBuildVectorFromNetworkInterfaces(QelVector_QelTransportAddress* addresses,
                                                            const QelVector_QelNetworkInterface* interfaces,
                                                            QelTransport* transport) {
  const QelSizeT count = static_cast<QelSizeT>(interfaces->end - interfaces->begin);
  if (!QelVector_QelTransportAddressReserve(addresses,
                                            static_cast<QelSizeT>(addresses->end - addresses->begin) + count)) {
    QelVector_QelTransportAddressClear(addresses);
    return false;
  }
  for (QelSizeT i = 0; i < count; ++i) {
    const QelNetworkInterface* entry = interfaces->begin + i;
    if (!entry->up || entry->type == QEL_NETWORKINTERFACETYPE_Loopback) {
      continue;
    }
    QelTransportAddress address;
    if (QelTransportAddressConstructFromSocketAddress(&address, transport, &entry->address) == nullptr) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Could not construct transport address for interface %lu (%s)",
                  static_cast<unsigned long>(i), QelStringCStr(&entry->name));
      QelVector_QelTransportAddressClear(addresses);
      return false;
    }
    const bool added = QelVector_QelTransportAddressPushBack(addresses, &address);
    QelTransportAddressDestruct(&address);
    if (!added) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                  "Could not add transport address for interface %lu (%s) to vector", static_cast<unsigned long>(i),
                  QelStringCStr(&entry->name));
      QelVector_QelTransportAddressClear(addresses);
      return false;
    }
  }
  return true;
}
