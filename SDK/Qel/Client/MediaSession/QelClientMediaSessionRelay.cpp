#include "MediaSession/QelClientMediaSessionRelay.h"

#include "Net/QelTransportCalls.h"

void QelClientMediaSessionRelayConstruct(QelClientMediaSessionRelay* relay, QelAllocator* allocator) {
  QelVector_QelTransportAddressConstructDefault(&relay->turnAddresses, allocator);
  relay->relayOnly = false;
}

void QelClientMediaSessionRelayDestruct(QelClientMediaSessionRelay* relay) {
  QelVector_QelTransportAddressDestruct(&relay->turnAddresses);
}

QelBool QelClientMediaSessionRelaySet(QelClientMediaSessionRelay* relay, const QelVector_QelTransportAddress* turn,
                                      QelBool relayOnly) {
  if (!QelVector_QelTransportAddressAssign(&relay->turnAddresses, turn)) return false;
  relay->relayOnly = relayOnly;
  return true;
}

QelBool QelClientMediaSessionRelayCompose(const QelClientMediaSessionRelay* relay,
                                          const QelVector_QelTransportAddress* addresses,
                                          QelVector_QelTransportAddress* out) {
  QelVector_QelTransportAddressClear(out);
  for (const QelTransportAddress* a = addresses->begin; a != addresses->end; ++a) {
    if (relay->relayOnly && !QelTransportIsRelayed(a->plugIn)) continue;
    if (!QelVector_QelTransportAddressPushBack(out, a)) return false;
  }
  for (const QelTransportAddress* a = relay->turnAddresses.begin; a != relay->turnAddresses.end; ++a) {
    if (!QelVector_QelTransportAddressPushBack(out, a)) return false;
  }
  return true;
}

QelBool QelClientMediaSessionRelayIsActive(const QelClientMediaSessionRelay* relay) {
  return relay->relayOnly || relay->turnAddresses.begin != relay->turnAddresses.end;
}

QelMediaDescription* QelClientMediaSessionRelayComposeDescription(const QelClientMediaSessionRelay* relay,
                                                                  const QelMediaDescription* description,
                                                                  QelMediaDescription* out) {
  if (QelMediaDescriptionConstructCopy(out, description) == nullptr) return nullptr;
  for (QelMediaComponent* component = out->components.begin; component != out->components.end; ++component) {
    QelVector_QelTransportAddress composed;
    QelVector_QelTransportAddressConstructDefault(&composed, component->allocator);
    const bool made = QelClientMediaSessionRelayCompose(relay, &component->addresses, &composed) &&
                      QelVector_QelTransportAddressAssign(&component->addresses, &composed);
    QelVector_QelTransportAddressDestruct(&composed);
    if (!made) {
      QelMediaDescriptionDestruct(out);
      return nullptr;
    }
  }
  return out;
}
