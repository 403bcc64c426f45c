// The order in which the user offers its network interfaces for media.
#include "Api/ZoketUser.h"

QelBool ZoketUserOrderNetworkInterfaces(const QelVector_QelNetworkInterface* interfaces,
                                        QelVector_QelNetworkInterface* ordered) {
  static constexpr QelUint kPreferred[] = {QEL_NETWORKINTERFACETYPE_WiredEthernet, QEL_NETWORKINTERFACETYPE_WiFi,
                                           QEL_NETWORKINTERFACETYPE_Cellular};
  auto preferredUp = [](const QelNetworkInterface* entry) {
    for (QelUint type : kPreferred) {
      if (entry->up && entry->type == type) return true;
    }
    return false;
  };
  bool ok = true;
  for (QelUint type : kPreferred) {
    for (const QelNetworkInterface* entry = interfaces->begin; entry != interfaces->end; ++entry) {
      if (entry->up && entry->type == type) ok = QelVector_QelNetworkInterfacePushBack(ordered, entry) && ok;
    }
  }
  // Every other interface keeps its place among the rest.
  for (const QelNetworkInterface* entry = interfaces->begin; entry != interfaces->end; ++entry) {
    if (!preferredUp(entry)) ok = QelVector_QelNetworkInterfacePushBack(ordered, entry) && ok;
  }
  return ok;
}
