// Address slots shared by the IP transports (UDP and TCP): an address spans
// every port unless narrowed, and host names resolve to their first address.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"

namespace qel::net {

QelBool IpTransportInitAddress(QelTransport* transport, QelTransportAddress* address);
QelBool IpTransportMakeAddress(QelTransport* transport, QelTransportAddress* address,
                               const QelSocketAddress* socketAddress);
// Resolves `text` (which ends at its zero) with the transport's allocator.
QelBool IpTransportAddressFromString(QelTransport* transport, QelTransportAddress* address, const char* text,
                                     QelAllocator* allocator);

}  // namespace qel::net
