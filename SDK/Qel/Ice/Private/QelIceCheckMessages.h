// The parts of checking that read messages and addresses only: the mapped
// address of a check's response and the destination a check is sent to.
#pragma once

#include "Ice/QelStunMessage.h"
#include "Net/QelIpAddress.h"
#include "Net/QelSocketAddress.h"
#include "Net/QelTransportAddress.h"
#include "Types/QelTypes.h"

namespace qel::ice {

// The mapped address of a Binding success response (XOR-MAPPED-ADDRESS wins
// over MAPPED-ADDRESS). False, with a warning, for an error response, another
// class or method, an unknown comprehension-required attribute, or no mapped
// address.
QelBool ParseBindingResponse(const QelStunMessage* message, QelSocketAddress* mapped);

// The remote address, except that a NAT64 prefix of non-zero length replaces
// the IPv4 address by the synthesised IPv6 one (scope 0), and a link-local
// IPv6 remote address without scope takes the local one's scope. `destination`
// is constructed; false only when copying or synthesising fails.
QelBool GetCheckDestination(const QelTransportAddress* local, const QelTransportAddress* remote,
                            const QelNat64Prefix* prefix, QelTransportAddress* destination, QelBool* substituted);

// fe80::/10.
QelBool QelIpAddressIsLinkLocal(const QelIpAddress* address);

// Same port and IP address; the scope does not count.
QelBool SameEndpoint(const QelSocketAddress* a, const QelSocketAddress* b);

}  // namespace qel::ice
