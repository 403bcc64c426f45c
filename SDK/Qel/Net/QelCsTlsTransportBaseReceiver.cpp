// What the base transport reports to the TLS transport. The base socket's
// receiver is embedded in its TLS socket; each base connection carries its
// TLS connection as user data.
#include "Net/Private/QelCsTlsTransportSlots.h"
#include "Net/QelCsTlsTransportConnection.h"

#include <cstddef>

namespace {

QelCsTlsTransportSocket* SocketOf(QelTransportReceiver* receiver) {
  return reinterpret_cast<QelCsTlsTransportSocket*>(reinterpret_cast<char*>(receiver) -
                                                    offsetof(QelCsTlsTransportSocket, baseReceiver));
}

QelCsTlsTransportConnection* ConnectionOf(void* userData) {
  return static_cast<QelCsTlsTransportConnection*>(userData);
}

}  // namespace

namespace qel::cstls {

void* BaseNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*, QelTransportConnection* connection,
                        QelTransport*) {
  return QelCsTlsReceiverNewConnection(SocketOf(receiver), connection);
}

void BaseConnectComplete(QelTransportReceiver*, QelTransportConnection*, void* userData, QelUint8 success,
                         QelInt status) {
  QelCsTlsReceiverConnectComplete(ConnectionOf(userData), success, status);
}

void BaseConnectionClosed(QelTransportReceiver*, QelTransportConnection*, void* userData, QelInt status) {
  QelCsTlsReceiverConnectionClosed(ConnectionOf(userData), status);
}

void BaseProcessData(QelTransportReceiver*, QelTransportConnection*, void* userData, const void* data, QelSizeT length,
                     QelUint8, const QelSocketPacketInfo*) {
  QelCsTlsReceiverProcessData(ConnectionOf(userData), static_cast<const QelUint8*>(data), length);
}

void BaseProcessPacket(QelTransportReceiver*, QelTransportSocketBase*, const void*, QelSizeT, QelTransport*,
                       const QelTransportAddress*, const QelSocketPacketInfo*) {}

}  // namespace qel::cstls
