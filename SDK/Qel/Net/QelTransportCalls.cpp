#include "Net/QelTransportCalls.h"

QelTransport* QelTransportGetBase(QelTransport* transport) { return transport; }

QelTransportSocketBase* QelTransportCreateSocket(QelTransport* transport, const QelTransportAddress* local,
                                                 QelInt* status) {
  return transport->table->CreateSocket(transport, local, status);
}

QelBool QelTransportCreateSocketPair(QelTransport* transport, const QelTransportAddress* first,
                                     const QelTransportAddress* second, QelTransportSocketBase** socket1,
                                     QelTransportSocketBase** socket2, QelInt* status1, QelInt* status2) {
  return transport->table->CreateSocketPair(transport, first, second, socket1, socket2, status1, status2);
}

void QelTransportDestroySocket(QelTransport* transport, QelTransportSocketBase* socket) {
  transport->table->DestroySocket(transport, socket);
}

const char* QelTransportGetAddressType(QelTransport* transport) { return transport->table->GetAddressType(transport); }
const char* QelTransportGetPlugInName(QelTransport* transport) { return transport->table->GetPlugInName(transport); }
QelBool QelTransportIsReliable(QelTransport* transport) { return transport->table->IsReliable(transport); }
QelBool QelTransportIsDatagram(QelTransport* transport) { return transport->table->IsDatagram(transport); }
QelBool QelTransportIsMessageOriented(QelTransport* transport) {
  return transport->table->PreservesMessageBoundaries(transport);
}
QelBool QelTransportIsRelayed(QelTransport* transport) { return transport->table->IsRelayed(transport); }

QelBool QelTransportSocketStop(QelTransportSocketBase* socket) { return socket->table->Stop(socket); }

void QelTransportSocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection) {
  socket->table->DestroyConnection(socket, connection);
}

QelBool QelTransportSocketGetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address) {
  return socket->table->GetLocalAddress(socket, address);
}

// A transport without the entry has nothing to wait for: connected.
QelInt QelTransportConnectionGetState(QelTransportConnection* connection) {
  return connection->table->GetState != nullptr ? connection->table->GetState(connection) : 1;
}
void QelTransportConnectionShutDown(QelTransportConnection* connection) { connection->table->ShutDown(connection); }
QelBool QelTransportConnectionSend(QelTransportConnection* connection, const void* data, QelSizeT length) {
  return connection->table->Send(connection, data, length);
}
QelBool QelTransportConnectionSendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers,
                                      QelSizeT count) {
  return connection->table->SendMsg(connection, buffers, count);
}
QelBool QelTransportConnectionGetLocalAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  return connection->table->GetLocalAddress(connection, address);
}
QelBool QelTransportConnectionGetRemoteAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  return connection->table->GetRemoteAddress(connection, address);
}
char* QelTransportConnectionGetRemoteAddressStr(QelTransportConnection* connection, char* buffer, QelSizeT size) {
  return connection->table->GetRemoteAddressStr(connection, buffer, size);
}

#define QEL_OPTIONAL_SLOT_(Name, Type)                                                   \
  QelBool QelTransportConnection##Name(QelTransportConnection* connection, Type value) { \
    const auto slot = connection->table->Name;                                           \
    return slot != nullptr && slot(connection, value);                                   \
  }
QEL_OPTIONAL_SLOT_(GetSendBufferSize, QelInt*)
QEL_OPTIONAL_SLOT_(SetSendBufferSize, QelInt)
QEL_OPTIONAL_SLOT_(GetReceiveBufferSize, QelInt*)
QEL_OPTIONAL_SLOT_(SetReceiveBufferSize, QelInt)
QEL_OPTIONAL_SLOT_(GetPrecedence, QelInt*)
QEL_OPTIONAL_SLOT_(SetPrecedence, QelInt)
QEL_OPTIONAL_SLOT_(GetSecure, QelUint8*)
#undef QEL_OPTIONAL_SLOT_

QelBool QelTransportConnectionGetOptionFlag(QelTransportConnection* connection, QelUint8* value) {
  if (connection->table->GetOptionFlag != nullptr) return connection->table->GetOptionFlag(connection, value);
  *value = 1;
  return true;
}

QelBool QelTransportConnectionSetOptionFlag(QelTransportConnection* connection, QelUint8 value) {
  return connection->table->SetOptionFlag == nullptr || connection->table->SetOptionFlag(connection, value);
}

void QelTransportReceiverSocketClosed(QelTransportReceiver* receiver, QelTransportSocketBase* socket, QelInt status) {
  if (receiver->table->SocketClosed != nullptr) receiver->table->SocketClosed(receiver, socket, status);
}
