#include "Net/Private/QelIpTransportAddresses.h"

#include "Net/Private/QelNetLog.h"
#include "Net/QelHost.h"

namespace qel::net {

QelBool IpTransportInitAddress(QelTransport*, QelTransportAddress* address) {
  QelTransportAddressSetMinPort(address, 0);
  QelTransportAddressSetMaxPort(address, 65535);
  return true;
}

QelBool IpTransportMakeAddress(QelTransport* transport, QelTransportAddress* address,
                               const QelSocketAddress* socketAddress) {
  QelTransportAddressSetSocketAddress(address, socketAddress);
  return IpTransportInitAddress(transport, address);
}

QelBool IpTransportAddressFromString(QelTransport* transport, QelTransportAddress* address, const char* text,
                                     QelAllocator* allocator) {
  QelHost host;
  QelInt status = 0;
  if (QelHostConstructFromAddressString(&host, text, allocator, &status) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Error resolving address %s: %s", text,
                QelHostStatusToString(status));
    return false;
  }
  const bool found = host.addresses.begin != host.addresses.end;
  if (found) IpTransportMakeAddress(transport, address, host.addresses.begin);
  QelHostDestruct(&host);
  return found;
}

}  // namespace qel::net
