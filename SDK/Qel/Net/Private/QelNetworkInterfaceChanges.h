// How one interface list differs from the previous one.
#pragma once

#include "Net/QelNetworkInterface.h"

namespace qel::net {

struct InterfaceChanges {
  bool changed = false;
  bool activeChanged = false;
  bool nonLinkLocalChanged = false;
  bool activeNonLinkLocalChanged = false;
};

bool IsActive(const QelNetworkInterface& entry);
bool IsLinkLocal(const QelNetworkInterface& entry);
InterfaceChanges CompareInterfaces(const QelVector_QelNetworkInterface* now,
                                   const QelVector_QelNetworkInterface* before);

}  // namespace qel::net
