#include "Http/Private/QelOutgoingSocket.h"

#include "Net/QelTransportCalls.h"

namespace qel::http {

QelTransportSocketBase* CreateOutgoingSocket(QelTransport* transport, const QelTransportAddress* local) {
  QelInt status = 0;
  if (local != nullptr) return QelTransportCreateSocket(transport, local, &status);
  QelTransportAddress outgoing;
  if (QelTransportAddressConstruct(&outgoing, transport) == nullptr) return nullptr;
  QelTransportAddressSetConnectionMode(&outgoing, QEL_TRANSPORTCONNECTIONMODE_Act);
  QelTransportSocketBase* socket = QelTransportCreateSocket(transport, &outgoing, &status);
  QelTransportAddressDestruct(&outgoing);
  return socket;
}

}  // namespace qel::http
