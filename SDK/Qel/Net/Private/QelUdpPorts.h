// Choosing the local ports of UDP sockets: one socket on a port range, and a
// pair on an even and the following odd port.
#pragma once

#include "Net/QelSocket.h"
#include "Types/QelTypes.h"

namespace qel::net {

// Ports tried at most per search before falling back or failing.
constexpr QelUint kUdpMaxPortTries = 64;
// Where a search over the whole range continues when it found nothing.
constexpr QelUint16 kUdpFallbackLow = 49152;

// Opens a non-blocking UDP socket on the address, its port taken from the
// address or chosen in low..high. Returns the status.
QelInt UdpOpenSocket(QelSocket* socket, const QelSocketAddress* address, QelUint16 low, QelUint16 high);
// Two sockets: on the given ports, or on an even port and the next one.
QelBool UdpOpenSocketPair(QelSocket* first, QelSocket* second, const QelSocketAddress* firstAddress,
                          const QelSocketAddress* secondAddress, QelUint16 low, QelUint16 high, QelInt* status1,
                          QelInt* status2);

}  // namespace qel::net
