#include "Net/QelTransportAddress.h"

#include "Net/QelTransportPlugIn.h"

char* QelTransportAddressGetAddressAsStr(const QelTransportAddress* address, char* buffer, QelSizeT size) {
  QelTransport* transport = address->plugIn;
  if (transport != nullptr && transport->table->GetAddressAsStr != nullptr) {
    return transport->table->GetAddressAsStr(transport, address, buffer, size);
  }
  if ((address->flags & QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS) != 0) {
    return QelSocketAddressToString(&address->socketAddress, buffer, size);
  }
  if (size != 0) buffer[0] = '\0';
  return nullptr;
}
