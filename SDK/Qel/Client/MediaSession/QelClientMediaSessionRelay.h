// The TURN side of a session's local addresses. The owner hands over the
// local (relayed) addresses of the TURN transports it made for its TURN
// servers; the first gathering and every later set of local addresses gain them, so ICE gathers a
// relayed candidate on each, and with relay-only asked for the addresses of
// transports that do not relay are left out, so ICE offers and checks relayed
// candidates alone (a peer must then never learn a host address).
#pragma once

#include "Media/QelMediaDescription.h"

#include "Net/QelTransportAddress.h"

struct QelClientMediaSessionRelay {
  QelVector_QelTransportAddress turnAddresses;
  QelBool relayOnly;
};

// Cannot fail: nothing is allocated before the first TURN address.
void QelClientMediaSessionRelayConstruct(QelClientMediaSessionRelay* relay, QelAllocator* allocator);
void QelClientMediaSessionRelayDestruct(QelClientMediaSessionRelay* relay);
// False, with the old settings kept, without memory.
QelBool QelClientMediaSessionRelaySet(QelClientMediaSessionRelay* relay, const QelVector_QelTransportAddress* turn,
                                      QelBool relayOnly);
// The addresses to gather on, assigned to `out`: those of `addresses` the
// settings keep, then the TURN addresses. False without memory.
QelBool QelClientMediaSessionRelayCompose(const QelClientMediaSessionRelay* relay,
                                          const QelVector_QelTransportAddress* addresses,
                                          QelVector_QelTransportAddress* out);
// Whether the settings change anything: TURN addresses or relaying only.
QelBool QelClientMediaSessionRelayIsActive(const QelClientMediaSessionRelay* relay);
// Constructs `out` as a copy of `description` whose every component gathers
// on the composed addresses. Null without memory, `out` then unconstructed.
QelMediaDescription* QelClientMediaSessionRelayComposeDescription(const QelClientMediaSessionRelay* relay,
                                                                  const QelMediaDescription* description,
                                                                  QelMediaDescription* out);
