#include "Net/Private/QelNetworkInterfaceChanges.h"

namespace {

using Entry = QelNetworkInterface;

bool SameEndpoint(const Entry& a, const Entry& b) {
  return QelIpAddressEqual(&a.address.address, &b.address.address) && a.address.port == b.address.port;
}

// Compares the entries that pass the filter, in order, with the given equality.
template <class Keep, class Same>
bool Differ(const QelVector_QelNetworkInterface* x, const QelVector_QelNetworkInterface* y, Keep keep, Same same) {
  const Entry* a = x->begin;
  const Entry* b = y->begin;
  for (;;) {
    while (a != x->end && !keep(*a)) ++a;
    while (b != y->end && !keep(*b)) ++b;
    if (a == x->end || b == y->end) return (a == x->end) != (b == y->end);
    if (!same(*a, *b)) return true;
    ++a;
    ++b;
  }
}

}  // namespace

namespace qel::net {

bool IsActive(const QelNetworkInterface& entry) { return entry.up && entry.type != QEL_NETWORKINTERFACETYPE_Loopback; }

bool IsLinkLocal(const QelNetworkInterface& entry) {
  const QelIpAddress& ip = entry.address.address;
  return ip.family == QEL_ADDRESSFAMILY_IPv6 && ip.address[0] == 0xFE && (ip.address[1] & 0xC0) == 0x80;
}

InterfaceChanges CompareInterfaces(const QelVector_QelNetworkInterface* now,
                                   const QelVector_QelNetworkInterface* before) {
  InterfaceChanges changes;
  changes.changed = !QelVector_QelNetworkInterfaceEqual(now, before);
  if (!changes.changed) return changes;
  changes.activeChanged = Differ(
      now, before, [](const Entry& e) { return IsActive(e); }, SameEndpoint);
  changes.nonLinkLocalChanged = Differ(
      now, before, [](const Entry& e) { return e.up && !IsLinkLocal(e); },
      [](const Entry& a, const Entry& b) { return QelNetworkInterfaceEqual(&a, &b); });
  if (changes.activeChanged && changes.nonLinkLocalChanged) {
    changes.activeNonLinkLocalChanged = Differ(
        now, before, [](const Entry& e) { return IsActive(e) && !IsLinkLocal(e); }, SameEndpoint);
  }
  return changes;
}

}  // namespace qel::net
